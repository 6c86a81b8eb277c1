// The network link of a site against the real site server (its core, serving the device
// simulator on a pseudo-terminal) on loopback, and against a bare listening socket for the
// frame assembler: connecting, bearings and frequency reports arriving, commands going out one
// at a time and being answered, the firmware check, and every failure prompt.
#include "serverfixture.h" // first: the simulator's headers before Qt's keywords

#include "dfproto/commands.h"
#include "dfproto/frame.h"
#include "platform/winmsg.h"
#include "pollcom/azimarkengine.h"
#include "server/servercore.h"
#include "sites/sites.h"
#include "sitestestsupport.h"
#include "transport/zsocket.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

using servertest::Bytes;
using servertest::freePort;
using sites::TSite;
using sites::TSites;
using testsupport::TextMatch;
using testsupport::waitUntil;
using Answer = platform::Answer;

using servertest::kIcomIndex; // the server's receiver choice for CI-V 4A
using servertest::kUnit;

using sitestest::MainWindow;

struct CommView : pollcom::TCommViewSink {
    void LogSent(std::span<const std::uint8_t> f) override {
        sent.emplace_back(f.begin(), f.end());
    }
    void LogReceived(std::span<const std::uint8_t> f) override {
        received.emplace_back(f.begin(), f.end());
    }
    std::vector<Bytes> sent, received;
};

class LinkTest : public servertest::HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        sites_.SetMainWindow(main_.window.handle());
        sites_.SetCommView(&view_);
        sites_.Engine = &engine_;
    }
    void TearDown() override {
        sites_.CloseIPSites();
        core_.reset();
        line_.reset();
        HomeFixture::TearDown();
    }
    // A serving site server with unit 6 (firmware as given, automatic output on after start-up,
    // an ICOM receiver at 4A) on a simulated line.
    void serve(const std::string& firmware = "4.23") {
        auto unit = servertest::unitSpec(kUnit, firmware);
        unit.position = {0.0, 0.0};
        line_ = std::make_unique<servertest::SimLine>(std::vector<sim::UnitSpec>{unit});
        ASSERT_TRUE(line_->ok());
        pointCom1At(line_->path());
        writeSettings(settingsFor(kUnit, kIcomIndex));
        core_ = std::make_unique<server::TServerCore>();
        core_->FormCreate();
        core_->RunClick();
        ASSERT_TRUE(core_->Serving());
        ASSERT_TRUE(waitUntil([&] { return core_->ReceiverAnswered(); }, 8000));
    }
    TSite& networkSite(int port, const std::string& name = "Ridge") {
        auto s = std::make_unique<TSite>(geo::TLocation::fromDegrees(47.70, -121.95));
        s->SetName(name);
        s->SetDFAddress(kUnit);
        s->SetRXAddress(0x4A);
        s->SetIPAddress("127.0.0.1");
        s->SetIPPort(std::to_string(port));
        TSite& site = sites_.AddSite(std::move(s));
        site.SetNetworkEnabled(true);
        return site;
    }
    bool connect(TSite& site) {
        site.ConnectLink();
        return waitUntil([&] { return site.LinkRunning(); }, 5000);
    }

    MainWindow main_;
    CommView view_;
    TSites sites_;
    pollcom::TAzimarkEngine engine_{sites_};
    std::unique_ptr<servertest::SimLine> line_;
    std::unique_ptr<server::TServerCore> core_;
};

