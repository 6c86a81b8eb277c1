#include "pollcom/pollcom.h"

#include "pollthread.h"

#include "platform/tickcount.h"
#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace pollcom {

namespace {
constexpr std::uint32_t kPurgeAll = transport::PURGE_TXABORT | transport::PURGE_RXABORT |
                                    transport::PURGE_TXCLEAR | transport::PURGE_RXCLEAR;
// The longest COM name the engine accepts (a device path is taken as it is).
constexpr std::size_t kMaxComNameLength = 14;
} // namespace

// ---- TCommandQueue -------------------------------------------------------------------------

void TCommandQueue::Add(std::unique_ptr<TSerialCommand> command) {
    {
        std::lock_guard lock(mutex_);
        list_.push_back(std::move(command));
    }
    added_.set();
}

std::unique_ptr<TSerialCommand> TCommandQueue::TakeFirst() {
    std::lock_guard lock(mutex_);
    if (list_.empty())
        return nullptr;
    auto first = std::move(list_.front());
    list_.pop_front();
    working_ = true;
    return first;
}

void TCommandQueue::Done() {
    std::lock_guard lock(mutex_);
    working_ = false;
}

bool TCommandQueue::Idle() const {
    std::lock_guard lock(mutex_);
    return list_.empty() && !working_;
}

void TCommandQueue::WaitForEntry(std::uint32_t ms) {
    {
        std::lock_guard lock(mutex_);
        if (!list_.empty())
            return;
    }
    added_.wait(ms);
}

std::size_t TCommandQueue::RemoveIf(const std::function<bool(const TSerialCommand&)>& pred) {
    std::lock_guard lock(mutex_);
    return std::erase_if(list_, [&](const std::unique_ptr<TSerialCommand>& c) { return pred(*c); });
}

void TCommandQueue::Clear() {
    std::deque<std::unique_ptr<TSerialCommand>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(list_);
    }
}

std::size_t TCommandQueue::Count() const {
    std::lock_guard lock(mutex_);
    return list_.size();
}

std::vector<std::pair<std::string, std::uint8_t>> TCommandQueue::Snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::uint8_t>> out;
    out.reserve(list_.size());
    for (const auto& c : list_)
        out.emplace_back(c->CmdName, c->Address());
    return out;
}

// ---- TPollCom ------------------------------------------------------------------------------

TPollCom::TPollCom(QObject* owner) : transport::TZComm(transport::TZCommRevision::v1_0_1, owner) {}

TPollCom::~TPollCom() {
    held_ = false;
    CloseConnection();
    JoinWorker();
    Queue.Clear();
    std::lock_guard lock(Queue.Lock());
    orphans_.clear();
}

void TPollCom::MakeWindow() {
    auto window = std::make_unique<platform::MessageWindow>(
        [this](unsigned msg, platform::WParam w, platform::LParam l) {
            return WindowMessageProc(msg, w, l);
        });
    window_ = window.get();
    SetNotificationWindow(std::move(window));
}

bool TPollCom::OpenConnection(bool threaded) {
    if (Connected())
        return false; // the device is held exclusively: a second open fails
    threaded_ = threaded;
    if (!Port.empty() && Port.front() != '/' && Port.size() > kMaxComNameLength)
        return false;
    JoinWorker(); // a worker that outlived an earlier close ends first
    if (PortHandle() >= 0) {
        // The held line, at the settings asked for now; another port (or a line that no
        // longer takes its settings) is given up first.
        SetTimeouts();
        if (!held_ || Port != heldPort_ || !SetConnection()) {
            held_ = false;
            ReleasePort();
        }
    }
    if (PortHandle() < 0 && !OpenPort())
        return false;
    SetConnected(1);
    const platform::WindowHandle window = NotificationWindow();
    if (threaded) {
        // Both directions are purged before the worker starts, not after: a purge after it
        // could throw away the first frame it writes (commands may be waiting in the queue).
        PurgeCommPort(kPurgeAll);
        TPollThread::Config config;
        config.fd = PortHandle();
        config.window = window;
        config.writeConstantMs = TimeoutWriteConstant;
        config.writeMultiplierMs = TimeoutWriteMultiplier;
        PollThread = std::make_unique<TPollThread>(*this, config);
        if (!PollThread->Start()) {
            PollThread.reset();
            SetConnected(0);
            ClosePort();
            return false;
        }
    } else {
        syncWatch_ = std::make_unique<TRxWatch>(PortHandle());
    }
    EscapeComm(transport::SETDTR);
    return true;
}

bool TPollCom::CloseConnection() {
    SetConnected(0);
    if (PollThread) {
        events_.open("KillRcv")->set();
        PollThread->Terminate();
        if (WaitForWorker(kWorkerStopWaitMs))
            PollThread.reset(); // joins: the worker has ended
        // Otherwise the worker is kept and joined before the next open or at destruction.
    }
    syncWatch_.reset();
    if (held_ && PortHandle() >= 0)
        PurgeCommPort(kPurgeAll); // DTR stays up: the calls depend on it
    else
        ReleasePort();
    return true;
}

void TPollCom::ReleasePort() {
    if (PortHandle() < 0)
        return;
    EscapeComm(transport::CLRDTR);
    PurgeCommPort(kPurgeAll);
    ClosePort();
}

void TPollCom::HoldLine(bool hold) {
    if (hold) {
        held_ = PortHandle() >= 0;
        heldPort_ = Port;
        return;
    }
    held_ = false;
    if (!Connected())
        ReleasePort();
}

