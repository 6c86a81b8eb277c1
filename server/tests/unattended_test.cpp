// The site server left to itself: failures visible as lines and retried with RUNS set, the
// listener that cannot be made, refused clients, per-client framing and fairness between
// clients. Against the simulator (with its fault injection) and real TCP clients.
#include "serverfixture.h"

#include "server/servercore.h"

#include <QElapsedTimer>
#include <algorithm>

namespace servertest {
namespace {

using server::TServerCore;
using testsupport::TextMatch;
using testsupport::waitUntil;
using Answer = platform::Answer;

const Bytes kHardwareReply = {kUnit, 'H', '4', '7', '0', '0', 'B'};
const Bytes kNobody = cmd(0x55, {0x00}); // nobody answers: holds the queue its full 200 ms

// A listening socket that holds a TCP port.
class PortHolder {
public:
    explicit PortHolder(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
    }
    ~PortHolder() { release(); }
    bool ok() const { return ok_; }
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class UnattendedTest : public HomeFixture {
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
        core_->SetRetryDelays(150, 600);
        core_->FormCreate();
    }
    bool idle() {
        bool none = false;
        core_->SerCom().WithCurrent([&](server::TSerialCommand* c) { none = c == nullptr; });
        return none && core_->SerCom().QueuedCount() == 0;
    }
    // Serving one unit without a receiver, its automatic output off, the line's record empty.
    void serveQuietly(server::ServerSettings s) {
        startLine({unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
        makeCore(s);
        core_->RunClick();
        ASSERT_TRUE(waitUntil([&] { return core_->Confirmed() && idle(); }, 6000));
        TcpClient c(port_);
        ASSERT_TRUE(c.send(kAutoOff));
        ASSERT_TRUE(waitUntil([&] { return !c.frames().empty() && idle(); }));
        c.close();
        ASSERT_TRUE(waitUntil([&] { return core_->SlotState(0) == transport::zsIdle; }));
        line_->clearHeard();
    }
    void serveQuietly() { serveQuietly(settingsFor(kUnit, kNoReceiver)); }
    // The line can be opened by someone else: the server does not hold it.
    bool lineIsFree() {
        transport::TZComm probe(transport::TZCommRevision::v1_0_8);
        probe.Port = line_->path();
        const bool free = probe.OpenConnection() == 1;
        probe.CloseConnection();
        return free;
    }
    std::unique_ptr<SimLine> line_;
    std::unique_ptr<TServerCore> core_;
};

// ---- recovery ---------------------------------------------------------------------------

TEST_F(UnattendedTest, DeviceVanishesAndServingResumesWithoutARestart) {
    startLine({unitSpec(kUnit, "4.23")});
    makeCore(settingsFor(kUnit, kIcomIndex));
    core_->RunClick(); // writes RUNS
    ASSERT_TRUE(waitUntil([&] { return core_->Confirmed(); }, 6000));
    TcpClient before(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[1].status == server::kStatusOpen; }));

    // Lost once: one box, serving stops and clients are closed; the retries that meet the
    // missing device show nothing more.
    prompts_.expect(server::texts::kReadFailureCaption, TextMatch::any(), Answer::Ok);
    line_->line().vanish(900);
    ASSERT_TRUE(waitUntil([&] { return !core_->Serving(); }, 3000));
    EXPECT_TRUE(core_->Retrying());
    EXPECT_TRUE(core_->ConfigureEnabled());
    EXPECT_FALSE(core_->RunEnabled());
    EXPECT_NE(core_->FailureReason().find("failed"), std::string::npos);
    EXPECT_TRUE(waitUntil([&] { return before.closedByPeer(); }));

    // Back: serving again by itself, and a client can connect and command.
    ASSERT_TRUE(waitUntil([&] { return core_->Confirmed(); }, 8000));
    EXPECT_EQ(prompts_.pending(), 0u);
    EXPECT_TRUE(core_->FailureReason().empty());
    TcpClient after(port_);
    ASSERT_TRUE(after.send(kCheckHardware));
    EXPECT_TRUE(after.waitFrame(kHardwareReply, 5000));

