#include "platform/event.h"

#include <chrono>

namespace platform {

Event::Event(Reset reset, bool initiallySet) : reset_(reset), set_(initiallySet) {}

void Event::set() {
    // Notified under the lock: a waiter woken by the new state cannot return from its wait
    // before the notification is done, so it may destroy the event at once (a worker freeing
    // the command whose completion event the window thread has just set).
    std::lock_guard lock(mutex_);
    set_ = true;
    if (reset_ == Reset::Manual)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return set_; };
    if (timeoutMs == INFINITE_WAIT)
        cv_.wait(lock, ready);
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    if (reset_ == Reset::Auto)
        set_ = false;
    return true;
}

bool Event::isSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

std::shared_ptr<Event> EventScope::open(const std::string& name, Event::Reset reset,
                                        bool initiallySet) {
    std::lock_guard lock(mutex_);
    auto& slot = events_[name];
    if (!slot)
        slot = std::make_shared<Event>(reset, initiallySet);
    return slot;
}

std::shared_ptr<Event> EventScope::find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = events_.find(name);
    return it == events_.end() ? nullptr : it->second;
}

} // namespace platform
