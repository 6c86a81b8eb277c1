#include "transport/zcomm.h"

#include "platform/event.h"
#include "platform/winmsg.h"

#include "platform/portmap.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace transport {

using platform::LParam;
using platform::LResult;
using platform::WParam;

namespace {

constexpr std::size_t kMaxComNameLength = 15;
constexpr std::int64_t kByteWriteGuardMs = 2000;

// The single place where a Port becomes a device path: a COM name through
// the suite's port map, a device path as it is. A COM name longer than 15
// characters opens nothing (it is not cut to a different name).
std::string devicePathFor(const std::string& port) {
    if (port.empty() || (port.front() != '/' && port.size() > kMaxComNameLength))
        return {};
    return platform::resolvePortDevice(port);
}

std::int64_t msUntil(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    return std::max<std::int64_t>(
        0, duration_cast<milliseconds>(deadline - steady_clock::now()).count());
}

} // namespace

bool readDriverErrorCounts(int fd, zcommline::LineErrorCounts& counts) {
    serial_icounter_struct ic{};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0)
        return false;
    counts.overrun = static_cast<std::uint32_t>(ic.overrun);
    counts.bufOverrun = static_cast<std::uint32_t>(ic.buf_overrun);
    counts.parity = static_cast<std::uint32_t>(ic.parity);
    counts.frame = static_cast<std::uint32_t>(ic.frame);
    counts.brk = static_cast<std::uint32_t>(ic.brk);
    return true;
}

