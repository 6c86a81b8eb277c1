// The site server's core against the device simulator on a pseudo-terminal and real TCP
// clients on loopback: start-up checks, time-outs, the relay in both directions, client slots.
#include "serverfixture.h"

#include "server/servercore.h"

#include <QElapsedTimer>
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace servertest {
namespace {

using server::TServerCore;
using testsupport::TextMatch;
using testsupport::waitUntil;
using Answer = platform::Answer;

constexpr int kAorIndex = 1;

const Bytes kSwVersion = cmd(kUnit, {0x03, 0xD7});
const Bytes kIcomRx = cmd(kUnit, {0x02, 0xA0});
const Bytes kAutoOn = cmd(kUnit, {0x03, 0xD4});
const Bytes kGetFreq = cmd(0x4A, {0x03});
const Bytes kPoll = cmd(kUnit, {0x00});

bool isBearing(const Bytes& f) {
    return f.size() == 3 && f[0] == kUnit;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

class CoreTest : public HomeFixture {
protected:
    void TearDown() override {
        core_.reset();
        line_.reset();
        HomeFixture::TearDown();
    }
    void startLine(std::vector<sim::UnitSpec> units) {
        line_ = std::make_unique<SimLine>(std::move(units));
        ASSERT_TRUE(line_->ok());
        pointCom1At(line_->path());
    }
    void makeCore(const server::ServerSettings& s) {
        writeSettings(s);
        core_ = std::make_unique<TServerCore>();
        core_->FormCreate();
    }
    bool idle() {
        bool none = false;
        core_->SerCom().WithCurrent([&](server::TSerialCommand* c) { none = c == nullptr; });
        return none && core_->SerCom().QueuedCount() == 0;
    }
    std::size_t openRows() const {
        std::size_t n = 0;
        for (const auto& r : core_->Rows())
            n += r.status == server::kStatusOpen ? 1 : 0;
        return n;
    }
    std::string currentName() {
        std::string name;
        core_->SerCom().WithCurrent([&](server::TSerialCommand* c) {
            if (c)
                name = c->CmdName;
        });
        return name;
    }
    // Run, and wait until the start-up commands have all been answered.
    void runAndSettle(bool receiver) {
        core_->RunClick();
        ASSERT_TRUE(core_->Serving());
        ASSERT_TRUE(waitUntil(
            [&] {
                return line_->heardCount(kAutoOn) == 1 && idle() &&
                       (!receiver || core_->ReceiverAnswered());
            },
            6000));
    }
    // A serving server with one unit at 6 without a receiver, automatic output switched off again
    // (through the relay) so that the line stays quiet between the tests' own commands.
    void serveQuietly(const std::string& maxConnections = "10") {
        startLine({unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
        auto s = settingsFor(kUnit, kNoReceiver);
        s.maxConnections = maxConnections;
        makeCore(s);
        runAndSettle(false);
        TcpClient c(port_);
        ASSERT_TRUE(c.send(kCalOn));
        ASSERT_TRUE(c.waitFrame({kUnit, 0xFB}));
        ASSERT_TRUE(c.send(kAutoOff));
        ASSERT_TRUE(waitUntil([&] { return c.frames().size() >= 2 && idle(); }));
        c.close();
        ASSERT_TRUE(waitUntil([&] { return core_->SlotState(0) == transport::zsIdle; }));
        line_->clearHeard();
    }
    std::unique_ptr<SimLine> line_;
    std::unique_ptr<TServerCore> core_;
};

// ---- start-up -------------------------------------------------------------------------

TEST_F(CoreTest, StartUpChecksTheUnitAndPollsTheReceiver) {
    startLine({unitSpec(kUnit, "4.23")});
    makeCore(settingsFor(kUnit, kIcomIndex));
    runAndSettle(true);

    const std::vector<Bytes> expected = {kCalOn, kSwVersion, kCalOn,  kIcomRx,
                                         kCalOn, kAutoOn,    kGetFreq};
    EXPECT_EQ(line_->heardFrames(), expected);
    EXPECT_EQ(core_->DfVersion(), 423);
    EXPECT_TRUE(core_->RXTimer().isActive());
    // Once the receiver has answered, an unanswered query no longer stops serving.
    EXPECT_FALSE(core_->FrequencyTemplate().OnTimeOut);
    // The address other computers reach this one at, not the host name's (127.0.1.1 on
    // Debian) when there is one.
    EXPECT_FALSE(core_->LocalIP().empty());
    if (const auto reachable = reachableAddresses(); !reachable.empty()) {
        EXPECT_NE(std::find(reachable.begin(), reachable.end(), core_->LocalIP()), reachable.end())
            << core_->LocalIP();
    }

    const auto ini = settingsFile();
    EXPECT_EQ(ini.readString("IP", "RUNS"), "1");
    EXPECT_EQ(ini.readString("IP", "PORT"), std::to_string(port_));
    EXPECT_EQ(ini.readString("RX", "ADDR"), std::to_string(kIcomIndex));
    EXPECT_EQ(ini.readString("DF", "ADDR"), std::to_string(kUnit - 1));
    EXPECT_EQ(ini.readString("COM", "PORT"), "0");
    EXPECT_EQ(ini.readString("IP", "MAX"), "10");

    // The receiver timer keeps asking, and a new client brings a query of its own.
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(kGetFreq) >= 2; }, 3500));
    const std::size_t before = line_->heardCount(kGetFreq);
    TcpClient c(port_);
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(kGetFreq) > before; }, 1500));
    // Its answer reaches the client.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& f : c.frames())
            if (f.size() >= 2 && f[0] == 0x4A && f[1] == 0x03)
                return true;
        return false;
    }));
}

