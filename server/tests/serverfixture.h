#pragma once
// The simulator first: one of its headers names a function "emit", which Qt defines as a
// keyword macro.
#include "sim/simulator.h"
// Test helpers for the site server: a simulated serial line with the DF unit(s) on it that
// records what the server wrote, a TCP client on loopback that the event loop keeps
// reading, and a fixture with a temporary home and scripted prompts.
#include "dfproto/framers.h"
#include "platform/inifile.h"
#include "platform/programhome.h"
#include "qtwait.h"
#include "scriptedresponder.h"
#include "server/servsettings.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace servertest {

using Bytes = dfproto::Bytes;

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The simulated DF unit the server tests serve, and the receiver indices of the settings.
inline constexpr int kUnit = 6;
inline constexpr int kIcomIndex = 0x4A + 1;
inline constexpr int kNoReceiver = 0;

// A command frame as a client sends it: FE FE address E0 payload FD.
inline Bytes cmd(int address, std::initializer_list<std::uint8_t> payload) {
    Bytes b{0xFE, 0xFE, static_cast<std::uint8_t>(address), 0xE0};
    b.insert(b.end(), payload);
    b.push_back(0xFD);
    return b;
}
inline const Bytes kCalOn = cmd(kUnit, {0x0F});
inline const Bytes kAutoOff = cmd(kUnit, {0x03, 0xD5});
inline const Bytes kCheckHardware = cmd(kUnit, {0x03, 0xD6});

inline sim::UnitSpec unitSpec(int address, const std::string& firmware,
                              sim::ReceiverSpec::Kind rx = sim::ReceiverSpec::Kind::IcR8500,
                              std::uint8_t civ = 0x4A) {
    sim::UnitSpec u;
    u.name = "Ridge";
    u.address = address;
    u.firmware = firmware;
    u.noiseDeg = 0;
    u.turnaroundMs = 5;
    u.receiver.kind = rx;
    u.receiver.civAddress = civ;
    u.receiver.frequencyMHz = 145.5;
    return u;
}

// A simulator with one line named "server".
class SimLine {
public:
    explicit SimLine(std::vector<sim::UnitSpec> units) {
        sim::Scenario s;
        sim::TransmitterSpec t;
        t.name = "TX";
        t.position = {0.05, 0.15};
        t.frequencyMHz = 145.5;
        s.transmitters = {t};
        sim::LineSpec l;
        l.name = "server";
        l.baud = 2400;
        l.units = std::move(units);
        s.lines = {l};
        sim::SimulatorOptions o;
        o.linkDir = links_.path().toStdString(); // a path that stays when the device comes back
        o.verbose = true;
        o.log = [this](const std::string& text) { record(text); };
        sim_ = std::make_unique<sim::Simulator>(std::move(s), std::move(o));
        std::string err;
        started_ = sim_->start(&err);
        EXPECT_TRUE(started_) << err;
    }
    ~SimLine() { sim_->stop(); }
    bool ok() const { return started_; }
    sim::Simulator& sim() { return *sim_; }
    sim::Line& line() { return *sim_->line("server"); }
    std::string path() { return line().path(); }

    // Every command the server wrote to the line, in order.
    Bytes heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    // The whole frames among them.
    std::vector<Bytes> heardFrames() {
        dfproto::DeviceFramer f;
        return f.feed(heard());
    }
    std::size_t heardCount(const Bytes& frame) {
        std::size_t n = 0;
        for (const auto& f : heardFrames())
            n += f == frame ? 1 : 0;
        return n;
    }
    void clearHeard() {
        std::lock_guard lock(mutex_);
        heard_.clear();
    }

private:
    // The line logs each command it heard: a whole frame in hexadecimal, or "$code" for an
    // ASCII command (bytes that form no command are not logged).
    void record(const std::string& text) {
        const std::string prefix = "server < ";
        if (text.rfind(prefix, 0) != 0)
            return;
        const std::string rest = text.substr(prefix.size());
        std::lock_guard lock(mutex_);
        if (!rest.empty() && rest[0] == '$') {
            heard_.insert(heard_.end(), rest.begin(), rest.end());
            heard_.push_back('\r');
            return;
        }
        std::istringstream in(rest);
        std::string hex;
        while (in >> hex)
            heard_.push_back(static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16)));
    }
    QTemporaryDir links_;
    std::unique_ptr<sim::Simulator> sim_;
    bool started_ = false;
    std::mutex mutex_;
    Bytes heard_;
};

