// The rig-control port against hamlib's own client: Debian's rigctl (rig model 2, NET rigctl)
// talks to the server core, which tunes the simulated receiver behind the simulated DF unit
// on a pseudo-terminal, while a console-like client polls the same unit over the main port.
#include "serverfixture.h"

#include "server/rigctl.h"
#include "server/servercore.h"

#include <QProcess>
#include <QStandardPaths>

namespace servertest {
namespace {

using server::TServerCore;
using testsupport::waitUntil;

constexpr int kAorIndex = 1;
const Bytes kAutoOn = cmd(kUnit, {0x03, 0xD4});
const Bytes kPoll = cmd(kUnit, {0x00});

struct ClientRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class RigCtlTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        rigctl_ = QStandardPaths::findExecutable("rigctl");
        if (rigctl_.isEmpty())
            GTEST_FAIL() << "rigctl (Debian's libhamlib-utils) is not installed";
        rigPort_ = freePort();
        while (rigPort_ == port_)
            rigPort_ = freePort();
    }
    void TearDown() override {
        core_.reset();
        line_.reset();
        HomeFixture::TearDown();
    }
    // Serves unit 6 with `rx` behind it, the rig-control port on, read-only when asked.
    void serve(sim::ReceiverSpec::Kind rx, int rxIndex, const char* readOnly = "0") {
        serveWith(
            rx, rxIndex,
            {{"PORT", std::to_string(rigPort_)}, {"LISTEN", "127.0.0.1"}, {"READONLY", readOnly}});
        ASSERT_TRUE(core_->RigCtl().Listening());
    }
    // Serves with these [RIGCTL] keys.
    void serveWith(sim::ReceiverSpec::Kind rx, int rxIndex,
                   const std::vector<std::pair<std::string, std::string>>& rigKeys) {
        line_ = std::make_unique<SimLine>(std::vector{unitSpec(kUnit, "4.23", rx)});
        ASSERT_TRUE(line_->ok());
        pointCom1At(line_->path());
        writeSettings(settingsFor(kUnit, rxIndex));
        {
            platform::IniFile ini = settingsFile();
            for (const char* key : {"PORT", "LISTEN", "ALLOW"})
                ini.writeString("RIGCTL", key, "");
            ini.writeString("RIGCTL", "READONLY", "0");
            for (const auto& [key, value] : rigKeys)
                ini.writeString("RIGCTL", key, value);
            ASSERT_TRUE(ini.save());
        }
        core_ = std::make_unique<TServerCore>();
        core_->FormCreate();
        core_->RunClick();
        ASSERT_TRUE(core_->Serving());
        ASSERT_TRUE(waitUntil(
            [&] { return line_->heardCount(kAutoOn) == 1 && core_->ReceiverAnswered(); }, 8000));
    }
    // Runs rigctl against the port with these commands, the server running meanwhile.
    ClientRun rigctl(const QStringList& commands) {
        QProcess p;
        // A request that is never answered fails within seconds, not after the client's
        // own retries.
        QStringList args{
            "-m", "2", "-r", QString("127.0.0.1:%1").arg(rigPort_), "-C", "timeout=5000,retry=0"};
        if (qEnvironmentVariableIsSet("RIGDEBUG"))
            args << "-vvvvv";
        p.start(rigctl_, args + commands);
        ClientRun r;
        if (!p.waitForStarted(5000))
            return r;
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        if (qEnvironmentVariableIsSet("RIGDEBUG"))
            std::fprintf(stderr, "%s\n%s\n", r.out.c_str(), r.err.c_str());
        return r;
    }
    std::size_t heardPayloads(std::uint8_t to, const Bytes& payload) {
        Bytes frame{0xFE, 0xFE, to, 0xE0};
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(0xFD);
        return line_->heardCount(frame);
    }

    QString rigctl_;
    int rigPort_ = 0;
    std::unique_ptr<SimLine> line_;
    std::unique_ptr<TServerCore> core_;
};