bool setDriverModemLine(int fd, int line, bool on) {
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

// What the notification thread shares with the component. The thread never
// touches the component itself; CloseConnection ends and joins the thread
// before the descriptors are closed.
struct TZComm::Shared {
    int fd = -1;
    int wakeFd = -1;
    std::uint64_t id = 0;
    platform::WindowHandle window;
    std::atomic<bool> stop{false};
    std::atomic<bool> lost{false};
    // Bytes taken from the device by reads on the user-interface thread.
    std::atomic<std::uint64_t> consumed{0};
    // Input purges: bytes discarded without being read.
    std::atomic<std::uint64_t> purges{0};
    // Set by MessageCOMM when OnDataAvailable has run.
    platform::Event ack{platform::Event::Reset::Manual, false};
};

namespace {

// The notification thread's loop (see the header comment).
class TCommThread {
public:
    explicit TCommThread(std::shared_ptr<void> keep, int fd, int wakeFd, std::uint64_t id,
                         platform::WindowHandle window, std::atomic<bool>& stop,
                         std::atomic<bool>& lost, std::atomic<std::uint64_t>& consumed,
                         std::atomic<std::uint64_t>& purges, platform::Event& ack)
        : keep_(std::move(keep)), fd_(fd), wakeFd_(wakeFd), id_(id), window_(std::move(window)),
          stop_(stop), lost_(lost), consumed_(consumed), purges_(purges), ack_(ack) {}

    void run() {
        lowerPriority();
        const int ep = epoll_create1(EPOLL_CLOEXEC);
        if (ep < 0)
            return;
        epoll_event dev{};
        dev.events = EPOLLIN | EPOLLET;
        dev.data.u32 = 0;
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.u32 = 1;
        if (epoll_ctl(ep, EPOLL_CTL_ADD, fd_, &dev) == 0 &&
            epoll_ctl(ep, EPOLL_CTL_ADD, wakeFd_, &wake) == 0)
            loop(ep);
        close(ep);
    }

private:
    static void lowerPriority() {
        const pid_t tid = gettid();
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno == 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1);
    }

    // Bytes buffered on the device; false when the device has gone.
    bool buffered(int& n) const { return ioctl(fd_, FIONREAD, &n) == 0; }

    // `buffered` is what FIONREAD reported just before: consumed + buffered
    // is every byte the device has delivered so far.
    bool post(int buffered) {
        ack_.reset();
        consumedAtPost_ = consumed_.load();
        deliveredAtPost_ = consumedAtPost_ + static_cast<std::uint64_t>(buffered);
        purgesAtPost_ = purges_.load();
        awaitingAck_ = true;
        return window_.post(platform::WM_COMM_DATA, static_cast<WParam>(id_), 0);
    }

    void deviceLost() {
        lost_ = true;
        post(0);
    }

    void loop(int ep) {
        epoll_event events[2];
        while (!stop_) {
            if (awaitingAck_) {
                ack_.wait();
                awaitingAck_ = false;
                if (stop_)
                    break;
                int n = 0;
                if (!buffered(n)) {
                    deviceLost();
                    break;
                }
                // The handler took some bytes but left others: tell it again.
                if (n > 0 && consumed_.load() != consumedAtPost_) {
                    if (!post(n))
                        break;
                    continue;
                }
            }
            const int k = epoll_wait(ep, events, 2, -1);
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            bool readable = false;
            bool gone = false;
            for (int i = 0; i < k; ++i) {
                if (events[i].data.u32 == 1)
                    return; // CloseConnection
                if (events[i].events & (EPOLLHUP | EPOLLERR))
                    gone = true;
                if (events[i].events & EPOLLIN)
                    readable = true;
            }
            if (stop_)
                break;
            int n = 0;
            if (gone || !buffered(n)) {
                deviceLost();
                break;
            }
            // The terminal layer may wake a waiter more than once for one
            // batch of characters; a wake-up that brought no new bytes is
            // not a receive event and is not passed on.
            const bool fresh =
                consumed_.load() + static_cast<std::uint64_t>(n) != deliveredAtPost_ ||
                purges_.load() != purgesAtPost_;
            if (readable && n > 0 && fresh && !post(n))
                break;
        }
    }

    std::shared_ptr<void> keep_;
    const int fd_;
    const int wakeFd_;
    const std::uint64_t id_;
    const platform::WindowHandle window_;
    std::atomic<bool>& stop_;
    std::atomic<bool>& lost_;
    std::atomic<std::uint64_t>& consumed_;
    std::atomic<std::uint64_t>& purges_;
    platform::Event& ack_;
    bool awaitingAck_ = false;
    std::uint64_t consumedAtPost_ = 0;
    std::uint64_t deliveredAtPost_ = 0;
    std::uint64_t purgesAtPost_ = 0;
};

} // namespace

TZComm::TZComm(TZCommRevision revision, QObject* owner)
    : QObject(owner), revision_(revision), errorSource_(readDriverErrorCounts) {
    const bool r101 = revision == TZCommRevision::v1_0_1;
    ErrorReplace = !r101;
    InputQueueSize = OutputQueueSize = r101 ? 8192 : 1024;
    TimeoutReadInterval = r101 ? 0xFFFFFFFFu : 65535u;
    TimeoutReadMultiplier = r101 ? 0 : 1;
    TimeoutReadConstant = r101 ? 0 : 5000;
    TimeoutWriteMultiplier = r101 ? 0 : 1;
    TimeoutWriteConstant = 5000;
    if (!r101)
        SetNotificationWindow(std::make_unique<platform::MessageWindow>(
            [this](unsigned m, WParam w, LParam l) { return WindowMessageProc(m, w, l); }));
}

TZComm::~TZComm() {
    // Unlike the port's owner might expect, an open port is closed here: the
    // notification thread must not outlive the component.
    if (fd_ >= 0 || thread_.joinable())
        CloseConnection();
    window_.reset();
    state_ = 1;
}

std::string TZComm::Version() const {
    return revision_ == TZCommRevision::v1_0_1 ? "1.0.1" : "1.0.8";
}

void TZComm::SetLineErrorSource(LineErrorSource source) {
    errorSource_ = std::move(source);
    errorBaseline_ = {};
    if (fd_ >= 0 && errorSource_)
        errorSource_(fd_, errorBaseline_);
}