TEST_F(LinkTest, BearingsAndFrequencyArriveFromTheServer) {
    serve();
    TSite& site = networkSite(port_);
    site.MarkDown();
    ASSERT_TRUE(connect(site));
    EXPECT_EQ(site.Bearing(), -1); // up again, no bearing yet
    EXPECT_TRUE(waitUntil([&] { return main_.count(platform::WM_NO_BEARING) >= 1; }));
    // The server polls the receiver when a client connects; the unit sends bearings on its own.
    ASSERT_TRUE(waitUntil([&] { return site.FrequencyConfirmed(); }, 5000));
    EXPECT_EQ(site.LastFrequencyHz(), 145'500'000u);
    EXPECT_GE(main_.count(platform::WM_RX_FREQUENCY), 1);
    ASSERT_TRUE(waitUntil([&] { return site.Bearing() >= 0; }, 5000));
    EXPECT_FALSE(site.NoBearing());
    ASSERT_TRUE(waitUntil([&] { return main_.count(platform::WM_NEW_BEARING) >= 1; }));
    EXPECT_EQ(sites_.SiteFromMessage(main_.got.back().second), &site);
    EXPECT_FALSE(view_.received.empty());
}

TEST_F(LinkTest, CommandsGoOutOneAtATimeAndAreAnswered) {
    serve("4.23");
    TSite& site = networkSite(port_);
    ASSERT_TRUE(connect(site));
    line_->clearHeard();
    // "Cal On", "Check Software", "Cal Off" (the version is not known yet) through the engine,
    // which puts them on the site's own queue.
    ASSERT_TRUE(engine_.SendDFSetting(engine_.CheckSoftwareCmd, site));
    ASSERT_TRUE(waitUntil([&] { return site.SWVersion() == "4.23"; }, 5000));
    // Version 4.23: the console asks for the parameters, and they reach the main window.
    ASSERT_TRUE(waitUntil([&] { return main_.count(platform::WM_DF_PARAMS) >= 1; }, 8000));
    EXPECT_EQ(site.LastParamFrame().size(), 7u);
    EXPECT_EQ(site.LastParamFrame()[1], 'R');
    ASSERT_TRUE(waitUntil([&] { return site.QueuedCount() == 0; }, 8000));
    const auto frame = [](int code) {
        return dfproto::BuildFrame(kUnit, dfproto::EncodeCommandCode(code));
    };
    const std::vector<Bytes> expected = {
        frame(dfproto::code::kCalOn), frame(dfproto::code::kCheckSoftware),
        frame(dfproto::code::kCalOff), frame(dfproto::code::kCalOn),
        frame(dfproto::code::kParameterSettings)};
    std::vector<Bytes> heard;
    for (const auto& f : line_->heardFrames())
        if (f.size() > 2 && f[2] == kUnit)
            heard.push_back(f);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(view_.sent.size(), expected.size());
    // Not connected: nothing is queued.
    site.CloseLink();
    EXPECT_FALSE(site.QueueNetworkCommand(engine_.CheckSoftwareCmd));
    EXPECT_EQ(site.QueuedCount(), 0u);
}

TEST_F(LinkTest, FirmwareTooOldForTheAor5000DisablesTheSite) {
    serve("4.22");
    TSite& site = networkSite(port_);
    site.SetRXType(sites::rxAOR5000);
    ASSERT_TRUE(connect(site));
    prompts_.expect("DF Error",
                    "Your DF firmware does not support the AOR 5000 receiver.\rContact the "
                    "factory for a firmware upgrade.\rThis site will be disabled",
                    Answer::Ok);
    ASSERT_TRUE(engine_.SendDFSetting(engine_.CheckSoftwareCmd, site));
    ASSERT_TRUE(waitUntil([&] { return !site.Enabled(); }, 5000));
    EXPECT_EQ(site.SWVersion(), "4.22");
    prompts_.verifyDone();
}

TEST_F(LinkTest, ServerClosingAsksOnceAndNoLeavesTheSiteDown) {
    serve();
    TSite& site = networkSite(port_);
    ASSERT_TRUE(connect(site));
    prompts_.expect("Site Error",
                    "The server at Ridge has closed the connection.\n\rWould you like to attempt "
                    "to reconnect",
                    Answer::No);
    core_->StopClick();
    ASSERT_TRUE(waitUntil([&] { return site.IsDown(); }, 5000));
    testsupport::pumpFor(200); // no second question
    prompts_.verifyDone();
    EXPECT_EQ(prompts_.seen().size(), 1u);
}

