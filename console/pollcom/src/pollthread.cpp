#include "pollthread.h"

#include "pollcom/pollcom.h"

#include "platform/tickcount.h"
#include "platform/winmsg.h"

#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace pollcom {

// ---- TRxWatch ------------------------------------------------------------------------------

TRxWatch::TRxWatch(int fd) : fd_(fd) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0)
        return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
        ::close(wake_);
        wake_ = -1;
        return;
    }
    if (fd_ >= 0) {
        epoll_event dev{};
        dev.events = EPOLLIN | EPOLLET | EPOLLRDHUP;
        dev.data.fd = fd_;
        watching_ = ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &dev) == 0;
    }
}

TRxWatch::~TRxWatch() {
    if (epoll_ >= 0)
        ::close(epoll_);
    if (wake_ >= 0)
        ::close(wake_);
}

TRxWatch::Result TRxWatch::Wait(int timeoutMs) {
    if (!Valid())
        return Result::Failed;
    epoll_event events[2];
    for (;;) {
        const int n = ::epoll_wait(epoll_, events, 2, timeoutMs);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result::Failed;
        }
        if (n == 0)
            return Result::TimedOut;
        bool chars = false;
        bool lost = false;
        bool woken = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == wake_) {
                std::uint64_t v = 0;
                [[maybe_unused]] auto r = ::read(wake_, &v, sizeof v);
                woken = true;
            } else {
                if (events[i].events & EPOLLIN)
                    chars = true;
                if (events[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP))
                    lost = true;
            }
        }
        if (lost && watching_) {
            // A vanished device reports hang-up for ever; stop watching it.
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
            watching_ = false;
        }
        if (woken)
            return Result::Woken;
        if (lost)
            return Result::Lost;
        if (chars)
            return Result::Characters;
    }
}

void TRxWatch::Wake() {
    if (wake_ < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wake_, &one, sizeof one);
}

std::uint32_t TRxWatch::Buffered() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::uint32_t>(n);
}

void LowerThreadPriority() {
    // One step below the process's main thread, whoever started this thread: a thread starts
    // at its creator's value, so stepping down from its own would put the receive thread, which
    // the worker starts, two steps below normal.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int normal = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, tid, normal + 1);
}

// ---- TRcvThread ----------------------------------------------------------------------------

TRcvThread::TRcvThread(int fd, std::shared_ptr<platform::Event> rcvActive,
                       std::shared_ptr<platform::Event> killRcv)
    : watch_(fd), rcvActive_(std::move(rcvActive)), killRcv_(std::move(killRcv)) {}

TRcvThread::~TRcvThread() {
    Terminate();
    Join();
}

bool TRcvThread::Start() {
    if (!watch_.Valid())
        return false;
    thread_ = std::thread([this] { Execute(); });
    return true;
}

void TRcvThread::Terminate() {
    terminated_ = true;
    watch_.Wake();
}

void TRcvThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

void TRcvThread::Execute() {
    LowerThreadPriority();
    while (!terminated_ && !killRcv_->isSet()) {
        switch (watch_.Wait(-1)) {
        case TRxWatch::Result::Characters:
            rcvActive_->set();
            break;
        case TRxWatch::Result::Lost:
            // Let the command in progress look once more; its read finds the loss.
            rcvActive_->set();
            break;
        case TRxWatch::Result::Failed:
            return;
        case TRxWatch::Result::Woken:
        case TRxWatch::Result::TimedOut:
            break;
        }
    }
}

// ---- TPollThread ---------------------------------------------------------------------------

TPollThread::TPollThread(TPollCom& com, Config config) : com_(com), config_(std::move(config)) {
    auto& events = com_.Events();
    rcvActive_ = events.open("RCVThreadActive");
    pollActive_ = events.open("PollThreadActive");
    killRcv_ = events.open("KillRcv");
    // The names outlive a connection; a new worker starts with all three unsignalled.
    rcvActive_->reset();
    pollActive_->reset();
    killRcv_->reset();
}

TPollThread::~TPollThread() {
    Join();
}

bool TPollThread::Start() {
    try {
        thread_ = std::thread([this] { Execute(); });
    } catch (...) {
        return false;
    }
    return true;
}