    // "Configure" ends serving for good: no retry behind the user's back.
    core_->StopClick();
    EXPECT_FALSE(core_->ConfigureEnabled());
    testsupport::pumpFor(800);
    EXPECT_FALSE(core_->Serving());
}

TEST_F(UnattendedTest, SilentUnitAtStartIsRetriedUntilItAnswers) {
    startLine({unitSpec(kUnit, "4.23")});
    ASSERT_TRUE(line_->sim().withUnit("server", kUnit, [](sim::DfUnit& u) {
        sim::FaultSpec drop;
        drop.type = sim::FaultSpec::Type::Drop;
        u.faults().add(drop);
    }));
    auto s = settingsFor(kUnit, kIcomIndex);
    s.runs = "1";
    makeCore(s);
    // The automatic start meets the silence: one box for it, none for the retries.
    prompts_.expect(server::texts::kDfCaption, server::texts::kDfText, Answer::Ok);
    core_->FormActivate();
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(kCalOn) >= 3; }, 8000));
    EXPECT_FALSE(core_->Confirmed());
    EXPECT_NE(core_->FailureReason().find("not responding"), std::string::npos);
    EXPECT_EQ(prompts_.seen().size(), 1u);
    // Between attempts the line is let go.
    ASSERT_TRUE(waitUntil([&] { return !core_->Serving() && lineIsFree(); }, 3000));

    ASSERT_TRUE(line_->sim().withUnit("server", kUnit, [](sim::DfUnit& u) { u.faults().clear(); }));
    ASSERT_TRUE(waitUntil([&] { return core_->Confirmed() && core_->ReceiverAnswered(); }, 8000));
    EXPECT_EQ(prompts_.seen().size(), 1u);
}

// A listening socket that cannot be made lets the serial line go, says why, and is retried.
TEST_F(UnattendedTest, BusyTcpPortReleasesTheLineAndIsRetried) {
    startLine({unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
    auto holder = std::make_unique<PortHolder>(port_);
    ASSERT_TRUE(holder->ok());
    makeCore(settingsFor(kUnit, kNoReceiver));
    prompts_.expect(server::texts::kListenCaption,
                    TextMatch::contains("TCP port " + std::to_string(port_)), Answer::Ok);
    core_->RunClick();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 2000));
    EXPECT_FALSE(core_->Serving());
    EXPECT_NE(core_->FailureReason().find("Address already in use"), std::string::npos)
        << core_->FailureReason();
    EXPECT_TRUE(lineIsFree());
    EXPECT_TRUE(line_->heard().empty()) << "the start-up never reached the unit";

    holder->release();
    ASSERT_TRUE(waitUntil([&] { return core_->Confirmed(); }, 6000));
    TcpClient c(port_);
    ASSERT_TRUE(c.send(kCheckHardware));
    EXPECT_TRUE(c.waitFrame(kHardwareReply));
    EXPECT_EQ(prompts_.seen().size(), 1u);
}