TEST_F(LinkTest, ServerClosingAndYesReconnects) {
    serve();
    TSite& site = networkSite(port_);
    ASSERT_TRUE(connect(site));
    prompts_.expect("Site Error", TextMatch::contains("has closed the connection"), Answer::Yes);
    // While the server is away, a reconnect may be refused: try again each time.
    prompts_.allow("DF Response Error", TextMatch::contains("Attempt to reconnect?"), Answer::Yes);
    core_->StopClick();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 5000));
    core_->RunClick();
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }, 8000));
    EXPECT_FALSE(site.IsDown());
}

TEST_F(LinkTest, RefusedConnection) {
    const int nobody = freePort();
    TSite& site = networkSite(nobody);
    const auto text =
        "A network error occured at Ridge.\r\nConnection refused.  Attempt to reconnect?";
    prompts_.expect("DF Response Error", text, Answer::Yes);
    prompts_.expect("DF Response Error", text, Answer::No);
    site.ConnectLink();
    ASSERT_TRUE(waitUntil([&] { return site.IsDown(); }, 5000));
    prompts_.verifyDone();
    EXPECT_FALSE(site.LinkRunning());
}

TEST_F(LinkTest, HostNames) {
    transport::ScopedHostResolver resolver([](const std::string& name) {
        transport::HostLookupResult r;
        if (name == "ridge.test")
            r.address.s_addr = htonl(INADDR_LOOPBACK);
        else
            r.error = 11001; // host not found
        return r;
    });
    serve();
    TSite& good = networkSite(port_, "Ridge");
    good.SetIPAddress("");
    good.SetURL("ridge.test");
    good.SetURLEnabled(true);
    ASSERT_TRUE(connect(good));
    EXPECT_EQ(good.IPAddress(), "127.0.0.1");

    TSite& bad = networkSite(port_, "Hollow");
    bad.SetURL("nosuch.test");
    bad.SetURLEnabled(true);
    prompts_.expect("Site Error",
                    "Unable to resolve URL nosuch.testat Site Hollow.\n\rWould you like to try "
                    "again",
                    Answer::No);
    bad.ConnectLink();
    ASSERT_TRUE(waitUntil([&] { return bad.IsDown(); }, 5000));
    prompts_.verifyDone();
}

TEST_F(LinkTest, TurningTheLinkOffAndDestroyingTheSiteStopTheLink) {
    serve();
    TSite& site = networkSite(port_);
    ASSERT_TRUE(connect(site));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(site.QueueNetworkCommand(engine_.CheckHardwareCmd));
    site.CloseLink(); // the waiting commands go with the link
    EXPECT_EQ(site.QueuedCount(), 0u);
    EXPECT_FALSE(site.LinkRunning());
    testsupport::pumpFor(50); // a send request left over from the stopped link is ignored
    ASSERT_TRUE(connect(site));
    ASSERT_TRUE(site.QueueNetworkCommand(engine_.CheckHardwareCmd));
    const std::string address = site.IPAddress();
    site.SetNetworkEnabled(false);
    EXPECT_EQ(site.Socket(), nullptr);
    EXPECT_FALSE(site.IPEnabled());
    EXPECT_EQ(site.IPAddress(), address);
    site.SetNetworkEnabled(true);
    ASSERT_TRUE(connect(site));
    // Off mode closes the links.
    sites_.Halt();
    EXPECT_FALSE(site.LinkRunning());
    EXPECT_EQ(site.Socket()->State(), transport::zsIdle);
    EXPECT_TRUE(sites_.ConnectIPSites());
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }));
    ASSERT_TRUE(site.QueueNetworkCommand(engine_.CheckHardwareCmd));
    sites_.RemoveSite(&site); // the caller frees it: the link stops with it
}

