#include "sim/line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHostPollMs = 20; // how often a line without a program looks for one
// What the simulator takes ahead of the wire from the program, like a serial driver's transmit
// buffer; the program's further writes wait in the pseudo-terminal.
constexpr size_t kTransmitBuffer = 4096;

int baudFor(speed_t s) {
    switch (s) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}
} // namespace

speed_t TermiosSpeed(int baud) {
    switch (baud) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B2400;
    }
}

Line::Line(const LineSpec& spec, const World& world, std::uint64_t seed, Logger log, bool verbose)
    : spec_(spec), world_(world), log_(std::move(log)), verbose_(verbose),
      rng_(seed ^ 0x5bd1e995ULL), pacer_(spec.baud) {
    if (!spec.modems.empty()) {
        std::uint64_t s = seed;
        for (const auto& m : spec.modems) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            modems_.push_back(std::make_unique<Modem>(m, world, s));
        }
        modems_.front()->powered = true;
        // The operator switches the next modem on once a call is up.
        for (size_t i = 0; i + 1 < modems_.size(); ++i) {
            Modem* next = modems_[i + 1].get();
            modems_[i]->onConnected = [next] { next->powered = true; };
        }
    } else {
        bus_ = std::make_unique<Bus>(spec.units, world, seed);
        for (const auto& p : bus_->configurationProblems())
            warn("line " + spec_.name + ": " + p);
    }
    for (const auto& f : spec.faults)
        faults_.add(f);
    if (verbose_) {
        auto logCmd = [this](const std::string& s) { log_(spec_.name + " < " + s); };
        if (bus_)
            bus_->onCommand = logCmd;
    }
}

Line::~Line() {
    stop();
}

std::string Line::slavePath() const {
    std::lock_guard<std::mutex> g(mutex_);
    return slavePath_;
}

DfUnit* Line::unit(int address) {
    return bus_ ? bus_->unit(address) : nullptr;
}

void Line::warn(const std::string& text) {
    if (!warned_.insert(text).second)
        return;
    warnings_.push_back(text);
    if (log_)
        log_("warning: " + text);
}

std::vector<std::string> Line::warnings() const {
    std::lock_guard<std::mutex> g(mutex_);
    return warnings_;
}

bool Line::openPty(std::string& error) {
    int master = -1, slave = -1;
    char name[256] = {0};
    termios t{};
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (spec_.stopBits == 2)
        t.c_cflag |= CSTOPB;
    cfsetispeed(&t, TermiosSpeed(spec_.baud));
    cfsetospeed(&t, TermiosSpeed(spec_.baud));
    if (openpty(&master, &slave, name, &t, nullptr) != 0) {
        error = std::string("openpty failed: ") + std::strerror(errno);
        return false;
    }
    // The simulator keeps only the master; the line is "unplugged" until a program opens it.
    ::close(slave);
    // Packet mode tells the master when the program discards its output (a purge), so bytes
    // still on their way to the devices can be discarded too.
    int on = 1;
    if (::ioctl(master, TIOCPKT, &on) != 0) {
        error = std::string("packet mode failed: ") + std::strerror(errno);
        ::close(master);
        return false;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    master_ = master;
    slavePath_ = name;
    hostConnected_ = false;
    if (!updateLink(error)) {
        closePty();
        return false;
    }
    present_ = true;
    return true;
}

void Line::closePty() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    present_ = false;
    hostConnected_ = false;
    pacer_.clear();
    arrival_.clear();
    heard_.clear();
    pending_.clear();
}

void Line::vanishPty() {
    closePty();
    // The device's name goes with it, as an unplugged adapter's does: a link left behind would
    // lead a program that opens it again to whatever pseudo-terminal takes the old number next.
    if (!linkPath_.empty())
        ::unlink(linkPath_.c_str());
}

bool Line::updateLink(std::string& error) {
    if (linkPath_.empty())
        return true;
    // Replace the link atomically: a program never finds it missing while it moves.
    const std::string tmp = linkPath_ + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(slavePath_.c_str(), tmp.c_str()) != 0 ||
        ::rename(tmp.c_str(), linkPath_.c_str()) != 0) {
        error = "cannot make the link " + linkPath_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool Line::start(const std::string& linkDir, std::string& error) {
    if (::pipe2(wakeFd_, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("pipe failed: ") + std::strerror(errno);
        return false;
    }
    if (!linkDir.empty())
        linkPath_ = (std::filesystem::path(linkDir) / spec_.name).string();
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!openPty(error))
            return false;
    }
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Line::stop() {
    if (running_.exchange(false)) {
        wake();
        thread_.join();
    }
    std::lock_guard<std::mutex> g(mutex_);
    closePty();
    if (!linkPath_.empty()) {
        ::unlink(linkPath_.c_str());
        ::unlink((linkPath_ + ".new").c_str());
    }
    for (int& fd : wakeFd_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void Line::wake() {
    if (wakeFd_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] auto r = ::write(wakeFd_[1], &c, 1);
    }
}

void Line::vanish(double ms) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        vanishRequestMs_ = ms;
    }
    wake();
}