// ---- notification window --------------------------------------------------

void TZComm::MakeWindow() {
    SetNotificationWindow(std::make_unique<platform::MessageWindow>(
        [this](unsigned m, WParam w, LParam l) { return WindowMessageProc(m, w, l); }));
}

void TZComm::SetNotificationWindow(std::unique_ptr<platform::MessageWindow> window) {
    window_ = std::move(window);
}

bool TZComm::ensureWindow() {
    if (!window_)
        MakeWindow();
    return window_ != nullptr;
}

platform::WindowHandle TZComm::NotificationWindow() {
    return ensureWindow() ? window_->handle() : platform::WindowHandle();
}

LResult TZComm::WindowMessageProc(unsigned msg, WParam w, LParam l) {
    if (msg == platform::WM_COMM_DATA)
        return MessageCOMM(w, l);
    return 0;
}

int TZComm::MessageCOMM(WParam w, LParam) {
    if (connected_ == 0 || !shared_ || w != static_cast<WParam>(connectionId_))
        return 0;
    // The handler may close the connection (and so release the shared state).
    const std::shared_ptr<Shared> keep = shared_;
    if (OnDataAvailable)
        OnDataAvailable(this);
    keep->ack.set();
    return 1;
}

// ---- opening and closing ----------------------------------------------------

bool TZComm::OpenPort() {
    if (fd_ >= 0) {
        lastError_ = EBUSY; // this component holds the port already
        return false;
    }
    lastError_ = 0;
    const std::string path = devicePathFor(Port);
    if (path.empty()) {
        lastError_ = ENOENT; // no device by that name
        return false;
    }
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another program (or component) has the line.
        lastError_ = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        return false;
    }
    if (!isatty(fd)) {
        lastError_ = ENOTTY;
        close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    lost_ = false;
    lossReported_ = false;
    pendingErrors_ = 0;
    errorBaseline_ = {};
    if (errorSource_)
        errorSource_(fd_, errorBaseline_);
    receiveFilter_.reset();
    SetTimeouts();
    errno = 0;
    if (!SetConnection()) {
        // The line cannot take the settings (or the device failed while they were set).
        lastError_ = errno != 0 ? errno : EINVAL;
        ClosePort();
        return false;
    }
    return true;
}

void TZComm::ClosePort() {
    if (fd_ < 0)
        return;
    ioctl(fd_, TIOCNXCL);
    close(fd_); // also releases the lock
    fd_ = -1;
}

int TZComm::OpenConnection() {
    if (revision_ == TZCommRevision::v1_0_8 && !CheckIDE())
        return 0;
    if (!ensureWindow() || !OpenPort())
        return 0;
    connected_ = 1;

    auto shared = std::make_shared<Shared>();
    shared->fd = fd_;
    shared->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    shared->id = nextConnectionId_++;
    shared->window = window_->handle();
    if (shared->wakeFd < 0) {
        connected_ = 0;
        ClosePort();
        return 0;
    }
    try {
        TCommThread worker(shared, shared->fd, shared->wakeFd, shared->id, shared->window,
                           shared->stop, shared->lost, shared->consumed, shared->purges,
                           shared->ack);
        thread_ = std::thread([worker]() mutable { worker.run(); });
    } catch (const std::system_error&) {
        close(shared->wakeFd);
        connected_ = 0;
        ClosePort();
        return 0;
    }
    shared_ = std::move(shared);
    connectionId_ = shared_->id;
    EscapeComm(SETDTR);
    return 1;
}