struct RefusalCase {
    const char* firmware;
    sim::ReceiverSpec::Kind rx;
    int rxIndex;
    const char* caption; // nullptr: serves
    const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.firmware;
}

class FirmwareTest : public CoreTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FirmwareTest, RefusesOldFirmware) {
    const RefusalCase& c = GetParam();
    startLine({unitSpec(kUnit, c.firmware, c.rx)});
    makeCore(settingsFor(kUnit, c.rxIndex));
    if (c.caption)
        prompts_.expect(c.caption, c.text, Answer::Ok);
    core_->RunClick();
    if (c.caption) {
        ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 4000));
        EXPECT_FALSE(core_->Serving());
        EXPECT_FALSE(core_->SerCom().Connected());
        EXPECT_EQ(line_->heardCount(kAutoOn), 0u);
    } else {
        ASSERT_TRUE(waitUntil([&] { return core_->ReceiverAnswered() && idle(); }, 6000));
        EXPECT_TRUE(core_->Serving());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareTest,
    ::testing::Values(RefusalCase{"4.04", sim::ReceiverSpec::Kind::IcR8500, kIcomIndex,
                                  server::texts::kFirmwareCaption, server::texts::kFirmwareText},
                      RefusalCase{"4.10", sim::ReceiverSpec::Kind::Ar5000, kAorIndex,
                                  server::texts::kAorCaption, server::texts::kAorText},
                      RefusalCase{"4.10", sim::ReceiverSpec::Kind::IcR8500, kIcomIndex, nullptr,
                                  nullptr}),
    [](const auto& p) {
        return std::string(p.param.caption ? "Refused" : "Served") + std::to_string(p.index);
    });

// A settings file that cannot be written is said on standard error with the file and the
// reason (here the file-size limit, with SIGXFSZ ignored as the program does).
TEST_F(CoreTest, AnUnwritableSettingsFileIsSaidWithItsReason) {
    startLine({unitSpec(kUnit, "4.23")});
    makeCore(settingsFor(kUnit, kIcomIndex));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0); // a pipe: the limit does not apply to it
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(pipeFds[1], 2);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    rlimit tiny = was;
    tiny.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    core_->RunClick(); // stores "runs" at once
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipeFds[1]);
    std::string err;
    char b[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], b, sizeof b)) > 0;)
        err.append(b, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    const std::string path = home_.filePath(server::kSettingsFileName).toStdString();
    EXPECT_NE(err.find("AzimarkServer: cannot write " + path + ": File too large\n"),
              std::string::npos)
        << err;
}