void TPollThread::Terminate() {
    {
        std::lock_guard lock(com_.Queue.Lock());
        terminated_ = true;
        // A copy waiting for the main thread is released at once.
        if (com_.inFlight_)
            com_.inFlight_->ReplyEvent.set();
    }
    rcvActive_->set();
    killRcv_->set();
    com_.Queue.Wake();
}

void TPollThread::Join() {
    if (thread_.joinable())
        thread_.join();
}

void TPollThread::Execute() {
    LowerThreadPriority();
    TRcvThread rcv(config_.fd, rcvActive_, killRcv_);
    if (!rcv.Start())
        terminated_ = true;
    while (!terminated_) {
        auto copy = com_.Queue.TakeFirst();
        if (!copy) {
            // The idle worker looks at the queue every 10 ms, and at once when a copy comes.
            com_.Queue.WaitForEntry(10);
            continue;
        }
        Work(std::move(copy));
        com_.Queue.Done();
    }
    rcv.Terminate();
    rcv.Join();
    pollActive_->set();
}

bool TPollThread::WriteFrame(const TSerialCommand& copy) {
    const auto frame = copy.Frame();
    const std::uint32_t limit =
        config_.writeConstantMs +
        config_.writeMultiplierMs * static_cast<std::uint32_t>(frame.size());
    const std::uint32_t start = platform::tickCount();
    std::size_t done = 0;
    while (done < frame.size() && !terminated_) {
        const ssize_t n = ::write(config_.fd, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false; // a failed write is left to the reply time-out
        const std::uint32_t spent = platform::ticksSince(start);
        if (limit != 0 && spent >= limit)
            return false;
        pollfd p{config_.fd, POLLOUT, 0};
        const int slice =
            limit == 0 ? 100 : static_cast<int>(std::min<std::uint32_t>(limit - spent, 100));
        ::poll(&p, 1, slice);
    }
    return done == frame.size();
}

bool TPollThread::HandOver(std::unique_ptr<TSerialCommand>& copy, unsigned msg) {
    copy->ReplyEvent.reset();
    {
        std::lock_guard lock(com_.Queue.Lock());
        if (terminated_)
            return false;
        com_.inFlight_ = copy.get();
    }
    const auto w = reinterpret_cast<platform::WParam>(copy.get());
    bool delivered = true;
    if (msg == platform::WM_POLL_SENT) {
        // Sent: the main thread has shown the bytes when this returns.
        config_.window.send(msg, w, 0);
    } else {
        delivered = config_.window.post(msg, w, 0);
        if (delivered)
            copy->ReplyEvent.wait();
    }
    std::lock_guard lock(com_.Queue.Lock());
    if (terminated_ && delivered && msg != platform::WM_POLL_SENT) {
        // The main thread may still be inside the copy's handler: the component keeps it.
        com_.inFlight_ = nullptr;
        com_.orphans_.push_back(std::move(copy));
        return false;
    }
    com_.inFlight_ = nullptr;
    return !terminated_;
}

void TPollThread::Work(std::unique_ptr<TSerialCommand> copy) {
    // Nothing received before this command is written can be its reply: characters still
    // waiting (a reply that came after its command's time-out, output a unit sent on its own)
    // are dropped with their signal, so that no handler takes them for this command's answer.
    // No read is under way meanwhile: the main thread reads only while a command waits.
    ::tcflush(config_.fd, TCIFLUSH);
    rcvActive_->reset();
    WriteFrame(*copy); // write errors are cleared and ignored: the reply then times out
    if (!HandOver(copy, platform::WM_POLL_SENT))
        return;
    while (!copy->GotIt) {
        if (rcvActive_->wait(copy->TimeOut)) {
            if (terminated_)
                return;
            // Consume the signal before the main thread reads: characters that arrive after
            // this point signal again and are not lost.
            rcvActive_->reset();
            if (!HandOver(copy, platform::WM_POLL_DATA))
                return;
        } else {
            if (!HandOver(copy, platform::WM_POLL_TIMEOUT))
                return;
            copy->GotIt = true;
        }
    }
    if (copy->Delay > 0)
        killRcv_->wait(copy->Delay); // the pause ends early when the worker is stopped
}

} // namespace pollcom