// Settings that cannot make a listener never touch the line nor reach the system.
TEST_F(UnattendedTest, ListenerSettingsThatCannotWork) {
    startLine({unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
    const struct {
        const char* port;
        const char* listen;
        const char* allow;
        const char* reason;
    } cases[] = {
        {"abc", "", "", "not a number from 1 to 65535"},
        {"70000", "", "", "not a number from 1 to 65535"},
        {"0", "", "", "not a number from 1 to 65535"},
        {nullptr, "10.0.0", "", "[IP] LISTEN"},
        {nullptr, "", "127.0.0.1, nonsense", "\"nonsense\" ([IP] ALLOW)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto s = settingsFor(kUnit, kNoReceiver);
        if (c.port)
            s.ipPort = c.port;
        makeCore(s);
        core_->Fields().listen = c.listen;
        core_->Fields().allow = c.allow;
        prompts_.expect(server::texts::kListenCaption, TextMatch::contains(c.reason), Answer::Ok);
        core_->RunClick();
        ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 2000));
        EXPECT_FALSE(core_->Serving());
        EXPECT_NE(core_->FailureReason().find(c.reason), std::string::npos);
        EXPECT_EQ(core_->ZSocket1().State(), transport::zsIdle);
        core_.reset();
    }
    EXPECT_TRUE(line_->heard().empty());
}

// ---- clients ------------------------------------------------------------------------------

// [IP] LISTEN as an IPv6 address or a host name: the listener is there, and the clients that
// reach it are served; "::" takes IPv4 clients too, by their dotted address.
TEST_F(UnattendedTest, ListensOnIpv6AddressesAndHostNames) {
    startLine({unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
    const struct {
        const char* listen;
        std::vector<int> reaches; // families of loopback clients that are served
        const char* localIp;      // shown in "Local IP Addr"; empty: this computer's own
        const char* clientShown;  // the first client's address in the table
    } cases[] = {
        {"::1", {AF_INET6}, "::1", "::1"},
        {"::", {AF_INET, AF_INET6}, "", "127.0.0.1"},
        {"localhost", {AF_INET}, "127.0.0.1", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listen);
        auto s = settingsFor(kUnit, kNoReceiver);
        makeCore(s);
        core_->Fields().listen = c.listen;
        core_->RunClick();
        ASSERT_TRUE(waitUntil([&] { return core_->Confirmed() && idle(); }, 6000))
            << core_->FailureReason();
        if (*c.localIp)
            EXPECT_EQ(core_->LocalIP(), c.localIp);
        else
            EXPECT_NE(core_->LocalIP(), c.listen);
        for (int family : c.reaches) {
            TcpClient client;
            ASSERT_TRUE(client.connectTo(port_, 0, family)) << family;
            ASSERT_TRUE(client.send(kCheckHardware));
            EXPECT_TRUE(client.waitFrame(kHardwareReply)) << family;
            if (family == c.reaches.front()) {
                const auto& rows = core_->Rows();
                EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                                        [&](const auto& r) { return r.address == c.clientShown; }));
            }
        }
        core_.reset();
    }
}

TEST_F(UnattendedTest, AllowListAndListeningAddress) {
    auto s = settingsFor(kUnit, kNoReceiver);
    writeSettings(s);
    // The new keys come from the file (they are never written back).
    {
        platform::IniFile ini(home_.filePath(server::kSettingsFileName).toStdString());
        ini.writeString("IP", "ALLOW", "10.9.8.7, 192.168.0.0/16");
        ini.writeString("IP", "LISTEN", "127.0.0.1");
        ASSERT_TRUE(ini.save());
    }
    startLine({unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
    core_ = std::make_unique<TServerCore>();
    core_->FormCreate();
    EXPECT_EQ(core_->Fields().allow, "10.9.8.7, 192.168.0.0/16");
    core_->RunClick();
    ASSERT_TRUE(waitUntil([&] { return core_->Confirmed() && idle(); }, 6000));
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(core_->ZSocket1().ListenSocketHandle(), reinterpret_cast<sockaddr*>(&a),
                            &len),
              0);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // The address clients must use is the listening one.
    EXPECT_EQ(core_->LocalIP(), "127.0.0.1");

    // Loopback is not on the list: closed at once, counted, nothing reaches the line.
    line_->clearHeard();
    {
        TcpClient c(port_);
        c.send(kCheckHardware);
        EXPECT_TRUE(waitUntil([&] { return c.closedByPeer(); }));
    }
    EXPECT_EQ(core_->RefusedNotAllowed(), 1u);
    EXPECT_EQ(core_->SlotCount(), 0u);
    EXPECT_EQ(core_->RefusedRow().address, "1");
    testsupport::pumpFor(300);
    EXPECT_TRUE(line_->heard().empty());
    EXPECT_EQ(settingsFile().readString("IP", "ALLOW"), "10.9.8.7, 192.168.0.0/16");

    // Once it is on the list, it is served.
    core_->StopClick();
    core_->Fields().allow = "127.0.0.0/8";
    core_->RunClick();
    ASSERT_TRUE(waitUntil([&] { return core_->Confirmed() && idle(); }, 6000));
    TcpClient c(port_);
    ASSERT_TRUE(c.send(kCheckHardware));
    EXPECT_TRUE(c.waitFrame(kHardwareReply));
}

// One client's half frame never merges with another client's command: the other's reply
// arrives, and the half frame, finished too late, never reaches the line.
TEST_F(UnattendedTest, HalfFrameBesideAWholeFrame) {
    serveQuietly();
    TcpClient half(port_), whole(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == server::kStatusOpen; }));
    ASSERT_TRUE(half.send(Bytes{0xFE, 0xFE, kUnit, 0xE0, 0x03}));
    testsupport::pumpFor(20);
    ASSERT_TRUE(whole.send(kCheckHardware));
    EXPECT_TRUE(whole.waitFrame(kHardwareReply));
    ASSERT_TRUE(waitUntil([&] { return core_->ExpiredFrames() == 1; },
                          server::ClientFramer::kPartialLimitMs + 1000));
    ASSERT_TRUE(half.send(Bytes{0xD6, 0xFD})); // the rest, too late: junk
    testsupport::pumpFor(300);
    EXPECT_EQ(line_->heardFrames(), std::vector<Bytes>{kCheckHardware});
    EXPECT_EQ(core_->JunkBytes(), 7u);
    // The half frame's client is still served.
    ASSERT_TRUE(half.send(kCheckHardware));
    EXPECT_TRUE(waitUntil([&] { return line_->heardCount(kCheckHardware) == 2; }));
}