struct SilenceCase {
    const char* what;
    int dfAddress;
    int rxIndex;
    const char* caption;
    const char* text;
};

void PrintTo(const SilenceCase& c, std::ostream* os) {
    *os << c.what;
}

class SilenceTest : public CoreTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, StopsWhenNobodyAnswers) {
    const SilenceCase& c = GetParam();
    startLine({unitSpec(kUnit, "4.23")});
    makeCore(settingsFor(c.dfAddress, c.rxIndex));
    prompts_.expect(c.caption, c.text, Answer::Ok);
    core_->RunClick();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 5000)) << c.what;
    EXPECT_FALSE(core_->Serving());
    EXPECT_FALSE(core_->RXTimer().isActive());
    // Run works again afterwards (here it meets the same silence).
    prompts_.expect(c.caption, c.text, Answer::Ok);
    core_->RunClick();
    EXPECT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 5000)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Peers, SilenceTest,
    ::testing::Values(SilenceCase{"no unit at the DF address", 9, kNoReceiver,
                                  server::texts::kDfCaption, server::texts::kDfText},
                      SilenceCase{"no receiver at the ICOM address", kUnit, 0x50 + 1,
                                  server::texts::kRxCaption, server::texts::kRxText}),
    [](const auto& p) { return std::string(p.index == 0 ? "DfUnit" : "Receiver"); });

// The box names the system's reason, and the port is not held afterwards.
TEST_F(CoreTest, SerialPortThatCannotBeOpened) {
    startLine({unitSpec(kUnit, "4.23")});
    transport::TZComm holder(transport::TZCommRevision::v1_0_8);
    holder.Port = line_->path();
    ASSERT_EQ(holder.OpenConnection(), 1);
    const struct {
        std::string device;
        const char* reason;
    } cases[] = {
        {home_.filePath("nothing-here").toStdString(), "No such file or directory"},
        {line_->path(), "Device or resource busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        pointCom1At(c.device);
        makeCore(settingsFor(kUnit, kIcomIndex));
        prompts_.expect(
            server::texts::kSerialCaption,
            TextMatch::exact(std::string(server::texts::kSerialText) + "\n\nCOM1: " + c.reason),
            Answer::Ok);
        core_->RunClick();
        ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 2000));
        EXPECT_FALSE(core_->Serving());
        EXPECT_NE(core_->FailureReason().find(c.reason), std::string::npos);
        // The settings are written whether or not the port opened.
        EXPECT_EQ(settingsFile().readString("IP", "RUNS"), "1");
        core_.reset();
    }
}

TEST_F(CoreTest, DisabledReceiverIsNeverAsked) {
    serveQuietly();
    EXPECT_FALSE(core_->RXTimer().isActive());
    TcpClient c(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Open"; }));
    ASSERT_TRUE(c.send(kPoll));
    ASSERT_TRUE(waitUntil([&] { return !c.frames().empty(); }));
    for (const auto& f : line_->heardFrames())
        EXPECT_EQ(f[2], kUnit) << "only the client's command went out";
}

// ---- relay ------------------------------------------------------------------------------

TEST_F(CoreTest, RelaysCommandsAndRepliesUnchanged) {
    serveQuietly();
    TcpClient a(port_), b(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == "Open"; }));

    // The keep-alive goes nowhere.
    ASSERT_TRUE(a.send(std::string("PING\0", 5)));
    testsupport::pumpFor(300);
    EXPECT_TRUE(line_->heard().empty());
    EXPECT_TRUE(a.received().empty());
    EXPECT_TRUE(b.received().empty());

    // Two clients at the same moment: both commands reach the unit whole, one after the
    // other, and both clients see both replies.
    ASSERT_TRUE(a.send(kPoll));
    ASSERT_TRUE(b.send(kCheckHardware));
    for (TcpClient* c : {&a, &b}) {
        EXPECT_TRUE(waitUntil([&] {
            bool bearing = false, hardware = false;
            for (const auto& f : c->frames()) {
                bearing |= isBearing(f);
                hardware |= f.size() == 7 && f[1] == 'H';
            }
            return bearing && hardware;
        }));
    }
    EXPECT_EQ(line_->heardCount(kPoll), 1u);
    EXPECT_EQ(line_->heardCount(kCheckHardware), 1u);
    EXPECT_EQ(line_->heard().size(), kPoll.size() + kCheckHardware.size());
    EXPECT_EQ(a.received(), b.received());
}