int TZComm::CloseConnection() {
    connected_ = 0;
    connectionId_ = 0;
    if (shared_) {
        shared_->stop = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(shared_->wakeFd, &one, sizeof one);
        shared_->ack.set();
    }
    if (thread_.joinable())
        thread_.join();
    if (shared_) {
        close(shared_->wakeFd);
        shared_.reset();
    }
    if (fd_ >= 0) {
        EscapeComm(CLRDTR);
        PurgeCommPort(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        ClosePort();
    }
    return 1;
}

// ---- settings -----------------------------------------------------------------

zcommline::LineSettings TZComm::lineSettings() const {
    zcommline::LineSettings s;
    s.baudRate = BaudRate > 0 ? static_cast<std::uint32_t>(BaudRate) : 0;
    s.parity = Parity;
    s.dataBits = DataBits;
    s.stopBits = StopBits;
    s.enableParity = EnableParity;
    s.ctsFlow = CTSFlowCtl;
    s.xonOutput = XOuputFlowCtl;
    s.xonInput = XInputFlowCtl;
    s.xonChar = static_cast<std::uint8_t>(XOnChar);
    s.xoffChar = static_cast<std::uint8_t>(XOffChar);
    return s;
}

void TZComm::setModemLine(int bit, bool on) {
    if (fd_ >= 0 && modemLines_)
        modemLines_(fd_, bit, on);
}

int TZComm::SetConnection() {
    if (fd_ < 0)
        return 0;
    zcommline::LineState current;
    if (!zcommline::readLineState(fd_, current))
        return 0;
    const auto next = zcommline::buildLineState(lineSettings(), current);
    if (!next || !zcommline::writeLineState(fd_, *next))
        return 0;
    const bool r108 = revision_ == TZCommRevision::v1_0_8;
    // DTR: "handshake" (DSR flow) cannot be done; the line stays raised. "Disabled" (1.0.1)
    // does not lower it: that would hang up a connected modem (see the header).
    if (DSRFlowCtl || r108)
        setModemLine(TIOCM_DTR, true);
    // RTS: handshake is CRTSCTS's own business.
    if (!CTSFlowCtl)
        setModemLine(TIOCM_RTS, r108);
    return 1;
}

int TZComm::SetTimeouts() {
    if (fd_ < 0)
        return 0;
    portTimeouts_ = {TimeoutReadInterval, TimeoutReadMultiplier, TimeoutReadConstant,
                     TimeoutWriteMultiplier, TimeoutWriteConstant};
    return 1;
}

int TZComm::GetTimeouts() {
    if (fd_ < 0)
        return 0;
    TimeoutReadInterval = portTimeouts_.readInterval;
    TimeoutReadMultiplier = portTimeouts_.readMultiplier;
    TimeoutReadConstant = portTimeouts_.readConstant;
    TimeoutWriteMultiplier = portTimeouts_.writeMultiplier;
    TimeoutWriteConstant = portTimeouts_.writeConstant;
    return 1;
}

int TZComm::SetFlowCtl(int on) {
    if (fd_ < 0)
        return 0;
    zcommline::LineState t;
    if (!zcommline::readLineState(fd_, t))
        return 0;
    if (on)
        t.iflag |= IXON | IXOFF;
    else
        t.iflag &= ~static_cast<std::uint32_t>(IXON | IXOFF);
    return zcommline::writeLineState(fd_, t) ? 1 : 0;
}

// ---- error state ----------------------------------------------------------------

void TZComm::markLost() {
    lost_ = true;
    if (shared_)
        shared_->lost = true;
}

void TZComm::sampleErrors() {
    if (shared_ && shared_->lost)
        lost_ = true;
    if (fd_ < 0 || lost_ || !errorSource_)
        return;
    zcommline::LineErrorCounts now;
    if (!errorSource_(fd_, now))
        return;
    pendingErrors_ |= zcommline::errorBitsBetween(errorBaseline_, now);
    errorBaseline_ = now;
}

std::uint32_t TZComm::takeErrors() {
    sampleErrors();
    const std::uint32_t bits = pendingErrors_;
    pendingErrors_ = 0;
    return bits;
}

bool TZComm::writeBlocked() {
    sampleErrors();
    return lost_ || (AbortOnError && pendingErrors_ != 0);
}

void TZComm::reportLoss() {
    if (!lost_ || lossReported_)
        return;
    lossReported_ = true;
    if (OnErrorOccurred)
        OnErrorOccurred(this, static_cast<int>(CE_IOE), kReadErrorText);
}

std::uint32_t TZComm::inputCount() {
    int n = 0;
    if (fd_ < 0 || lost_)
        return 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) {
        markLost();
        return 0;
    }
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t TZComm::GetQCountIn() {
    if (fd_ < 0)
        return 0;
    takeErrors();
    return inputCount();
}

std::uint32_t TZComm::GetQCountOut() {
    if (fd_ < 0)
        return 0;
    takeErrors();
    int n = 0;
    if (lost_ || ioctl(fd_, TIOCOUTQ, &n) != 0)
        return 0;
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

int TZComm::GetTransmissionStatus() {
    if (fd_ < 0)
        return 0;
    std::uint32_t bits = takeErrors();
    inputCount(); // notices a vanished device
    if (lost_)
        bits |= CE_IOE;
    return static_cast<int>(bits);
}

// ---- reading ----------------------------------------------------------------------

std::uint32_t TZComm::ReadComm(void* buffer, std::uint32_t count) {
    if (fd_ < 0)
        return 0;
    // Error state and input queue, as one query.
    const std::uint32_t bits = takeErrors();
    const std::uint32_t available = inputCount();
    if (bits != 0 && OnErrorOccurred)
        OnErrorOccurred(this, static_cast<int>(bits), kReadErrorText);
    reportLoss();
    if (fd_ < 0 || lost_) // the handler may have closed the port
        return 0;

    const std::uint32_t n = std::min(count, available);
    if (n == 0 || buffer == nullptr)
        return 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const ssize_t r = read(fd_, bytes, n);
    if (r > 0) {
        if (shared_)
            shared_->consumed += static_cast<std::uint64_t>(r);
        zcommline::ReceiveFilter::Options o;
        o.replaceErrors = ErrorReplace;
        o.errorChar = static_cast<std::uint8_t>(ErrorChar);
        o.discardNul = DiscardNULL;
        return static_cast<std::uint32_t>(
            receiveFilter_.filter(bytes, static_cast<std::size_t>(r), o));
    }
    const int err = r == 0 ? EIO : errno; // end of file on a terminal: hung up
    if (err == EAGAIN || err == EINTR)
        return 0;
    ReadFailed(err);
    if (fd_ < 0)
        return 0;
    if (err == EIO || err == ENXIO || err == ENODEV || err == EBADF)
        markLost();
    takeErrors();
    reportLoss();
    return 0;
}

std::string TZComm::GetText() {
    if (fd_ < 0)
        return {};
    // Never more than is buffered, so MaxReadLength does not size the buffer.
    const std::uint32_t limit = MaxReadLength > 0 ? static_cast<std::uint32_t>(MaxReadLength) : 0;
    const std::uint32_t size = std::min(limit, inputCount());
    std::vector<char> work;
    try {
        work.assign(static_cast<std::size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return {};
    }
    const std::uint32_t got = ReadComm(work.data(), size);
    if (got == 0)
        return {};
    std::string text(work.data(), strnlen(work.data(), got));
    lastText_ = text;
    return text;
}

// ---- writing ----------------------------------------------------------------------

bool TZComm::waitWritable(std::int64_t timeoutMs) {
    pollfd p{fd_, POLLOUT, 0};
    for (;;) {
        const int k = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(timeoutMs, 1 << 30)));
        if (k < 0 && errno == EINTR)
            continue;
        return k > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    }
}

int TZComm::WriteComm(const void* data, std::uint32_t count) {
    if (revision_ == TZCommRevision::v1_0_8) {
        // Byte by byte; the first byte that cannot be written ends the write.
        const auto* p = static_cast<const std::uint8_t*>(data);
        int result = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            result = WriteCommByte(p[i]);
            if (!result)
                return 0;
        }
        return result;
    }

    if (fd_ < 0)
        return 0;
    auto fail = [this] {
        takeErrors();
        return 0;
    };
    if (writeBlocked())
        return fail();
    using clock = std::chrono::steady_clock;
    const std::uint64_t total = std::uint64_t{portTimeouts_.writeConstant} +
                                std::uint64_t{portTimeouts_.writeMultiplier} * count;
    const bool limited = total != 0;
    const auto deadline = clock::now() + std::chrono::milliseconds(total);
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t left = count;
    while (left > 0) {
        const ssize_t w = write(fd_, p, left);
        if (w > 0) {
            p += w;
            left -= static_cast<std::uint32_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return fail();
        const std::int64_t wait = limited ? msUntil(deadline) : -1;
        if (limited && wait == 0)
            return fail();
        if (!waitWritable(limited ? wait : (std::int64_t{1} << 30)))
            if (limited && msUntil(deadline) == 0)
                return fail();
    }
    return 1;
}

int TZComm::WriteCommByte(std::uint8_t value) {
    if (fd_ < 0 || writeBlocked())
        return 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kByteWriteGuardMs);
    for (;;) {
        const ssize_t w = write(fd_, &value, 1);
        if (w == 1)
            return 1;
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return 0;
        const std::int64_t left = msUntil(deadline);
        if (left == 0 || !waitWritable(left)) {
            if (msUntil(deadline) == 0)
                return 0;
        }
    }
}

