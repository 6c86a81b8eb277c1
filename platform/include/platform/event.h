#pragma once
// Events in the manner the devices' worker threads expect: manual or
// automatic reset, waits with a time-out. Named events belong to an
// EventScope (one scope per owner, for instance one per console), never to
// the whole process, so two consoles in one process do not share them.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset = Reset::Manual, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Signalled: true (an automatic-reset event is reset by the wait that
    // takes it). Time-out: false. INFINITE_WAIT waits without a limit.
    bool wait(std::uint32_t timeoutMs = INFINITE_WAIT);
    bool isSet() const;
    Reset resetMode() const { return reset_; }

private:
    const Reset reset_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
};

class EventScope {
public:
    // The event of this name; created with the given mode and state when it
    // does not exist yet (an existing event keeps its own mode and state).
    std::shared_ptr<Event> open(const std::string& name, Event::Reset reset = Event::Reset::Manual,
                                bool initiallySet = false);
    // The existing event of this name, or null.
    std::shared_ptr<Event> find(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Event>> events_;
};

} // namespace platform