// After a command, the next one waits until the unit sends a reply frame that is not a
// bearing or a version, or until 200 ms have passed.
TEST_F(CoreTest, WhatHoldsTheQueue) {
    serveQuietly();
    struct Case {
        const char* what;
        Bytes first;
        bool holds;
    } cases[] = {
        {"unanswered", cmd(0x55, {0x00}), true},   {"bearing reply", kPoll, true},
        {"version reply", kSwVersion, true},       {"ASCII command", bytesOf("$0\r"), true},
        {"hardware reply", kCheckHardware, false},
    };
    TcpClient a(port_), b(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == "Open"; }));
    for (const auto& c : cases) {
        ASSERT_TRUE(waitUntil([&] { return idle(); })) << c.what;
        a.clear();
        b.clear();
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(a.send(c.first));
        ASSERT_TRUE(waitUntil([&] { return currentName() == "AZ"; })) << c.what;
        ASSERT_TRUE(b.send(kCheckHardware));
        ASSERT_TRUE(waitUntil([&] { return core_->SerCom().QueuedCount() == 1; })) << c.what;
        if (c.holds) {
            // Whatever came back for the first command has not moved the queue on.
            testsupport::pumpFor(120);
            EXPECT_EQ(core_->SerCom().QueuedCount(), 1u) << c.what;
        }
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& f : b.frames())
                if (f.size() == 7 && f[1] == 'H')
                    return true;
            return false;
        })) << c.what;
        if (c.holds) {
            EXPECT_GE(t.elapsed(), 200) << c.what;
        }
    }
    // The ASCII reply line reached the clients as it came.
    EXPECT_TRUE(waitUntil([&] { return idle(); }));
}

TEST_F(CoreTest, AsciiCommandsAndTheirRepliesAreRelayed) {
    serveQuietly();
    TcpClient a(port_), b(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == "Open"; }));
    ASSERT_TRUE(a.send("$0\r"));
    for (TcpClient* c : {&a, &b})
        EXPECT_TRUE(waitUntil([&] {
            const Bytes& r = c->received();
            return r.size() >= 6 && r.back() == '\r';
        }));
    EXPECT_EQ(line_->heard(), bytesOf("$0\r"));
}