// ---- the frame assembler, against a bare listening socket --------------------------------

class RawServer {
public:
    RawServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 4);
    }
    ~RawServer() {
        if (client_ >= 0)
            ::close(client_);
        ::close(listen_);
    }
    int port() const { return port_; }
    bool accept() {
        if (client_ >= 0)
            ::close(client_);
        return waitUntil([&] {
            client_ = ::accept(listen_, nullptr, nullptr);
            return client_ >= 0;
        });
    }
    void send(const Bytes& b) {
        ASSERT_EQ(::send(client_, b.data(), b.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(b.size()));
    }

private:
    int listen_ = -1;
    int client_ = -1;
    int port_ = 0;
};

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(LinkTest, FramesAreAssembledPerSiteAndHandled) {
    RawServer server;
    TSite& site = networkSite(server.port());
    site.ConnectLink();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }));
    const std::size_t before = main_.got.size();

    // Garbage, a panel frame and half a hardware frame in one chunk; its rest in the next.
    server.send(Cat({Text("xx\xFD"),
                     {0xE0, kUnit, 'P', '1', '3', '5', 0xFD},
                     {0xFE, 0xFE, 0xE0, kUnit, 'H', '4', '7'}}));
    server.send({'0', '0', 'B', 0xFD});
    ASSERT_TRUE(waitUntil([&] { return site.HWVersion() == "H4700B"; }));
    // A frame of more than 1023 bytes is dropped; the assembler starts again at the next E0.
    Bytes huge{0xE0, kUnit};
    huge.insert(huge.end(), 1100, 0x11);
    huge.push_back(0xFD);
    server.send(huge);
    // A bearing without a bearing, an AOR answer with a space among its ten digits: nothing.
    server.send({0xE0, kUnit, 0x00, 0x3F, 0xFD});
    server.send(Cat({{0xE0, kUnit + 0x20}, Text("VA00 RF0145 00000 AU1 ST050\r\n"), {0xFD}}));
    // An ICOM frequency report from the receiver, then a bearing of 123 degrees.
    server.send({0xE0, 0x4A, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01, 0xFD});
    const auto b = dfproto::EncodeBearing(123, 4).value();
    server.send({0xE0, kUnit, b[0], b[1], 0xFD});
    ASSERT_TRUE(waitUntil([&] { return site.Bearing() == 123; }));
    EXPECT_EQ(site.Signal(), 4);
    EXPECT_TRUE(site.FrequencyConfirmed());
    EXPECT_EQ(site.LastFrequencyHz(), 145'500'000u);
    EXPECT_EQ(site.LastPanelFrame(), (Bytes{kUnit, 'P', '1', '3', '5'}));
    testsupport::pumpFor(20);
    std::vector<unsigned> msgs;
    for (std::size_t i = before; i < main_.got.size(); ++i)
        msgs.push_back(main_.got[i].first);
    EXPECT_EQ(msgs, (std::vector<unsigned>{platform::WM_DF_PANEL, platform::WM_RX_FREQUENCY,
                                           platform::WM_NEW_BEARING}));
    // Every assembled frame is shown in the communications view; the oversize one is not.
    EXPECT_EQ(view_.received.size(), 6u);
}

// Links share the window's thread: the console's threads are the same with 4 networked sites
// as with 20, and every link still serves its own queue.
TEST_F(LinkTest, NetworkedSitesAddNoThreads) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_EQ(::listen(listener, 32), 0);
    std::vector<int> clients;
    std::vector<TSite*> linked;
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator{});
    };
    auto link = [&](int count) {
        for (int i = 0; i < count; ++i) {
            TSite& site = networkSite(ntohs(a.sin_port), "Site" + std::to_string(linked.size()));
            site.ConnectLink();
            linked.push_back(&site);
        }
        return waitUntil([&] {
            for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;)
                clients.push_back(fd);
            return std::all_of(linked.begin(), linked.end(),
                               [](TSite* s) { return s->LinkRunning(); });
        });
    };
    ASSERT_TRUE(link(4));
    const auto few = threads();
    ASSERT_TRUE(link(16));
    EXPECT_EQ(threads(), few);
    pollcom::TSerialCommand hw = engine_.CheckHardwareCmd;
    hw.SetAddress(kUnit);
    for (TSite* site : linked)
        ASSERT_TRUE(site->QueueNetworkCommand(hw));
    EXPECT_TRUE(waitUntil([&] { return view_.sent.size() == linked.size(); }));
    sites_.CloseIPSites();
    for (int fd : clients)
        ::close(fd);
    ::close(listener);
}

