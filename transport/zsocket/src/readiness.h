#pragma once
// Readiness of a file descriptor to read or to write, as a callback on the thread that made the
// watch: what QSocketNotifier gives, but the descriptors of a thread are kept in one epoll set
// and the event loop watches only that set. The cost of a pass of the event loop and of
// switching a watch on or off then does not grow with the number of open sockets (a console
// with hundreds of networked sites has hundreds), where every pass of the event loop would
// otherwise hand each descriptor to poll().
//
// Level-triggered like QSocketNotifier: an enabled watch is called again while the descriptor
// stays ready. A callback may enable, disable or destroy any watch, its own included.
#include <cstdint>
#include <functional>

namespace transport::detail {

class ReadinessWatch {
public:
    enum class Kind { Read, Write };
    // Created disabled. The descriptor stays the caller's; the watch is destroyed before it
    // is closed.
    ReadinessWatch(int fd, Kind kind, std::function<void()> onReady);
    ~ReadinessWatch();
    ReadinessWatch(const ReadinessWatch&) = delete;
    ReadinessWatch& operator=(const ReadinessWatch&) = delete;

    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    int fd() const { return fd_; }
    Kind kind() const { return kind_; }
    // Called by the thread's epoll set.
    void fire() { onReady_(); }

private:
    int fd_;
    Kind kind_;
    bool enabled_ = false;
    std::function<void()> onReady_;
};

} // namespace transport::detail