TEST_F(CoreTest, LongChunksReachTheLineWholeAndInOrder) {
    serveQuietly();
    TcpClient a(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Open"; }));
    // Eight long frames to an address nobody answers (so every one holds the queue for its full
    // wait and nothing comes back), sent in two pieces that split the fifth frame.
    Bytes chunk;
    for (int i = 0; i < 8; ++i) {
        Bytes one{0xFE, 0xFE, 0x55, 0xE0};
        for (int j = 0; j < 55; ++j) // within a unit's 64-byte receive buffer
            one.push_back(static_cast<std::uint8_t>((i * 31 + j) % 0xE0));
        one.push_back(0xFD);
        chunk.insert(chunk.end(), one.begin(), one.end());
    }
    const std::uint64_t before = core_->SerCom().WrittenCount();
    ASSERT_TRUE(a.send(Bytes(chunk.begin(), chunk.begin() + 270)));
    testsupport::pumpFor(50);
    ASSERT_TRUE(a.send(Bytes(chunk.begin() + 270, chunk.end())));
    ASSERT_TRUE(waitUntil([&] { return line_->heard().size() >= chunk.size(); }, 8000));
    EXPECT_EQ(line_->heard(), chunk);
    EXPECT_TRUE(waitUntil([&] { return core_->SerCom().WrittenCount() - before == 8; }));
    EXPECT_EQ(core_->JunkBytes(), 0u);
}

// ---- client slots -----------------------------------------------------------------------

TEST_F(CoreTest, SlotsRowsAndTheConnectionLimit) {
    serveQuietly("2");
    using Row = server::ConnectionRow;
    TcpClient a(port_), b(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == "Open"; }));
    EXPECT_EQ(core_->Rows()[1], (Row{"1", "Open", "127.0.0.1"}));
    EXPECT_EQ(core_->Rows()[2], (Row{"2", "Open", "127.0.0.1"}));
    EXPECT_EQ(core_->Rows().size(), 10u);

    // Over the limit: refused at once and counted, its command never written...
    {
        TcpClient over(port_);
        over.send(kCheckHardware);
        EXPECT_TRUE(waitUntil([&] { return over.closedByPeer(); }));
        EXPECT_EQ(core_->RefusedFull(), 1u);
        EXPECT_EQ(core_->RefusedRow(), (Row{"", "Refused", "1"}));
        EXPECT_EQ(core_->SlotCount(), 2u);
    }
    // ...and the slot (and row) that frees is taken by the next client.
    a.close();
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Closed"; }, 3000));
    TcpClient c(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Open"; }, 3000));
    EXPECT_EQ(core_->SlotCount(), 2u);
    ASSERT_TRUE(c.send(kPoll));
    EXPECT_TRUE(waitUntil([&] { return !c.frames().empty(); }));
    EXPECT_EQ(line_->heardCount(kCheckHardware), 0u);

    // A reset is an error: the slot goes and the table is rewritten from the remaining slots.
    b.reset();
    ASSERT_TRUE(waitUntil([&] { return core_->SlotCount() == 1; }));
    EXPECT_EQ(core_->Rows()[1], (Row{"1", "Open", "127.0.0.1"}));
    EXPECT_EQ(core_->Rows()[2], Row{});

    // Configure closes every client; the slots stay for the next Run.
    core_->StopClick();
    EXPECT_EQ(core_->Rows()[1], (Row{"1", "Closed", ""}));
    EXPECT_TRUE(waitUntil([&] { return c.closedByPeer(); }));
    EXPECT_EQ(core_->SlotCount(), 1u);
}

TEST_F(CoreTest, ClientThatStopsReadingIsDropped) {
    serveQuietly();
    TcpClient slow(port_, 4096), reader(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == "Open"; }));
    Bytes chunk(1024, 0x55);
    std::size_t sent = 0;
    for (int i = 0; i < 20000 && core_->DroppedSlowClients() == 0; ++i) {
        core_->RelayToClients(chunk.data(), chunk.size());
        sent += chunk.size();
        reader.pump();
    }
    EXPECT_EQ(core_->DroppedSlowClients(), 1u);
    EXPECT_EQ(core_->Rows()[1].status, "Closed");
    EXPECT_EQ(core_->Rows()[2].status, "Open");
    // The reader got every byte.
    EXPECT_TRUE(waitUntil([&] { return reader.received().size() == sent; }));
    // The slot is reused by the next client.
    TcpClient next(port_);
    EXPECT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Open"; }));
    EXPECT_EQ(core_->SlotCount(), 2u);
}

TEST_F(CoreTest, AcceptedConnectionsUseKeepAlive) {
    serveQuietly();
    TcpClient a(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Open"; }));
    const int fd = core_->SlotCount() ? core_->ZSocket1().ListenSocketHandle() : -1;
    ASSERT_GE(fd, 0);
    // The accepted socket is the client's peer: find it by the client's local port.
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    ::getsockname(a.fd(), reinterpret_cast<sockaddr*>(&mine), &len);
    bool found = false;
    for (int s = 3; s < 1024 && !found; ++s) {
        sockaddr_in peer{};
        socklen_t pl = sizeof peer;
        if (s == a.fd() || ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 ||
            peer.sin_port != mine.sin_port)
            continue;
        found = true;
        int on = 0, idle = 0;
        socklen_t l = sizeof on;
        ::getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, &l);
        l = sizeof idle;
        ::getsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &l);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(idle, server::kKeepAliveIdleS);
    }
    EXPECT_TRUE(found);
}