bool TPollCom::WaitForWorker(std::uint32_t ms) {
    auto active = events_.open("PollThreadActive");
    const std::uint32_t start = platform::tickCount();
    for (;;) {
        if (active->wait(2))
            return true;
        // The worker may be waiting for the main thread to take its sent bytes.
        if (window_)
            QCoreApplication::sendPostedEvents(window_);
        if (platform::ticksSince(start) >= ms)
            return false;
    }
}

void TPollCom::JoinWorker() {
    if (!PollThread)
        return;
    // A worker that did not stop within the close's limit: it is bounded by its write
    // time-out, and may wait for the main thread meanwhile.
    PollThread->Terminate();
    while (!WaitForWorker(1000)) {
    }
    PollThread.reset();
}

std::uint8_t TPollCom::SendCommand(TSerialCommand& command) {
    if (threaded_)
        return QueueCommand(command) ? 1 : 0;
    return SendSynchronous(command);
}

bool TPollCom::QueueCommand(TSerialCommand& command) {
    command.GotIt = false;
    command.Sent = false;
    Queue.Add(command.Clone());
    return true;
}

void TPollCom::RemoveSiteCommands(std::uint32_t dfAddress, std::uint32_t rxAddress) {
    // One pass under the lock: removing collected entries one by one after unlocking could
    // remove a new copy that took the address of one the worker freed meanwhile.
    Queue.RemoveIf([&](const TSerialCommand& c) {
        const std::uint32_t to = c.Address();
        return !c.IsPoll() && (to == dfAddress || to == rxAddress);
    });
}

void TPollCom::FlushCommands() {
    Queue.Clear();
}

TSerialCommand* TPollCom::InFlight(platform::WParam w) {
    std::lock_guard lock(Queue.Lock());
    if (inFlight_ && reinterpret_cast<platform::WParam>(inFlight_) == w)
        return inFlight_;
    return nullptr;
}

platform::LResult TPollCom::WindowMessageProc(unsigned msg, platform::WParam w,
                                              platform::LParam l) {
    switch (msg) {
    case platform::WM_POLL_DATA:
        if (TSerialCommand* c = InFlight(w)) {
            if (Connected())
                ComDataRcvd(c);
            else
                c->ReplyEvent.set();
        }
        return 1;
    case platform::WM_POLL_TIMEOUT:
        if (TSerialCommand* c = InFlight(w)) {
            if (Connected())
                ComTimeOut(c);
            else
                c->ReplyEvent.set(); // closed meanwhile: no handler, no prompt
        }
        return 1;
    case platform::WM_POLL_SENT:
        if (TSerialCommand* c = InFlight(w))
            ComDataSent(c);
        return 1;
    default:
        return transport::TZComm::WindowMessageProc(msg, w, l);
    }
}

void TPollCom::ComDataRcvd(TSerialCommand* command) {
    if (command->OnDataAvailable)
        command->OnDataAvailable(command);
    command->ReplyEvent.set();
}

void TPollCom::ComTimeOut(TSerialCommand* command) {
    if (command->OnTimeOut)
        command->OnTimeOut(command);
    command->ReplyEvent.set();
}

void TPollCom::ComDataSent(TSerialCommand* command) {
    if (CommView)
        CommView->LogSent(command->Frame());
}

// The synchronous path keeps the main thread until the command completes. It blocks in the
// received-character wait between checks instead of spinning.
std::uint8_t TPollCom::SendSynchronous(TSerialCommand& command) {
    command.GotIt = false;
    command.Sent = false;
    command.Sent = WriteComm(command.Command.data(),
                             static_cast<std::uint32_t>(std::max(command.CommandLength, 0))) != 0;
    QThread::msleep(20);
    auto waitChars = [this](int ms) {
        if (!syncWatch_) {
            QThread::msleep(static_cast<unsigned long>(ms));
            return false;
        }
        const auto r = syncWatch_->Wait(ms);
        return r == TRxWatch::Result::Characters || r == TRxWatch::Result::Lost;
    };
    bool chars = waitChars(100);
    if (CommView)
        CommView->LogSent(command.Frame());
    auto now = [this] { return SyncTicks ? SyncTicks() : platform::tickCount(); };
    const std::uint32_t start = now();
    for (;;) {
        const std::uint32_t elapsed = platform::ticksBetween(start, now());
        if (elapsed > command.TimeOut) {
            if (command.OnTimeOut)
                command.OnTimeOut(&command);
            return 0;
        }
        // The watch is edge-triggered: characters a handler leaves unread raise no further
        // event, so a handler that reads less than is buffered (the modem dialog takes at
        // most 80 bytes) is raised again at once while it keeps taking some and some remain.
        bool again = false;
        if (chars && command.OnDataAvailable) {
            const std::uint32_t before = syncWatch_ ? syncWatch_->Buffered() : 0;
            command.OnDataAvailable(&command);
            const std::uint32_t after = syncWatch_ ? syncWatch_->Buffered() : 0;
            again = after > 0 && after < before;
        }
        if (command.IsPoll())
            QCoreApplication::processEvents();
        if (command.GotIt) {
            if (command.Delay > 0)
                QThread::msleep(command.Delay);
            return 1;
        }
        const std::uint32_t left = command.TimeOut - elapsed + 1;
        chars = again || waitChars(static_cast<int>(std::min<std::uint32_t>(left, 10)));
    }
}

} // namespace pollcom