void Line::dropCarrier(size_t i) {
    if (i >= modems_.size())
        return;
    std::vector<Emission> out;
    modems_[i]->dropCarrier(world_.clock().realMs(), out);
    collect(out, false);
    wake();
}

SerialSettings Line::expectedSettings() const {
    if (bus_)
        for (const auto& u : bus_->units())
            if (u->followsSerialSettings())
                return u->expectedLine();
    return {spec_.baud, spec_.dataBits, spec_.parity, spec_.stopBits};
}

void Line::checkSettings() {
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0)
        return;
    const SerialSettings want = expectedSettings();
    // The pseudo-terminal keeps the speed, the stop bits and the odd-parity flag that the
    // program asked for; it forces 8 data bits and clears the parity enable, so even parity
    // and 7 data bits cannot be seen from here.
    SerialSettings seen = want;
    seen.baud = baudFor(cfgetospeed(&t));
    seen.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    const bool oddSeen = (t.c_cflag & PARODD) != 0;
    if (oddSeen)
        seen.parity = 'O';
    else if (want.parity == 'O')
        seen.parity = 'N';
    settingsOk_ =
        seen.baud == want.baud && seen.stopBits == want.stopBits && seen.parity == want.parity;
    if (!settingsOk_)
        warn("line " + spec_.name + ": the program opened the line at " + describe(seen) +
             " but the device uses " + describe(want) +
             (spec_.strictSettings ? "; the device hears only noise" : ""));
}

void Line::takeFromProgram(const std::uint8_t* data, size_t n, double nowMs) {
    // A read in packet mode gives either a status byte alone or a zero byte and data.
    if (n == 0)
        return;
    if (data[0] != TIOCPKT_DATA) {
        // The program discarded its output: what it wrote that has not reached the devices
        // yet is lost, as in a UART's transmit buffer. (Bytes it wrote just before the purge
        // that the simulator had not read yet still arrive: the pseudo-terminal keeps them.)
        if (data[0] & TIOCPKT_FLUSHWRITE)
            arrival_.clear();
        return;
    }
    arrival_.push(data + 1, n - 1, nowMs);
    bytesRead_ += n - 1;
}

void Line::deliverDue(double nowMs) {
    // The program's bytes reach the devices at their arrival times, and the devices' timers
    // run at theirs, in the order they fall due: a late wake-up changes no device's view of
    // time.
    arrival_.setBaud(expectedSettings().baud);
    std::vector<Emission> out;
    bool settingsChecked = false;
    // The verbose log of a modem line shows what was heard up to an answer or the end of a
    // burst, before the answer.
    auto settle = [&](bool logHeard) {
        if (!heard_.empty() && (logHeard || !out.empty())) {
            log_(spec_.name + " < " + hexBytes(heard_));
            heard_.clear();
        }
        collect(out, true);
    };
    double lastTimerMs = -kInf;
    bool timersDone = false;
    for (;;) {
        const double timerMs = timersDone ? kInf : nextTimerMs();
        const double byteMs = arrival_.nextWriteMs();
        if (std::min(timerMs, byteMs) > nowMs)
            break;
        if (timerMs <= byteMs) {
            settle(true);
            // A timer that does not move on when run at its own time runs once at the present.
            const bool stuck = timerMs <= lastTimerMs;
            lastTimerMs = timerMs;
            timersDone = stuck;
            const double at = stuck ? nowMs : timerMs;
            if (bus_)
                bus_->onTimer(at, out);
            for (auto& m : modems_)
                m->onTimer(at, out);
            collect(out, true);
            continue;
        }
        std::uint8_t b = 0;
        double at = 0;
        arrival_.takeNext(nowMs, b, at);
        if (!settingsChecked) {
            checkSettings();
            settingsChecked = true;
        }
        // A program that opened the line wrongly sends noise; a silent line hears nothing.
        if ((!settingsOk_ && spec_.strictSettings) || faults_.silentAt(world_.clock().seconds()))
            continue;
        if (bus_) {
            bus_->feed(&b, 1, at, out);
        } else {
            if (verbose_)
                heard_.push_back(b);
            for (auto& m : modems_)
                m->feed(&b, 1, at, out);
        }
        settle(false);
    }
    settle(arrival_.idle());
}

void Line::collect(std::vector<Emission>& out, bool applyLineFaults) {
    const double worldS = world_.clock().seconds();
    for (auto& e : out) {
        if (applyLineFaults && faults_.silentAt(worldS))
            continue;
        if (applyLineFaults && !faults_.apply(e, worldS, rng_))
            continue;
        if (verbose_)
            log_(spec_.name + " > " + hexBytes(e.bytes));
        pending_.push_back(std::move(e));
    }
    out.clear();
}