void TZComm::SetText(const std::string& text) {
    WriteComm(text.data(), static_cast<std::uint32_t>(text.size()));
}

// ---- purge and escape functions ---------------------------------------------------

int TZComm::PurgeCommPort(std::uint32_t flags) {
    if (fd_ < 0 || lost_)
        return 0;
    // Nothing is ever pending (reads take only what is buffered, writes
    // finish before they return), so the abort flags have nothing to abort.
    const bool in = flags & PURGE_RXCLEAR;
    const bool out = flags & PURGE_TXCLEAR;
    if (!in && !out)
        return 1;
    if (tcflush(fd_, in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH) != 0)
        return 0;
    if (in) {
        receiveFilter_.reset();
        if (shared_)
            ++shared_->purges;
    }
    return 1;
}

int TZComm::EscapeComm(std::uint32_t function) {
    if (fd_ < 0)
        return 0;
    int bit = 0;
    switch (function) {
    case SETXOFF:
        return tcflow(fd_, TCOOFF) == 0 ? 1 : 0;
    case SETXON:
        return tcflow(fd_, TCOON) == 0 ? 1 : 0;
    case SETRTS:
    case CLRRTS:
    case SETDTR:
    case CLRDTR:
        bit = function == SETRTS || function == CLRRTS ? TIOCM_RTS : TIOCM_DTR;
        return modemLines_ && modemLines_(fd_, bit, function == SETRTS || function == SETDTR) ? 1
                                                                                              : 0;
    case SETBREAK:
        return ioctl(fd_, TIOCSBRK) == 0 ? 1 : 0;
    case CLRBREAK:
        return ioctl(fd_, TIOCCBRK) == 0 ? 1 : 0;
    default:
        return 0; // RESETDEV and unknown functions
    }
}

std::string OpenErrorText(int error) {
    std::string text = std::strerror(error ? error : EIO);
    if (error == EACCES || error == EPERM)
        text += ": add the user to the 'dialout' group";
    return text;
}

std::string OpenErrorMessage(std::string_view text, std::string_view port, int error) {
    std::string message(text);
    message += "\n\n";
    if (port.empty())
        return message + "No serial port is chosen.";
    message += port;
    message += ": " + OpenErrorText(error);
    return message;
}

} // namespace transport