TEST_F(LinkTest, AnAnswerReleasesTheNextCommandAndASilentOneTimesOut) {
    RawServer server;
    TSite& site = networkSite(server.port());
    site.ConnectLink();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }));
    pollcom::TSerialCommand sw = engine_.CheckSoftwareCmd;
    sw.SetAddress(kUnit);
    sw.TimeOut = 300;
    ASSERT_TRUE(site.QueueNetworkCommand(sw));
    ASSERT_TRUE(site.QueueNetworkCommand(sw));
    ASSERT_TRUE(waitUntil([&] { return view_.sent.size() == 1; }));
    testsupport::pumpFor(50);
    EXPECT_EQ(view_.sent.size(), 1u); // one at a time
    server.send({0xE0, kUnit, 'S', '4', '.', '1', '0', 0xFD});
    ASSERT_TRUE(waitUntil([&] { return view_.sent.size() == 2; }, 1000));
    // No answer to the second: dropped after its time-out.
    ASSERT_TRUE(waitUntil([&] { return site.QueuedCount() == 0; }, 2000));
}

TEST_F(LinkTest, SendingOnAFailedSocketAsksToReconnect) {
    RawServer server;
    TSite& site = networkSite(server.port());
    site.ConnectLink();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }));
    pollcom::TSerialCommand hw = engine_.CheckHardwareCmd;
    hw.SetAddress(kUnit);
    // The link asks for the send at once; the socket fails before the request is
    // handled, and the user declines to reconnect at the error.
    prompts_.expect("DF Response Error", TextMatch::contains("Attempt to reconnect?"), Answer::No);
    prompts_.expect("Network Error",
                    "The network connection to Ridge has failed.\r\nWould you like to try to "
                    "reconnect",
                    Answer::No);
    ASSERT_TRUE(site.QueueNetworkCommand(hw));
    ASSERT_TRUE(site.QueueNetworkCommand(hw));
    site.Socket()->SocketError(site.Socket()->SocketHandle(), "test", 10054);
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }));
    EXPECT_TRUE(site.IsDown());
    EXPECT_EQ(site.QueuedCount(), 0u); // nothing was sent: every command dropped
    EXPECT_FALSE(site.LinkRunning());
    EXPECT_TRUE(view_.sent.empty());

    // Once more, and this time Yes: a fresh socket to the same server.
    ASSERT_TRUE(site.QueueNetworkCommand(hw) == false); // the failed socket takes nothing
    site.CloseLink();
    site.ConnectLink();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }));
    prompts_.expect("DF Response Error", TextMatch::contains("Attempt to reconnect?"), Answer::No);
    prompts_.expect("Network Error", TextMatch::contains("has failed"), Answer::Yes);
    ASSERT_TRUE(site.QueueNetworkCommand(hw));
    transport::TZSocket* before = site.Socket();
    site.Socket()->SocketError(site.Socket()->SocketHandle(), "test", 10054);
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }));
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(waitUntil([&] { return site.LinkRunning(); }));
    EXPECT_NE(site.Socket(), before);
    EXPECT_EQ(site.IPAddress(), "127.0.0.1");
    EXPECT_EQ(site.IPPort(), std::to_string(server.port()));
    prompts_.verifyDone();
}

} // namespace
