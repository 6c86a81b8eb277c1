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

// A message's parameters go from the posting thread to the window's thread through Qt's event
// queue, whose lock is inside Qt's library, out of sight of the thread sanitizer. These two
// declare that hand-over to it (the posting thread releases the event, the window's thread
// acquires it before reading or deleting it); in other builds they do nothing.
#if defined(__SANITIZE_THREAD__)
#define DF_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DF_TSAN_BUILD 1
#endif
#endif
#ifdef DF_TSAN_BUILD
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void handOver(QEvent* e) {
    __tsan_release(e);
}
void takeOver(QEvent* e) {
    __tsan_acquire(e);
}
#else
void handOver(QEvent*) {}
void takeOver(QEvent*) {}
#endif

const QEvent::Type kPostType = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSendType = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessage : public QEvent {
public:
    PostedMessage(QEvent::Type t, unsigned m, WParam wp, LParam lp)
        : QEvent(t), msg(m), w(wp), l(lp) {}
    // Also when the event is discarded undelivered.
    ~PostedMessage() override { takeOver(this); }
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
    auto* e = new PostedMessage(kPostType, msg, w, l);
    handOver(e);
    QCoreApplication::postEvent(shared_->window, e);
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
        else {
            auto* e = new SentMessage(msg, w, l, wait);
            handOver(e);
            QCoreApplication::postEvent(shared_->window, e);
        }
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

void MessageWindow::setHandler(Handler handler) {
    handler_ = std::move(handler);
}

WindowHandle MessageWindow::handle() const {
    return WindowHandle(shared_);
}

LResult MessageWindow::dispatch(unsigned msg, WParam w, LParam l) {
    LResult r = handler_ ? handler_(msg, w, l) : 0;
    if (r == 0 && (msg == WM_QUERYENDSESSION || msg == WM_ENDSESSION))
        r = 1;
    return r;
}

bool MessageWindow::event(QEvent* e) {
    takeOver(e); // before anything reads it (the type included)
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