double Line::nextTimerMs() const {
    double t = kInf;
    if (bus_)
        t = bus_->nextEventMs();
    for (const auto& m : modems_)
        t = std::min(t, m->nextEventMs());
    return t;
}

void Line::flushSlaveInput() {
    // What the devices wrote after the program closed the line would wait in the slave's input
    // queue for the next program; a real line loses it.
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        tcflush(fd, TCIFLUSH);
        ::close(fd);
    }
}

void Line::run() {
    std::vector<std::uint8_t> buf(kTransmitBuffer + 1); // a status byte and data
    while (running_) {
        double waitMs = kInf;
        bool pollMaster = false;
        int masterFd = -1;
        short masterEvents = POLLIN;
        {
            std::lock_guard<std::mutex> g(mutex_);
            const double now = world_.clock().realMs();
            // Vanishing and reappearing.
            const bool scriptedVanish =
                faults_.silentAt(world_.clock().seconds(), FaultSpec::Type::Vanish);
            if (vanishRequestMs_ >= 0) {
                vanishUntilMs_ = now + vanishRequestMs_;
                vanishRequestMs_ = -1;
                if (present_)
                    vanishPty();
            }
            if (scriptedVanish && present_)
                vanishPty();
            if (!present_ && !scriptedVanish && now >= vanishUntilMs_) {
                std::string err;
                if (!openPty(err))
                    warn("line " + spec_.name + ": " + err);
            }
            if (!present_ && vanishUntilMs_ > now)
                waitMs = vanishUntilMs_ - now;
            if (scriptedVanish)
                waitMs = std::min(waitMs, 50.0);
            // What the program sent that has arrived, and the devices' timers.
            deliverDue(now);
            // Replies whose turnaround is over go on the wire, in order of readiness.
            while (!pending_.empty()) {
                auto it = std::min_element(
                    pending_.begin(), pending_.end(),
                    [](const Emission& a, const Emission& b) { return a.readyMs < b.readyMs; });
                if (it->readyMs > now)
                    break;
                pacer_.push(it->bytes, it->readyMs, it->splitAt, it->splitGapMs);
                pending_.erase(it);
            }
            pacer_.setBaud(expectedSettings().baud);
            const auto due = pacer_.takeDue(now);
            if (!due.empty() && present_ && hostConnected_) {
                const ssize_t w = ::write(master_, due.data(), due.size());
                if (w > 0)
                    bytesWritten_ += static_cast<std::uint64_t>(w);
            }
            if (!hostConnected_)
                pacer_.clear(); // nobody listening: the bytes are lost on the wire
            waitMs = std::min({waitMs, pacer_.nextWriteMs() - now, arrival_.nextWriteMs() - now,
                               nextTimerMs() - now});
            for (const auto& e : pending_)
                waitMs = std::min(waitMs, e.readyMs - now);
            masterFd = present_ ? master_ : -1;
            if (present_ && !hostConnected_) {
                // Is a program there now? A master without a slave reports a hang-up.
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
                    hostConnected_ = true;
                } else {
                    waitMs = std::min(waitMs, kHostPollMs);
                }
            }
            pollMaster = present_ && hostConnected_;
            // With the transmit buffer full only a purge is taken from the program.
            masterEvents = arrival_.size() < kTransmitBuffer ? POLLIN : POLLPRI;
        }
        pollfd fds[2] = {{wakeFd_[0], POLLIN, 0}, {masterFd, masterEvents, 0}};
        timespec ts{};
        timespec* tsp = nullptr;
        if (std::isfinite(waitMs)) {
            const double w = std::max(0.0, waitMs);
            ts.tv_sec = static_cast<time_t>(w / 1000);
            ts.tv_nsec = static_cast<long>(std::fmod(w, 1000.0) * 1e6);
            tsp = &ts;
        }
        const int r = ::ppoll(fds, pollMaster ? 2 : 1, tsp, nullptr);
        if (r <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeFd_[0], drain, sizeof drain) > 0) {
            }
        }
        if (!pollMaster)
            continue;
        if (fds[1].revents & (POLLIN | POLLPRI)) {
            const ssize_t n = ::read(masterFd, buf.data(), buf.size());
            if (n > 0) {
                std::lock_guard<std::mutex> g(mutex_);
                takeFromProgram(buf.data(), static_cast<size_t>(n), world_.clock().realMs());
                continue;
            }
        }
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            std::lock_guard<std::mutex> g(mutex_);
            if (master_ == masterFd) {
                // Closing a serial port lets what was written go out first.
                ssize_t n = 0;
                while ((n = ::read(masterFd, buf.data(), buf.size())) > 0)
                    takeFromProgram(buf.data(), static_cast<size_t>(n), world_.clock().realMs());
                hostConnected_ = false;
                pacer_.clear();
                flushSlaveInput();
                // Closing a serial port lowers DTR: the modems see it drop.
                for (auto& m : modems_)
                    m->dtrDropped();
            }
        }
    }
}

} // namespace sim