// A client flooding commands beside one that polls: the poller's command waits for one of
// the flooder's at most (beside the one being written), not for the flooder's whole share.
TEST_F(UnattendedTest, FloodingClientDelaysAPollerByOneTurnAtMost) {
    serveQuietly();
    TcpClient flood(port_), poller(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == server::kStatusOpen; }));
    auto countBefore = [&](std::size_t end) {
        std::size_t n = 0;
        const auto frames = line_->heardFrames();
        for (std::size_t i = 0; i < std::min(end, frames.size()); ++i)
            n += frames[i] == kNobody ? 1 : 0;
        return n;
    };
    for (int round = 0; round < 3; ++round) {
        // Keep the flooder's share of the queue full.
        for (int i = 0; i < 12; ++i)
            flood.send(kNobody), testsupport::pumpFor(1);
        ASSERT_TRUE(waitUntil([&] { return core_->SerCom().QueuedCount() >= 5; }));
        const std::size_t floodHeard = countBefore(SIZE_MAX);
        poller.clear();
        ASSERT_TRUE(poller.send(kCheckHardware));
        ASSERT_TRUE(poller.waitFrame(kHardwareReply, 3000));
        const auto frames = line_->heardFrames();
        std::size_t at = 0;
        for (std::size_t i = 0, seen = 0; i < frames.size(); ++i)
            if (frames[i] == kCheckHardware && ++seen == static_cast<std::size_t>(round) + 1)
                at = i;
        // The one being written when the poll came, the flooder's turn, and one more for a
        // command already on its way to the line when the poller's was counted.
        EXPECT_LE(countBefore(at) - floodHeard, 3u) << "round " << round;
        ASSERT_TRUE(waitUntil([&] { return idle(); }, 5000));
    }
    EXPECT_GT(core_->DiscardedChunks(), 0u) << "the flooder's excess was dropped";
}

} // namespace
} // namespace servertest
