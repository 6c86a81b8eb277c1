#include "platform/messagewindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace detail {
struct WindowShared {
    std::mutex mutex;
    MessageWindow* window = nullptr; // cleared by the window's destructor
    QThread* thread = nullptr;
};
} // namespace detail

namespace {

const QEvent::Type kPostType = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSendType = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessage : public QEvent {
public:
    PostedMessage(QEvent::Type t, unsigned m, WParam wp, LParam lp)
        : QEvent(t), msg(m), w(wp), l(lp) {}
    unsigned msg;
    WParam w;
    LParam l;
};

// The waiting sender is released when the message has been handled, or when
// the event is discarded undelivered (its window destroyed): the event's
// destructor always signals.
struct SendWait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    LResult result = 0;
};

class SentMessage : public PostedMessage {
public:
    SentMessage(unsigned m, WParam wp, LParam lp, std::shared_ptr<SendWait> wait)
        : PostedMessage(kSendType, m, wp, lp), wait_(std::move(wait)) {}
    ~SentMessage() override { finish(0); }
    void finish(LResult r) {
        if (!wait_)
            return;
        {
            std::lock_guard lock(wait_->mutex);
            wait_->result = r;
            wait_->done = true;
        }
        wait_->cv.notify_all();
        wait_.reset();
    }

private:
    std::shared_ptr<SendWait> wait_;
};

} // namespace

bool WindowHandle::valid() const {
    if (!shared_)
        return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->window != nullptr;
}

bool WindowHandle::post(unsigned msg, WParam w, LParam l) const {
    if (!shared_)
        return false;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->window)
        return false;
    QCoreApplication::postEvent(shared_->window, new PostedMessage(kPostType, msg, w, l));
    return true;
}

LResult WindowHandle::send(unsigned msg, WParam w, LParam l) const {
    if (!shared_)
        return 0;
    auto wait = std::make_shared<SendWait>();
    MessageWindow* sameThreadWindow = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->window)
            return 0;
        if (QThread::currentThread() == shared_->thread)
            sameThreadWindow = shared_->window;
        else
            QCoreApplication::postEvent(shared_->window, new SentMessage(msg, w, l, wait));
    }
    // On the window's own thread there is no queue: a direct call, and the
    // window cannot be destroyed meanwhile by another thread.
    if (sameThreadWindow)
        return sameThreadWindow->dispatch(msg, w, l);
    std::unique_lock lock(wait->mutex);
    wait->cv.wait(lock, [&] { return wait->done; });
    return wait->result;
}

MessageWindow::MessageWindow(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)),
      shared_(std::make_shared<detail::WindowShared>()) {
    shared_->window = this;
    shared_->thread = thread();
}

MessageWindow::~MessageWindow() {
    std::lock_guard lock(shared_->mutex);
    shared_->window = nullptr;
    // QObject's destructor discards the pending events; a discarded sent
    // message releases its sender with result 0.
}

void MessageWindow::setHandler(Handler handler) { handler_ = std::move(handler); }

WindowHandle MessageWindow::handle() const { return WindowHandle(shared_); }

LResult MessageWindow::dispatch(unsigned msg, WParam w, LParam l) {
    LResult r = handler_ ? handler_(msg, w, l) : 0;
    if (r == 0 && (msg == WM_QUERYENDSESSION || msg == WM_ENDSESSION))
        r = 1;
    return r;
}

bool MessageWindow::event(QEvent* e) {
    if (e->type() == kPostType) {
        auto* m = static_cast<PostedMessage*>(e);
        dispatch(m->msg, m->w, m->l);
        return true;
    }
    if (e->type() == kSendType) {
        auto* m = static_cast<SentMessage*>(e);
        m->finish(dispatch(m->msg, m->w, m->l));
        return true;
    }
    return QObject::event(e);
}

} // namespace platform