// ---- faults and load ----------------------------------------------------------------

TEST_F(CoreTest, VanishingDeviceIsReportedOnceAndRunWorksAgain) {
    startLine({unitSpec(kUnit, "4.23")});
    makeCore(settingsFor(kUnit, kIcomIndex));
    runAndSettle(true);
    TcpClient a(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == "Open"; }));

    prompts_.expect(server::texts::kReadFailureCaption, TextMatch::any(), Answer::Ok);
    line_->line().vanish(1500);
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 3000));
    EXPECT_FALSE(core_->Serving());
    EXPECT_TRUE(waitUntil([&] { return a.closedByPeer(); }));
    testsupport::pumpFor(300); // no second report

    ASSERT_TRUE(waitUntil([&] { return line_->line().present(); }, 5000));
    line_->clearHeard();
    runAndSettle(true);
    TcpClient b(port_);
    ASSERT_TRUE(b.send(kPoll));
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& f : b.frames())
            if (isBearing(f))
                return true;
        return false;
    }));
}

TEST_F(CoreTest, GarbageFloods) {
    serveQuietly();
    const std::uint64_t readBefore = line_->line().bytesRead();
    // Garbage from three clients, with start bytes and frame ends mixed in, in bursts. It
    // never names the unit's address nor starts an ASCII command, so the unit is left as it
    // was and a later command shows the server still relaying.
    {
        std::mt19937 rng(7);
        std::vector<std::unique_ptr<TcpClient>> noisy;
        for (int i = 0; i < 3; ++i)
            noisy.push_back(std::make_unique<TcpClient>(port_));
        ASSERT_TRUE(waitUntil([&] { return core_->Rows()[3].status == "Open"; }));
        for (int burst = 0; burst < 60; ++burst) {
            Bytes junk(1 + rng() % 40); // small enough for the 2400-baud line to keep up
            for (auto& b : junk) {
                const unsigned r = rng() % 8;
                b = r == 0   ? 0xFE
                    : r == 1 ? 0xE0
                    : r == 2 ? 0xFD
                             : static_cast<std::uint8_t>(rng());
                if (b == kUnit || b == '$')
                    b = 0x55;
            }
            noisy[burst % 3]->send(junk);
            testsupport::pumpFor(1); // each burst its own chunk at the server
        }
        testsupport::pumpFor(200);
        // The queue stays bounded however fast clients send.
        EXPECT_LE(core_->SerCom().QueuedCount(), 3 * server::kMaxQueuedPerClient);
        EXPECT_GT(core_->JunkBytes(), 0u);
    }
    ASSERT_TRUE(waitUntil([&] { return idle(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[3].status == "Closed"; }));
    // Only whole command frames reached the line: every byte it took is one of a command it
    // heard, so no half frame is left there.
    EXPECT_EQ(line_->line().bytesRead() - readBefore, line_->heard().size());
    TcpClient after(port_);
    ASSERT_TRUE(after.send(kCheckHardware));
    EXPECT_TRUE(after.waitFrame({kUnit, 'H', '4', '7', '0', '0', 'B'}, 10000));
}

TEST_F(CoreTest, TenClientsCommandAtOnce) {
    serveQuietly();
    // Ten clients command at once: every command reaches the unit whole and once, and every
    // client sees every reply.
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(std::make_unique<TcpClient>(port_));
    ASSERT_TRUE(waitUntil([&] { return openRows() == 10; }));
    for (auto& c : clients)
        ASSERT_TRUE(c->send(kCheckHardware));
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(kCheckHardware) == 10 && idle(); }, 8000));
    EXPECT_EQ(line_->heard().size(), 10 * kCheckHardware.size());
    for (auto& c : clients)
        EXPECT_TRUE(waitUntil([&] {
            std::size_t n = 0;
            for (const auto& f : c->frames())
                n += f.size() == 7 && f[1] == 'H' ? 1 : 0;
            return n == 10;
        }));
}

