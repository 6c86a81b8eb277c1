#pragma once
// A hidden notification window: an object living on the user-interface thread
// that receives numbered messages. Workers never touch the user interface;
// they post (queued, returns at once) or send (blocks until the window's
// thread has handled the message) through a WindowHandle, which stays safe to
// use after the window is gone (the message is then dropped).
#include "platform/winmsg.h"

#include <QObject>
#include <functional>
#include <memory>

namespace platform {

class MessageWindow;

namespace detail {
struct WindowShared;
}

class WindowHandle {
public:
    WindowHandle() = default;
    // Queues the message. False when the window no longer exists.
    bool post(unsigned msg, WParam w = 0, LParam l = 0) const;
    // Handles the message on the window's thread and returns its result.
    // Called on that thread itself, it runs the handler at once. Returns 0
    // when the window is gone or is destroyed before handling the message.
    LResult send(unsigned msg, WParam w = 0, LParam l = 0) const;
    bool valid() const;
    explicit operator bool() const { return valid(); }
    bool operator==(const WindowHandle& o) const { return shared_ == o.shared_; }

private:
    friend class MessageWindow;
    explicit WindowHandle(std::shared_ptr<detail::WindowShared> s) : shared_(std::move(s)) {}
    std::shared_ptr<detail::WindowShared> shared_;
};

class MessageWindow : public QObject {
public:
    using Handler = std::function<LResult(unsigned msg, WParam w, LParam l)>;

    explicit MessageWindow(Handler handler = {}, QObject* parent = nullptr);
    ~MessageWindow() override;

    void setHandler(Handler handler);
    WindowHandle handle() const;

    bool post(unsigned msg, WParam w = 0, LParam l = 0) const { return handle().post(msg, w, l); }
    LResult send(unsigned msg, WParam w = 0, LParam l = 0) const {
        return handle().send(msg, w, l);
    }

    // Runs the handler; the end-session query and end-session messages are
    // answered with 1 when the handler leaves them alone (returns 0).
    LResult dispatch(unsigned msg, WParam w, LParam l);

protected:
    bool event(QEvent* e) override;

private:
    Handler handler_;
    std::shared_ptr<detail::WindowShared> shared_;
};

} // namespace platform