TEST_F(RigCtlTest, HamlibClientReadsAndSetsTheIcomReceiver) {
    serve(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex);
    // The handshake (\chk_vfo, \dump_state) comes first in every run; a wrong dump_state fails
    // the open and every command after it.
    // The signal strength where the simulated transmitter is heard.
    ClientRun r = rigctl({"l", "RAWSTR", "l", "STRENGTH"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::istringstream levels(r.out);
    int raw = -1, strength = 0;
    levels >> raw >> strength;
    EXPECT_GT(raw, 0) << r.out;
    EXPECT_EQ(strength, server::rigctl::StrengthDb(raw)) << r.out;
    EXPECT_EQ(heardPayloads(0x4A, {0x15, 0x02}), 2U);

    r = rigctl({"F", "145250000", "M", "USB", "2200"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(heardPayloads(0x4A, {0x05, 0x00, 0x00, 0x25, 0x45, 0x01}), 1U);
    EXPECT_EQ(heardPayloads(0x4A, {0x06, 0x01, 0x01}), 1U);

    // A new client reads what the receiver says (no value cached by the client).
    r = rigctl({"f", "m"});
    EXPECT_EQ(r.out, "145250000\nUSB\n2200\n") << r.err;

    // A passband chooses the receiver's nearest filter; wide FM is its own mode.
    r = rigctl({"M", "AM", "10000", "M", "WFM", "0", "M", "FM", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(heardPayloads(0x4A, {0x06, 0x02, 0x03}), 1U);
    EXPECT_EQ(heardPayloads(0x4A, {0x06, 0x06, 0x01}), 1U);
    EXPECT_EQ(heardPayloads(0x4A, {0x06, 0x05, 0x01}), 1U);
    r = rigctl({"m"});
    EXPECT_EQ(r.out, "FM\n12000\n");

    // What the receiver has no command for is not implemented, and says so.
    r = rigctl({"M", "RTTY", "0"});
    EXPECT_NE(r.out + r.err, "");
    EXPECT_NE((r.out + r.err).find("Feature not implemented"), std::string::npos) << r.out << r.err;
}

// Off unless asked for; settings it cannot use leave the site served without it; it closes
// when serving stops.
TEST_F(RigCtlTest, PortIsOffByDefaultAndNeverCostsTheSiteItsService) {
    serveWith(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex, {});
    EXPECT_FALSE(core_->RigCtl().Listening());
    core_->StopClick();

    for (const auto& keys : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"PORT", std::to_string(rigPort_)}, {"ALLOW", "10.0.0.300"}},
             {{"PORT", std::to_string(rigPort_)}, {"LISTEN", "somewhere"}},
             {{"PORT", "0"}},
             {{"PORT", std::to_string(port_)}}, // the main port's
         }) {
        SCOPED_TRACE(keys[0].second + (keys.size() > 1 ? " " + keys[1].second : ""));
        core_.reset();
        line_.reset();
        serveWith(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex, keys);
        EXPECT_TRUE(core_->Serving());
        EXPECT_FALSE(core_->RigCtl().Listening());
        TcpClient console(port_);
        ASSERT_TRUE(console.send(kPoll));
        EXPECT_TRUE(waitUntil([&] { return !console.frames().empty(); }, 3000));
    }

    core_.reset();
    line_.reset();
    serve(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex);
    TcpClient c(rigPort_);
    ASSERT_TRUE(c.send(std::string("\\chk_vfo\n")));
    ASSERT_TRUE(waitUntil([&] { return c.received().size() == 2; }, 3000));
    core_->StopClick();
    EXPECT_FALSE(core_->RigCtl().Listening());
    EXPECT_TRUE(waitUntil([&] { return c.closedByPeer(); }, 3000));
}

TEST_F(RigCtlTest, ReadOnlyPortRefusesTuningButAnswersReads) {
    serve(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex, "1");
    line_->clearHeard();
    ClientRun r = rigctl({"F", "146000000"});
    EXPECT_NE((r.out + r.err).find("Command rejected by the rig"), std::string::npos)
        << r.out << r.err;
    r = rigctl({"M", "AM", "0"});
    EXPECT_NE((r.out + r.err).find("Command rejected by the rig"), std::string::npos)
        << r.out << r.err;
    for (const auto& f : line_->heardFrames())
        EXPECT_FALSE(f.size() > 4 && f[2] == 0x4A && (f[4] == 0x05 || f[4] == 0x06));
    r = rigctl({"f"});
    EXPECT_EQ(r.out, "145500000\n") << r.err;
}

TEST_F(RigCtlTest, AorReceiverTunesAndHasNoModeOrStrength) {
    serve(sim::ReceiverSpec::Kind::Ar5000, kAorIndex);
    ClientRun r = rigctl({"F", "433920000"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(heardPayloads(kUnit + 0x20, bytesOf("RF433.920000\r\nRX\r\n")), 1U);
    r = rigctl({"f"});
    EXPECT_EQ(r.out, "433920000\n") << r.err;
    r = rigctl({"m"});
    EXPECT_NE((r.out + r.err).find("Feature not implemented"), std::string::npos) << r.out << r.err;
    // The client does not even ask for a level the handshake did not offer; asked directly,
    // the port says the same as for the mode.
    TcpClient c(rigPort_);
    ASSERT_TRUE(c.send(std::string("l STRENGTH\nM FM 0\n")));
    EXPECT_TRUE(waitUntil([&] { return c.received().size() >= 16; }, 5000));
    EXPECT_EQ(std::string(c.received().begin(), c.received().end()), "RPRT -4\nRPRT -4\n");
}

// A console polls its unit over the main port while a hamlib client keeps reading and tuning
// the receiver: every poll is answered with a bearing, every hamlib request with its own
// answer, and one command is on the line at a time.
TEST_F(RigCtlTest, MainPortPollsAndHamlibRequestsShareTheLine) {
    serve(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex);
    TcpClient console(port_);
    ASSERT_TRUE(console.connected());

    // The hamlib client in this process: plain protocol lines on a socket.
    TcpClient hamlib(rigPort_);
    ASSERT_TRUE(hamlib.connected());
    auto ask = [&](const std::string& request) {
        hamlib.clear();
        EXPECT_TRUE(hamlib.send(request + "\n"));
        EXPECT_TRUE(waitUntil(
            [&] {
                const Bytes& b = hamlib.received();
                return !b.empty() && b.back() == '\n' &&
                       (request[0] != 'm' || std::count(b.begin(), b.end(), '\n') == 2);
            },
            5000))
            << request;
        const Bytes& b = hamlib.received();
        return std::string(b.begin(), b.end());
    };

    int polls = 0, bearings = 0;
    for (int i = 0; i < 12; ++i) {
        console.clear();
        ASSERT_TRUE(console.send(kPoll));
        ++polls;
        const std::uint64_t hz = 145'000'000ULL + static_cast<std::uint64_t>(i) * 12'500ULL;
        EXPECT_EQ(ask("F " + std::to_string(hz)), "RPRT 0\n");
        EXPECT_EQ(ask("f"), std::to_string(hz) + "\n");
        EXPECT_EQ(ask(i % 2 ? "M AM 0" : "M FM 0"), "RPRT 0\n");
        EXPECT_EQ(ask("m"), i % 2 ? "AM\n5500\n" : "FM\n12000\n");
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& f : console.frames())
                    if (f.size() == 3 && f[0] == kUnit)
                        return true;
                return false;
            },
            3000));
        ++bearings;
    }
    EXPECT_EQ(bearings, polls);
    EXPECT_EQ(line_->heardCount(kPoll), static_cast<std::size_t>(polls));
}

TEST_F(RigCtlTest, ExtendedResponsesAndTheHandshakeOnTheWire) {
    serve(sim::ReceiverSpec::Kind::IcR8500, kIcomIndex);
    TcpClient c(rigPort_);
    ASSERT_TRUE(c.connected());
    auto ask = [&](const std::string& request, const std::string& last) {
        c.clear();
        EXPECT_TRUE(c.send(request + "\n"));
        EXPECT_TRUE(waitUntil(
            [&] {
                const Bytes& b = c.received();
                const std::string s(b.begin(), b.end());
                return s.size() >= last.size() &&
                       s.compare(s.size() - last.size(), last.size(), last) == 0;
            },
            5000))
            << request;
        const Bytes& b = c.received();
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(ask("\\chk_vfo", "\n"), "0\n");
    const std::string state = ask("\\dump_state", "done\n");
    EXPECT_EQ(state.rfind("1\n2\n0\n", 0), 0U) << state;
    EXPECT_NE(state.find("\n0x44000000\n"), std::string::npos) << state; // RAWSTR, STRENGTH
    EXPECT_EQ(ask("+\\set_freq 145500000", "RPRT 0\n"), "set_freq: 145500000\nRPRT 0\n");
    EXPECT_EQ(ask("+f", "RPRT 0\n"), "get_freq:\nFrequency: 145500000\nRPRT 0\n");
    EXPECT_EQ(ask(";\\get_freq", "RPRT 0\n"), "get_freq:;Frequency: 145500000;RPRT 0\n");
    EXPECT_EQ(ask("|l STRENGTH", "RPRT 0\n").rfind("get_level: STRENGTH|Level Value: ", 0), 0U);
    EXPECT_EQ(ask("+l AF", "\n"), "get_level: AF\nRPRT -4\n");
    EXPECT_EQ(ask("F", "\n"), "RPRT -1\n");
    EXPECT_EQ(ask("F 12e", "\n"), "RPRT -1\n");
    EXPECT_EQ(ask("M FOO 0", "\n"), "RPRT -1\n");
    EXPECT_EQ(ask("\\get_powerstat", "\n"), "RPRT -4\n");
    EXPECT_EQ(ask("X", "\n"), "RPRT -4\n");
    // Several requests in one send are answered in order.
    EXPECT_EQ(ask("f\n\\chk_vfo\nF 145600000", "RPRT 0\n"), "145500000\n0\nRPRT 0\n");
    c.clear();
    ASSERT_TRUE(c.send(std::string("q\n")));
    EXPECT_TRUE(waitUntil([&] { return c.closedByPeer(); }, 3000));
}

// The receiver's answers as the port reports them: what it said, never more.
TEST(RigCtlAnswers, ReceiverAnswersBecomeHamlibCodes) {
    using namespace server::rigctl;
    const Target icom{kUnit, {server::Receiver::Kind::Icom, 0x4A}, false};
    const Target aor{kUnit, {server::Receiver::Kind::Aor, 0}, false};
    const struct {
        const char* request;
        const Target* target;
        std::optional<Bytes> frame; // nothing: no answer in time
        const char* reply;
    } cases[] = {
        {"F 145500000", &icom, Bytes{0x4A, 0xFB}, "RPRT 0\n"},
        {"F 145500000", &icom, Bytes{0x4A, 0xFA}, "RPRT -9\n"},
        {"F 145500000", &icom, std::nullopt, "RPRT -5\n"},
        {"f", &icom, Bytes{0x4A, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01}, "145500000\n"},
        {"f", &icom, Bytes{0x4A, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "RPRT -11\n"},
        {"f", &icom, Bytes{0x4A, 0x03, 0x00}, "RPRT -8\n"},
        {"m", &icom, Bytes{0x4A, 0x04, 0x03, 0x02}, "CW\n500\n"},
        {"m", &icom, Bytes{0x4A, 0x04, 0x05}, "FM\n0\n"},         // no filter byte
        {"m", &icom, Bytes{0x4A, 0x04, 0x04, 0x01}, "RPRT -8\n"}, // a mode it has no name for
        {"l RAWSTR", &icom, Bytes{0x4A, 0x15, 0x02, 0x01, 0x28}, "128\n"},
        {"l STRENGTH", &icom, Bytes{0x4A, 0x15, 0x02, 0x02, 0x00}, "0\n"},
        {"+l STRENGTH", &icom, Bytes{0x4A, 0x15, 0x02, 0x00, 0x00},
         "get_level: STRENGTH\nLevel Value: -54\nRPRT 0\n"},
        {"f", &aor, bytesOf("\x26VRF0433920000 AU0 ST000\r\n"), "433920000\n"},
        {"F 433920000", &aor, bytesOf("\x26VRF0433920000 AU0 ST000\r\n"), "RPRT 0\n"},
        // The receiver went elsewhere than asked (out of its range): refused, not done.
        {"F 433920000", &aor, bytesOf("\x26VRF0145500000 AU0 ST000\r\n"), "RPRT -9\n"},
        {"f", &aor, bytesOf("\x26V?"), "RPRT -8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const auto request = ParseRequest(c.request);
        ASSERT_TRUE(request);
        ASSERT_EQ(Plan(*request, *c.target).kind, Action::Kind::Receiver);
        std::optional<std::span<const std::uint8_t>> frame;
        if (c.frame)
            frame = std::span<const std::uint8_t>(*c.frame);
        EXPECT_EQ(Answer(*request, *c.target, frame), c.reply);
    }
}

} // namespace
} // namespace servertest
