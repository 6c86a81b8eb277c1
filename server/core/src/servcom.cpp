#include "server/servcom.h"

#include "platform/tickcount.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace server {

namespace {

constexpr std::uint32_t kThreadEndWaitMs = 1000;
constexpr std::uint32_t kIdleLookMs = 10;
constexpr std::uint32_t kAfterCommandMs = 10;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kWriteSliceMs = 20;

// One priority step below normal: the thread's nice value is the process's plus one.
void lowerThreadPriority() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        setpriority(PRIO_PROCESS, tid, nice + 1);
}

} // namespace

// What the workers of one connection share with the component.
struct TServCom::Workers {
    int fd = -1;
    int wakeFd = -1;
    std::uint64_t connection = 0;
    platform::WindowHandle window;
    std::atomic<bool> stop{false};
    // Guards the descriptor's validity for the transmitter's writes.
    std::mutex fdMutex;
    bool fdValid = true;
    // Signalled when a command is queued or the workers are told to stop.
    platform::Event work{platform::Event::Reset::Auto, false};
    // The command whose time-out the window is to handle while the transmitter waits, and the
    // event that lets the transmitter go on. CloseConnection can let it go without the handler
    // (the connection is ending), so a stop never waits on a user-interface thread that is
    // itself waiting for the transmitter.
    std::mutex timeoutMutex;
    TSerialCommand* pendingTimeout = nullptr;
    platform::Event timeoutDone{platform::Event::Reset::Auto, false};
};

TServCom::TServCom(QObject* owner) : TZComm(transport::TZCommRevision::v1_0_1, owner) {
    azRx_ = events_.open("AZ.RX", platform::Event::Reset::Manual, true);
    rcvDead_ = events_.open("RcvThreadDead", platform::Event::Reset::Manual, false);
    xmitDead_ = events_.open("XmitThreadDead", platform::Event::Reset::Manual, false);
}

TServCom::~TServCom() {
    CloseConnection();
    joinEnded();
    if (pendingJoin_.joinable())
        pendingJoin_.join();
}

void TServCom::MakeWindow() {
    SetNotificationWindow(std::make_unique<platform::MessageWindow>(
        [this](unsigned m, platform::WParam w, platform::LParam l) {
            return WindowMessageProc(m, w, l);
        }));
}

platform::LResult TServCom::WindowMessageProc(unsigned msg, platform::WParam w,
                                              platform::LParam l) {
    switch (msg) {
    case WM_SERV_DATA:
        ComDataRcvd(w);
        return 1;
    case WM_SERV_TIMEOUT: {
        // Keeps the workers' state alive should the handler close the connection.
        const std::shared_ptr<Workers> wk = workers_;
        if (!wk || wk->connection != w)
            return 1;
        TSerialCommand* cmd = nullptr;
        {
            std::lock_guard lock(wk->timeoutMutex);
            cmd = wk->pendingTimeout;
        }
        if (!cmd)
            return 1;
        ComTimeOut(cmd);
        {
            std::lock_guard lock(wk->timeoutMutex);
            wk->pendingTimeout = nullptr;
        }
        wk->timeoutDone.set();
        return 1;
    }
    case WM_SERV_LOST:
        if (Connected() && w == connection_ && OnDeviceLost)
            OnDeviceLost(this);
        return 1;
    default:
        return 0;
    }
}

void TServCom::ReadFailed(int error) {
    if (OnReadFailure)
        OnReadFailure(this, error);
}

void TServCom::ComDataRcvd(platform::WParam connection) {
    if (Connected() && connection == connection_ && OnDataAvailable)
        OnDataAvailable(this);
    azRx_->set();
}

void TServCom::ComTimeOut(TSerialCommand* cmd) {
    if (!cmd)
        return;
    deliveringTimeout_ = true;
    if (cmd->OnTimeOut)
        cmd->OnTimeOut(cmd);
    deliveringTimeout_ = false;
    cmd->ReplyEvent.set();
}

// ---- queue --------------------------------------------------------------------------

bool TServCom::QueueCommand(TSerialCommand* cmd) {
    cmd->Sent = false;
    cmd->GotIt = false;
    auto copy = cmd->Clone();
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(copy));
    }
    if (workers_)
        workers_->work.set();
    return true;
}