// This computer's IPv4 addresses on interfaces that are up, loopback ones aside: where other
// computers can reach it. Read with getifaddrs(), not the way the server reads them.
inline std::vector<std::string> reachableAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        if ((ntohl(a.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        out.push_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

// A loopback port nobody listens on right now.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A TCP client whose reads happen inside the waits, so a server in the same process keeps
// running meanwhile.
class TcpClient {
public:
    TcpClient() = default;
    explicit TcpClient(int port, int rcvbuf = 0) { connectTo(port, rcvbuf); }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Connects to the loopback address of `family` (AF_INET or AF_INET6) without blocking the
    // event loop (the server may be in this process).
    bool connectTo(int port, int rcvbuf = 0, int family = AF_INET) {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (rcvbuf > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_port = a.sin_port;
        a6.sin6_addr = in6addr_loopback;
        const bool v6 = family == AF_INET6;
        if (::connect(fd_, v6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a),
                      v6 ? sizeof a6 : sizeof a) != 0 &&
            errno != EINPROGRESS) {
            close();
            return false;
        }
        int err = -1;
        testsupport::waitUntil(
            [&] {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 0) <= 0)
                    return false;
                socklen_t len = sizeof err;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
                return true;
            },
            5000);
        if (err != 0) {
            close();
            return false;
        }
        return true;
    }
    bool connected() const { return fd_ >= 0; }
    bool send(const Bytes& b) {
        return fd_ >= 0 &&
               ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
    }
    bool send(const std::string& s) { return send(bytesOf(s)); }
    // Reads what is there; false once the server has closed the connection.
    bool pump() {
        if (fd_ < 0)
            return false;
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                received_.insert(received_.end(), buf, buf + n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                closedByPeer_ = true;
            return !closedByPeer_;
        }
    }
    const Bytes& received() {
        pump();
        return received_;
    }
    void clear() {
        pump();
        received_.clear();
    }
    bool closedByPeer() {
        pump();
        return closedByPeer_;
    }
    // The reply frames received (from address and payload), in order.
    std::vector<Bytes> frames() {
        dfproto::ServerFramer f;
        return f.feed(received());
    }
    bool hasFrame(const Bytes& frame) {
        for (const auto& f : frames())
            if (f == frame)
                return true;
        return false;
    }
    bool waitFrame(const Bytes& frame, int ms = 3000) {
        return testsupport::waitUntil([&] { return hasFrame(frame); }, ms);
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Closes with a reset instead of an orderly close.
    void reset() {
        if (fd_ < 0)
            return;
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    Bytes received_;
    bool closedByPeer_ = false;
};

// A temporary home with a settings file, the port map pointing COM1 at a line, and
// scripted prompts that fail the test when an unexpected message box comes.
class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        scopedHome_ = std::make_unique<platform::ScopedProgramHome>(home_.path());
        port_ = freePort();
    }
    void TearDown() override { ::unsetenv("DFSUITE_PORTS"); }

    void pointCom1At(const std::string& device) {
        ::setenv("DFSUITE_PORTS", ("COM1=" + device).c_str(), 1);
    }
    server::ServerSettings settingsFor(int dfAddress, int rxIndex) const {
        server::ServerSettings s;
        s.comPort = "0";
        s.ipPort = std::to_string(port_);
        s.maxConnections = "10";
        s.rxAddr = std::to_string(rxIndex);
        s.dfAddr = std::to_string(dfAddress - 1);
        return s;
    }
    void writeSettings(const server::ServerSettings& s) {
        platform::IniFile ini(home_.filePath(server::kSettingsFileName).toStdString());
        s.write(ini);
        ASSERT_TRUE(ini.save());
    }
    platform::IniFile settingsFile() const {
        return platform::IniFile(home_.filePath(server::kSettingsFileName).toStdString());
    }

    QTemporaryDir home_;
    std::unique_ptr<platform::ScopedProgramHome> scopedHome_;
    testsupport::ScriptedResponder prompts_;
    int port_ = 0;
};

} // namespace servertest