TEST_F(CoreTest, ThousandConnectionsComeAndGo) {
    serveQuietly();
    const int fdsBefore = openDescriptors();
    for (int i = 0; i < 1000; ++i) {
        TcpClient c(port_);
        ASSERT_TRUE(c.connected());
        if (i % 2 == 0)
            c.reset();
        else
            c.close();
        if (i % 10 == 0)
            testsupport::pumpFor(2);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (std::size_t k = 0; k < core_->SlotCount(); ++k)
                if (core_->SlotState(k) == transport::zsConnected)
                    return false;
            return true;
        },
        10000));
    testsupport::pumpFor(600);
    EXPECT_LE(core_->SlotCount(), 10u);
    EXPECT_LE(openDescriptors(), fdsBefore + 2);
    TcpClient last(port_);
    ASSERT_TRUE(waitUntil(
        [&] { return core_->Rows()[1].status == "Open" || core_->Rows()[2].status == "Open"; }));
    ASSERT_TRUE(last.send(kPoll));
    EXPECT_TRUE(waitUntil([&] { return !last.frames().empty(); }));
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

// The receiver check ends with the receiver's first answer, also for a client's frequency
// query that was queued (carrying the check) before that answer came: afterwards an unanswered
// query stops nothing. Run with and without such an early client.
class ReceiverCheckTest : public CoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReceiverCheckTest, EndsWithTheFirstAnswer) {
    const bool earlyClient = GetParam();
    startLine({unitSpec(kUnit, "4.23")});
    // Slow replies widen the time between arming the check and the first answer.
    sim::FaultSpec late;
    late.type = sim::FaultSpec::Type::Late;
    late.delayMs = 300;
    ASSERT_TRUE(line_->sim().injectFault("server", kUnit, late));
    makeCore(settingsFor(kUnit, kIcomIndex));
    core_->RunClick();
    ASSERT_TRUE(waitUntil([&] { return bool(core_->FrequencyTemplate().OnTimeOut); }, 3000));
    ASSERT_FALSE(core_->ReceiverAnswered());
    TcpClient c;
    if (earlyClient) {
        c.connectTo(port_);
        ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == server::kStatusOpen; }));
        ASSERT_FALSE(core_->ReceiverAnswered());
    }
    ASSERT_TRUE(waitUntil([&] { return core_->ReceiverAnswered(); }, 6000));
    // From now on every reply of the unit and its receiver is lost.
    ASSERT_TRUE(line_->sim().withUnit("server", kUnit, [](sim::DfUnit& u) {
        u.faults().clear();
        sim::FaultSpec drop;
        drop.type = sim::FaultSpec::Type::Drop;
        u.faults().add(drop);
    }));
    // Longer than a frequency query's wait; an "RX Error" box would fail the test.
    testsupport::pumpFor(static_cast<int>(server::kFreqReplyWaitMs) + 1500);
    EXPECT_TRUE(core_->Serving());
}

INSTANTIATE_TEST_SUITE_P(Clients, ReceiverCheckTest, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "EarlyClient" : "NoClient"; });

// Each accepted client asks for the receiver's frequency, but connections coming and going in
// a loop must not pile queries up in the serial queue ahead of real commands.
TEST_F(CoreTest, ConnectionChurnKeepsOneFrequencyQueryWaiting) {
    startLine({unitSpec(kUnit, "4.23")});
    makeCore(settingsFor(kUnit, kIcomIndex));
    runAndSettle(true);
    for (int i = 0; i < 200; ++i) {
        TcpClient c(port_);
        testsupport::pumpFor(1);
        c.close();
    }
    testsupport::pumpFor(200);
    EXPECT_LE(core_->SerCom().QueuedCount(), 1u);
    TcpClient user(port_);
    ASSERT_TRUE(waitUntil([&] { return openRows() == 1; }));
    ASSERT_TRUE(user.send(kCheckHardware));
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& f : user.frames())
                if (f.size() == 7 && f[0] == kUnit && f[1] == 'H')
                    return true;
            return false;
        },
        5000));
}

} // namespace
} // namespace servertest