bool TServCom::SendCommand(TSerialCommand* cmd) {
    if (Connected() != 1)
        return false;
    return QueueCommand(cmd);
}

bool TServCom::SendRelay(TSerialCommand* cmd) {
    if (Connected() != 1)
        return false;
    cmd->Sent = false;
    cmd->GotIt = false;
    auto copy = cmd->Clone();
    const int tag = copy->Tag;
    {
        std::lock_guard lock(queueMutex_);
        // This command's turn: how many of its client's commands wait already.
        std::size_t mine = 0;
        for (const auto& c : queue_)
            mine += c->Tag == tag ? 1 : 0;
        // It goes before the first client command of a later turn.
        auto at = queue_.end();
        std::vector<std::pair<int, std::size_t>> turns; // client -> commands seen so far
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            const int t = (*it)->Tag;
            if (t <= 0)
                continue;
            auto seen = std::find_if(turns.begin(), turns.end(),
                                     [t](const auto& p) { return p.first == t; });
            if (seen == turns.end())
                seen = turns.insert(turns.end(), {t, 0});
            if (seen->second++ > mine) {
                at = it;
                break;
            }
        }
        queue_.insert(at, std::move(copy));
    }
    if (workers_)
        workers_->work.set();
    return true;
}

void TServCom::FlushCommands() {
    std::deque<std::unique_ptr<TSerialCommand>> dropped;
    {
        std::lock_guard lock(queueMutex_);
        dropped.swap(queue_);
    }
}

std::size_t TServCom::QueuedCount() const {
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

std::size_t TServCom::QueuedWithTag(int tag) const {
    std::lock_guard lock(queueMutex_);
    std::size_t n = 0;
    for (const auto& c : queue_)
        n += c->Tag == tag ? 1 : 0;
    return n;
}

// ---- opening and closing ------------------------------------------------------------

void TServCom::joinEnded() {
    if (rcvThread_.joinable())
        rcvThread_.join();
    if (xmitThread_.joinable())
        xmitThread_.join();
}

int TServCom::OpenConnection() {
    if (Connected() || workers_)
        return 0; // the port is held already
    if (pendingJoin_.joinable())
        pendingJoin_.join();
    if (!NotificationWindow() || !OpenPort())
        return 0;
    SetConnected(1);

    auto w = std::make_shared<Workers>();
    w->fd = PortHandle();
    w->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    w->connection = ++connection_;
    w->window = NotificationWindow();
    if (w->wakeFd < 0) {
        SetConnected(0);
        ClosePort();
        return 0;
    }
    workers_ = w;
    rcvDead_->reset();
    xmitDead_->reset();
    {
        std::lock_guard lock(currentMutex_);
        current_ = nullptr;
    }
    try {
        rcvThread_ = std::thread([this, w] { receiveLoop(w); });
    } catch (...) {
        SetConnected(0);
        close(w->wakeFd);
        workers_.reset();
        ClosePort();
        return 0;
    }
    EscapeComm(transport::SETDTR);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    azRx_->set();
    try {
        xmitThread_ = std::thread([this, w] { transmitLoop(w); });
    } catch (...) {
        CloseConnection();
        return 0;
    }
    return 1;
}

int TServCom::CloseConnection() {
    FlushCommands();
    azRx_->set(); // the watcher is not left waiting for the handshake
    const std::shared_ptr<Workers> w = workers_;
    if (w) {
        w->stop = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(w->wakeFd, &one, sizeof one);
        w->work.set();
        WithCurrent([](TSerialCommand* cur) { ReleaseCurrent(cur); });
        if (xmitThread_.joinable()) {
            if (deliveringTimeout_) {
                // The transmitter waits for the time-out handler that is running now; it ends
                // as soon as the handler returns.
                if (pendingJoin_.joinable())
                    pendingJoin_.join();
                pendingJoin_ = std::move(xmitThread_);
            } else {
                // A time-out waiting for this thread is let go without its handler.
                for (std::uint32_t waited = 0; waited < kThreadEndWaitMs; waited += 10) {
                    {
                        std::lock_guard lock(w->timeoutMutex);
                        if (w->pendingTimeout) {
                            w->pendingTimeout = nullptr;
                            w->timeoutDone.set();
                        }
                    }
                    if (xmitDead_->wait(10))
                        break;
                }
                xmitThread_.join();
            }
        }
        if (rcvThread_.joinable()) {
            rcvDead_->wait(kThreadEndWaitMs);
            rcvThread_.join();
        }
        {
            std::lock_guard lock(w->fdMutex);
            w->fdValid = false;
        }
        close(w->wakeFd);
        workers_.reset();
    }
    return TZComm::CloseConnection();
}

// ---- workers ------------------------------------------------------------------------

void TServCom::receiveLoop(std::shared_ptr<Workers> w) {
    lowerThreadPriority();
    azRx_->set();
    // The current-command reference was cleared by OpenConnection before either worker
    // started; clearing it again here would drop the command the transmitter may already be
    // waiting on when this thread is slow to start, and its answer with it.
    while (!w->stop) {
        // At most one "data received" outstanding: wait until the last one was handled.
        while (!w->stop && !azRx_->wait(100)) {
        }
        if (w->stop)
            break;
        pollfd fds[2] = {{w->fd, POLLIN, 0}, {w->wakeFd, POLLIN, 0}};
        const int r = poll(fds, 2, -1);
        if (w->stop)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            w->window.post(WM_SERV_LOST, static_cast<platform::WParam>(w->connection));
            break;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The device vanished: tell the owner once and stop watching it (no spinning on
            // a descriptor that stays in hang-up).
            w->window.post(WM_SERV_LOST, static_cast<platform::WParam>(w->connection));
            break;
        }
        if (fds[0].revents & POLLIN) {
            azRx_->reset();
            w->window.post(WM_SERV_DATA, static_cast<platform::WParam>(w->connection));
        }
    }
    rcvDead_->set();
}

bool TServCom::writeFrame(Workers& w, const std::uint8_t* data, std::size_t len) {
    const std::uint32_t start = platform::tickCount();
    std::size_t done = 0;
    while (done < len) {
        if (w.stop)
            return false;
        {
            std::lock_guard lock(w.fdMutex);
            if (!w.fdValid)
                return false;
            const ssize_t n = write(w.fd, data + done, len - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
        }
        if (platform::ticksSince(start) >= static_cast<std::uint32_t>(kWriteTimeoutMs))
            return false;
        pollfd p{w.fd, POLLOUT, 0};
        poll(&p, 1, kWriteSliceMs);
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return false;
    }
    return true;
}

void TServCom::transmitLoop(std::shared_ptr<Workers> w) {
    lowerThreadPriority();
    while (!w->stop) {
        std::unique_ptr<TSerialCommand> cmd;
        {
            std::lock_guard lock(queueMutex_);
            if (!queue_.empty()) {
                cmd = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (!cmd) {
            w->work.wait(kIdleLookMs);
            continue;
        }
        // Reset before the command becomes current: a release by CloseConnection (which sets
        // `stop` first) or by a reply can then never be lost.
        cmd->ReplyEvent.reset();
        {
            std::lock_guard lock(currentMutex_);
            current_ = cmd.get();
        }
        if (!w->stop) {
            const auto frame = cmd->Frame();
            cmd->Sent = writeFrame(*w, frame.data(), frame.size());
            ++written_;
            const bool answered = cmd->ReplyEvent.wait(cmd->TimeOut);
            if (!answered && !w->stop) {
                // "Command timed out", delivered synchronously: wait while the handler runs.
                {
                    std::lock_guard lock(w->timeoutMutex);
                    w->pendingTimeout = cmd.get();
                }
                if (w->window.post(WM_SERV_TIMEOUT, static_cast<platform::WParam>(w->connection))) {
                    w->timeoutDone.wait();
                } else {
                    std::lock_guard lock(w->timeoutMutex);
                    w->pendingTimeout = nullptr;
                }
            }
        }
        {
            std::lock_guard lock(currentMutex_);
            current_ = nullptr;
        }
        cmd.reset();
        if (!w->stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(kAfterCommandMs));
    }
    xmitDead_->set();
}

} // namespace server
