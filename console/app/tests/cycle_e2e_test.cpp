// The simulator first: one of its headers names a function "emit", which Qt defines as a
// keyword macro.
#include "sim/simulator.h"
// The operating cycle end to end: the window on a simulated serial line of DF units (real
// bytes at the line's pace on a pseudo-terminal), pressed Run, Hold and Off as an operator
// does, with the settings file written beforehand and read back.
#include "azimarkform.h"
#include "headlessprogram.h"
#include "recordingline.h"

#include "dfproto/framers.h"
#include "platform/inifile.h"
#include "platform/programhome.h"
#include "platform/tickcount.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Bytes = dfproto::Bytes;
using consoletest::QuietServer;
using testsupport::waitUntil;

using consoletest::Unit;

// The transmitter and the units of the tests, inside the demo map.
constexpr double kTxLat = 47.50, kTxLon = -122.30;
const std::vector<Unit> kUnits = {{1, 47.80, -122.30}, {2, 47.45, -121.85}, {3, 47.15, -122.45}};

// One simulated line "main" that records every command the console wrote to it.
// With a path, the transmitter drives it in a loop at `speedKmh`.
class Line : public consoletest::RecordingLine {
public:
    explicit Line(const std::vector<Unit>& units, std::vector<sim::GeoPoint> path = {},
                  double speedKmh = 0)
        : RecordingLine(scenario(units, std::move(path), speedKmh)) {}

private:
    static sim::Scenario scenario(const std::vector<Unit>& units, std::vector<sim::GeoPoint> path,
                                  double speedKmh) {
        sim::Scenario s;
        s.seed = 11;
        sim::TransmitterSpec t;
        t.position = {kTxLat, kTxLon};
        t.track = std::move(path);
        t.speedKmh = speedKmh;
        s.transmitters = {t};
        s.lines = {consoletest::UnitLine(units, 0.5)};
        return s;
    }
};

Bytes dfCommand(int address, std::uint8_t hi, std::uint8_t lo) {
    return {0xFE, 0xFE, static_cast<std::uint8_t>(address), 0xE0, hi, lo, 0xFD};
}
Bytes autoOutputOff(int a) {
    return dfCommand(a, 0x03, 0xD5);
}
Bytes checkHardware(int a) {
    return dfCommand(a, 0x03, 0xD6);
}
Bytes checkSoftware(int a) {
    return dfCommand(a, 0x03, 0xD7);
}

// "N47\xB0 30' 00.0\"" for the site keys.
std::string latText(double d) {
    return geo::TLatitude::fromDegrees(d).ToText();
}
std::string lonText(double d) {
    return geo::TLongitude::fromDegrees(d).ToText();
}

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        home_ = std::make_unique<platform::ScopedProgramHome>(dir_.path());
    }
    void TearDown() override {
        form_.reset();
        home_.reset();
        qunsetenv("DFSUITE_PORTS");
    }

    // The settings: the serial sites on COM1 (mapped to the line), optional network sites,
    // the demo map, short reply times so that misses come quickly.
    void writeConfig(const std::vector<Unit>& serial, const std::string& comPath,
                     int networkPort = 0, int responseLimit = 2,
                     const std::string& sound = "SOUNDALERT=0\r\n") {
        std::string text =
            "[SITES]\r\nNUMSITE=" + std::to_string(serial.size() + (networkPort ? 1 : 0)) + "\r\n";
        int n = 1;
        for (const Unit& u : serial) {
            const std::string k = std::to_string(n++);
            char addr[8];
            std::snprintf(addr, sizeof addr, "%02X", u.address);
            text += "NAME" + k + "=Unit" + std::to_string(u.address) + "\r\nLATITUDE" + k + "=" +
                    latText(u.lat) + "\r\nLONGITUDE" + k + "=" + lonText(u.lon) + "\r\nDFADDR" + k +
                    "=" + addr + "\r\nSITECOLOR" + k + "=255\r\n";
        }
        if (networkPort) {
            const std::string k = std::to_string(n);
            text += "NAME" + k + "=Far\r\nLATITUDE" + k + "=" + latText(47.7) + "\r\nLONGITUDE" +
                    k + "=" + lonText(-121.95) + "\r\nDFADDR" + k + "=06\r\nIPENABLED" + k +
                    "=1\r\nIPADDR" + k + "=127.0.0.1\r\nIPPORT" + k + "=" +
                    std::to_string(networkPort) + "\r\n";
        }
        text += "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + std::string(DF_DEMO_MAP) + "\r\n";
        text += "[COM]\r\nCOMPORT=0\r\n";
        text += "[VIEW]\r\nESTPOS=1\r\nELLIPSE=1\r\n";
        text += "[OPTIONS]\r\nDFRESPONSETIME=150\r\nPOLLTIME=200\r\nRESPONSELIMIT=" +
                std::to_string(responseLimit) + "\r\n" + sound;
        QFile f(dir_.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        qputenv("DFSUITE_PORTS", QByteArray("COM1=") + comPath.c_str());
    }

    azimark::TAzimarkForm& open() {
        form_ = std::make_unique<azimark::TAzimarkForm>();
        form_->resize(1000, 700);
        form_->show();
        return *form_;
    }
    void press(const char* button) {
        form_->findChild<QToolButton*>(QString::fromLatin1(button))->click();
    }
    // Nothing but polls left on the line: the start commands have all been answered.
    bool onlyPolling() {
        for (const auto& [name, address] : form_->Engine().PollCom.Queue.Snapshot())
            if (name != "Poll")
                return false;
        return true;
    }
    bool startCommandsDone() {
        return waitUntil(
            [&] {
                if (!onlyPolling())
                    return false;
                testsupport::pumpFor(300); // the last command's reply and its pause
                return onlyPolling();
            },
            15000);
    }
    // Every enabled site shows a bearing in its panel.
    bool allBearingsShown(int sites) {
        for (int i = 0; i < sites; ++i) {
            const auto look = form_->SitePanelLook(i);
            if (look.Text.find(" S") == std::string::npos)
                return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<azimark::TAzimarkForm> form_;
};

TEST_F(CycleTest, RunShowsEveryBearingAndAFixNearTheTransmitter) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    writeConfig(kUnits, line.path());
    azimark::TAzimarkForm& form = open();
    ASSERT_TRUE(form.MapView().Map()->HasPicture());
    press("RunBtn");
    ASSERT_EQ(form.StatusBar()->Panels().size(), kUnits.size() + 1);
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(3); }, 15000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form.SitePanelLook(i).Style, cycle::PanelStyle::Normal) << i;
    ASSERT_TRUE(waitUntil([&] { return form.Sites().PosEst().Valid; }, 5000));
    const auto& est = form.Sites().PosEst();
    const geo::TLocation fix = form.MapView().Map()->ScreenToMap(QPoint(est.X, est.Y));
    EXPECT_NEAR(fix.Latitude.ToDegrees(), kTxLat, 0.03);
    EXPECT_NEAR(fix.Longitude.ToDegrees(), kTxLon, 0.04);
    EXPECT_GT(est.SemiMajor, 0);
}

TEST_F(CycleTest, SilentUnitGoesDownAndComesBack) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    const int limit = 2;
    writeConfig(kUnits, line.path(), 0, limit);
    azimark::TAzimarkForm& form = open();
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(3); }, 15000));
    ASSERT_TRUE(startCommandsDone());
    // Unit 2 drops its next replies: after limit + 1 misses in a row it is declared down.
    sim::FaultSpec drop;
    drop.type = sim::FaultSpec::Type::Drop;
    drop.count = limit + 4;
    ASSERT_TRUE(line.sim().injectFault("main", 2, drop));
    ASSERT_TRUE(waitUntil([&] { return form.SitePanelLook(1).Text == "Down"; }, 10000));
    EXPECT_EQ(form.SitePanelLook(1).Style, cycle::PanelStyle::Bold);
    EXPECT_EQ(form.Sites().GetSitesDown(), 1);
    EXPECT_EQ(form.Sites().SiteWithIndex(1)->MissedPolls(), limit); // held at the limit
    // The others kept answering.
    EXPECT_NE(form.SitePanelLook(0).Text, "Down");
    // The unit answers again: it comes back up with a bearing.
    ASSERT_TRUE(waitUntil(
        [&] { return form.SitePanelLook(1).Text.find(" S") != std::string::npos; }, 10000));
    EXPECT_EQ(form.Sites().GetSitesDown(), 0);
}

// Two sites down: the two-site sound at its interval; one back: the one-site sound.
TEST_F(CycleTest, SoundAlertFollowsTheSitesDown) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    writeConfig(kUnits, line.path(), 0, 1,
                "SOUNDALERT=1\r\nONESOUNDINTERVAL=300\r\nTWOSOUNDINTERVAL=200\r\n"
                "ONEDOWNSOUND=one.wav\r\nTWODOWNSOUND=two.wav\r\n");
    azimark::TAzimarkForm& form = open();
    struct Played {
        QString file;
        std::uint32_t at;
    };
    std::vector<Played> played;
    form.PlaySound = [&](const QString& file) { played.push_back({file, platform::tickCount()}); };
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(3); }, 15000));
    ASSERT_TRUE(startCommandsDone());
    EXPECT_TRUE(played.empty());
    sim::FaultSpec drop;
    drop.type = sim::FaultSpec::Type::Drop;
    drop.count = 1000;
    ASSERT_TRUE(line.sim().injectFault("main", 3, drop));
    drop.count = 12; // unit 2 comes back after a while
    ASSERT_TRUE(line.sim().injectFault("main", 2, drop));
    ASSERT_TRUE(waitUntil([&] { return form.Sites().GetSitesDown() == 2; }, 10000));
    ASSERT_TRUE(waitUntil(
        [&] {
            int twos = 0;
            for (const auto& p : played)
                twos += p.file == "two.wav";
            return twos >= 3;
        },
        5000));
    // The two-site sound repeats at its interval (the check timer does not restart it).
    std::vector<std::uint32_t> twoAt;
    for (const auto& p : played)
        if (p.file == "two.wav")
            twoAt.push_back(p.at);
    for (std::size_t i = 1; i < twoAt.size(); ++i)
        EXPECT_GE(twoAt[i] - twoAt[i - 1], 150u);
    ASSERT_TRUE(waitUntil([&] { return form.Sites().GetSitesDown() == 1; }, 15000));
    const std::size_t before = played.size();
    ASSERT_TRUE(waitUntil([&] { return played.size() > before + 1; }, 5000));
    EXPECT_EQ(played.back().file, "one.wav");
}

// The last bearing of a site declared down expires: the site stays down.
TEST_F(CycleTest, DownSiteStaysDownWhenItsBearingExpires) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    writeConfig(kUnits, line.path(), 0, 1, "SOUNDALERT=0\r\nGRAYTIME=300\r\nTIMEOUT=1200\r\n");
    azimark::TAzimarkForm& form = open();
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(3); }, 15000));
    ASSERT_TRUE(startCommandsDone());
    sim::FaultSpec drop;
    drop.type = sim::FaultSpec::Type::Drop;
    drop.count = 1000;
    ASSERT_TRUE(line.sim().injectFault("main", 2, drop));
    ASSERT_TRUE(waitUntil([&] { return form.SitePanelLook(1).Text == "Down"; }, 10000));
    const sites::TSite& site = *form.Sites().SiteWithIndex(1);
    ASSERT_TRUE(waitUntil([&] { return site.DisplayState() == sites::TDisplayState::None; }, 5000));
    testsupport::pumpFor(100); // the no-bearing message
    EXPECT_EQ(form.SitePanelLook(1).Text, "Down");
    EXPECT_EQ(form.Sites().GetSitesDown(), 1);
}

TEST_F(CycleTest, MissingSoundFileDoesNotStopTheCycle) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    writeConfig(kUnits, line.path(), 0, 1,
                "SOUNDALERT=1\r\nONESOUNDINTERVAL=200\r\n"
                "ONEDOWNSOUND=/nonexistent/sounds/gone.wav\r\n");
    azimark::TAzimarkForm& form = open(); // the real player
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(3); }, 15000));
    ASSERT_TRUE(startCommandsDone());
    sim::FaultSpec drop;
    drop.type = sim::FaultSpec::Type::Drop;
    drop.count = 1000;
    ASSERT_TRUE(line.sim().injectFault("main", 2, drop));
    ASSERT_TRUE(waitUntil([&] { return form.Sites().GetSitesDown() == 1; }, 10000));
    testsupport::pumpFor(700); // a few alert ticks
    // The other sites keep getting new bearings.
    const std::uint32_t t0 = form.Sites().SiteWithIndex(0)->BearingTime();
    ASSERT_TRUE(
        waitUntil([&] { return form.Sites().SiteWithIndex(0)->BearingTime() != t0; }, 3000));
}

// The real program started with --run polls the line at once, and closes on SIGTERM with its
// settings written.
TEST_F(CycleTest, ProgramStartedWithRunPolls) {
    Line line({kUnits[0]});
    ASSERT_TRUE(line.ok());
    writeConfig({kUnits[0]}, line.path());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DFSUITE_PORTS", QString::fromStdString("COM1=" + line.path()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationDirPath() + "/Azimark", {"--home", dir_.path(), "--run"});
    ASSERT_TRUE(p.waitForStarted(5000));
    const Bytes poll{0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD};
    ASSERT_TRUE(waitUntil([&] { return line.heardCount(poll) >= 3; }, 20000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const platform::IniFile ini(dir_.filePath("Azimark.INI").toStdString());
    EXPECT_EQ(ini.readString("SITES", "NAME1"), "Unit1");
    EXPECT_EQ(ini.readInteger("VIEW", "ESTPOS", -1), 1);
}

// SIGTERM at any moment of a busy run (polling, both logs and the playback recorder writing)
// closes the program cleanly: under the sanitizers of the test build any use of a part the
// close has already destroyed ends the program with an error report instead.
TEST_F(CycleTest, ProgramClosedAtRandomMomentsOfABusyRunEndsCleanly) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    writeConfig(kUnits, line.path(), 0, 2, "SOUNDALERT=0\r\nPLAYBACK=1\r\nRECORD=1\r\n");
    {
        platform::IniFile ini(dir_.filePath("Azimark.INI").toStdString());
        ini.writeBool("VIEW", "LOGGING", true);
        ini.writeBool("VIEW", "EVTLOG", true);
        ASSERT_TRUE(ini.save());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DFSUITE_PORTS", QString::fromStdString("COM1=" + line.path()));
    std::uint32_t seed = 0;
    for (int run = 0; run < 6; ++run) {
        // Offscreen by its own choice: a box would go to standard error, not wait for ever.
        QProcess p;
        QByteArray err;
        ASSERT_TRUE(consoletest::startHeadless(p, dir_.path(), err, env)) << err.toStdString();
        // Anywhere from the first contact to well into Run mode.
        seed = seed * 1103515245u + 12345u + static_cast<std::uint32_t>(p.processId());
        testsupport::pumpFor(static_cast<int>(seed % 3000));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(20000)) << run;
        err += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << run;
        EXPECT_EQ(p.exitCode(), 0) << run << "\n" << err.toStdString();
        EXPECT_FALSE(err.contains("AddressSanitizer") || err.contains("runtime error"))
            << run << "\n"
            << err.toStdString();
    }
}

TEST_F(CycleTest, HoldKeepsAndOffRepeatsTheStartCommands) {
    Line line(kUnits);
    ASSERT_TRUE(line.ok());
    writeConfig(kUnits, line.path());
    azimark::TAzimarkForm& form = open();
    // First contact: automatic output off, model and firmware asked, once per unit.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Unit& u : kUnits)
                if (line.heardCount(checkSoftware(u.address)) != 1)
                    return false;
            return !form.Sites().SiteWithIndex(2)->SWVersion().empty();
        },
        15000));
    ASSERT_TRUE(startCommandsDone());
    for (const Unit& u : kUnits) {
        EXPECT_EQ(line.heardCount(autoOutputOff(u.address)), 1u);
        EXPECT_EQ(line.heardCount(checkHardware(u.address)), 1u);
    }
    press("RunBtn"); // model and firmware known: only automatic output off again
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(3); }, 15000));
    press("HoldBtn");
    press("RunBtn"); // back from Hold: nothing is sent again, the panels stay
    ASSERT_EQ(form.StatusBar()->Panels().size(), 4u);
    testsupport::pumpFor(600);
    for (const Unit& u : kUnits) {
        EXPECT_EQ(line.heardCount(autoOutputOff(u.address)), 2u) << u.address;
        EXPECT_EQ(line.heardCount(checkSoftware(u.address)), 1u);
        EXPECT_EQ(line.heardCount(checkHardware(u.address)), 1u);
    }
    press("OffBtn");
    EXPECT_EQ(form.StatusBar()->Panels().size(), 1u);
    EXPECT_FALSE(form.Engine().PollCom.Connected());
    press("RunBtn"); // a first Run again: automatic output off to every serial site
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Unit& u : kUnits)
                if (line.heardCount(autoOutputOff(u.address)) != 3)
                    return false;
            return true;
        },
        10000));
    for (const Unit& u : kUnits)
        EXPECT_EQ(line.heardCount(checkSoftware(u.address)), 1u);
}

TEST_F(CycleTest, RunWithOnlyNetworkSitesOpensNoSerialPort) {
    // A site server that accepts and stays quiet; the DF commands to it time out.
    QuietServer server;
    ASSERT_GT(server.port(), 0);
    prompts_.allow("DF Response Error", testsupport::TextMatch::any(), platform::Answer::No);
    writeConfig({}, "/nonexistent/line", server.port());
    azimark::TAzimarkForm& form = open();
    ASSERT_TRUE(waitUntil([&] { return server.acceptOne(); }, 5000));
    press("RunBtn");
    EXPECT_EQ(form.CurrentMode(), cycle::Mode::Run);
    testsupport::pumpFor(300);
    EXPECT_FALSE(form.Engine().PollCom.Connected());
    // No "Communications Error": the responder would have failed the test.
}

// Without a display nobody can answer the reconnect question: a networked site whose link
// drops is tried again by itself after 2 s and comes back, each change told in the event log.
// With a display the operator is asked, and a No leaves the link down.
TEST_F(CycleTest, DroppedNetworkSiteIsRetriedByItselfOnlyWhenNobodyCanAnswer) {
    QuietServer server;
    ASSERT_GT(server.port(), 0);
    writeConfig({}, "/nonexistent/line", server.port());
    {
        platform::IniFile ini(dir_.filePath("Azimark.INI").toStdString());
        ini.writeBool("VIEW", "EVTLOG", true);
        ASSERT_TRUE(ini.save());
    }
    prompts_.allow("DF Response Error", testsupport::TextMatch::any(), platform::Answer::No);
    prompts_.setNobodyAnswers(true);
    azimark::TAzimarkForm& form = open();
    ASSERT_TRUE(waitUntil([&] { return server.acceptOne(); }, 5000));
    const QString events = form.EventLog().FileName(QDate::currentDate());
    auto eventText = [&] {
        QFile f(events);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (int drop = 1; drop <= 2; ++drop) {
        SCOPED_TRACE(drop);
        server.dropAll();
        ASSERT_TRUE(waitUntil([&] { return server.acceptOne(); }, 10000));
        ASSERT_TRUE(
            waitUntil([&] { return eventText().count("Far: network link back") == drop; }, 5000))
            << eventText().toStdString();
    }
    EXPECT_EQ(eventText().count("Far: network link lost, trying again in 2 s"), 2)
        << eventText().toStdString();

    prompts_.setNobodyAnswers(false);
    prompts_.expect(testsupport::TextMatch::any(), testsupport::TextMatch::contains("reconnect"),
                    platform::Answer::No);
    server.dropAll();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 5000));
    testsupport::pumpFor(2500);
    EXPECT_FALSE(server.acceptOne());
    EXPECT_TRUE(form.Sites().SiteWithIndex(0)->IsDown());
}

// A site server that stays away: each failed attempt doubles the wait before the next.
TEST_F(CycleTest, UnreachableNetworkSiteIsTriedAgainAfterLongerAndLongerWaits) {
    int port = 0;
    {
        QuietServer gone; // a port nobody listens on once it has closed
        port = gone.port();
    }
    ASSERT_GT(port, 0);
    writeConfig({}, "/nonexistent/line", port);
    {
        platform::IniFile ini(dir_.filePath("Azimark.INI").toStdString());
        ini.writeBool("VIEW", "EVTLOG", true);
        ASSERT_TRUE(ini.save());
    }
    prompts_.setNobodyAnswers(true);
    azimark::TAzimarkForm& form = open();
    const QString events = form.EventLog().FileName(QDate::currentDate());
    auto eventText = [&] {
        QFile f(events);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitUntil([&] { return eventText().contains("trying again in 8 s"); }, 15000))
        << eventText().toStdString();
    const QByteArray text = eventText();
    EXPECT_EQ(text.count("Far: network link lost, trying again in 2 s"), 1) << text.toStdString();
    EXPECT_EQ(text.count("Far: network link still down, trying again in 4 s"), 1);
    EXPECT_EQ(text.count("Far: network link still down, trying again in 8 s"), 1);
    EXPECT_TRUE(form.Sites().SiteWithIndex(0)->IsDown());
}

TEST_F(CycleTest, PortThatCannotOpenKeepsTheConsoleInOff) {
    writeConfig(kUnits, "/nonexistent/line");
    // First contact tells once that the port cannot open; Run tries once more and tells again.
    prompts_.allow("Communications Error", testsupport::TextMatch::contains("could not be opened"),
                   platform::Answer::Ok);
    azimark::TAzimarkForm& form = open();
    testsupport::pumpFor(300);
    const auto before = prompts_.seen().size();
    press("RunBtn");
    EXPECT_EQ(prompts_.seen().size(), before + 1);
    EXPECT_EQ(form.CurrentMode(), cycle::Mode::Off);
    EXPECT_TRUE(form.findChild<QToolButton*>("OffBtn")->isChecked());
    EXPECT_EQ(form.StatusBar()->Panels().size(), 1u);
}

} // namespace

// A moving transmitter: the window's track follows it along its path, with a course and a
// speed near its own, and the headless status line tells them.
TEST_F(CycleTest, TrackFollowsAMovingTransmitter) {
    // East at 90 km/h, then back.
    const std::vector<sim::GeoPoint> path = {{kTxLat, kTxLon}, {kTxLat, kTxLon + 0.2}};
    Line line(kUnits, path, 90);
    ASSERT_TRUE(line.ok());
    // The units' bearings are good to half a degree, and the options say so.
    writeConfig(kUnits, line.path(), 0, 2, "SOUNDALERT=0\r\nSTDDEV=1\r\n");
    azimark::TAzimarkForm& form = open();
    auto* trail = form.findChild<QAction*>(QStringLiteral("TrackTrail1"));
    ASSERT_NE(trail, nullptr);
    EXPECT_FALSE(trail->isChecked()) << "off by default";
    EXPECT_EQ(form.TrackStatus(), "");
    trail->trigger();
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return form.Tracker().State().Accepted >= 300; }, 90000));
    const track::TTrackState st = form.Tracker().State();
    const sim::GeoPoint truth = sim::transmitterPosition(line.sim().world().transmitters()[0],
                                                         line.sim().clock().seconds());
    // Within some hundreds of metres of the path (the track is a bearing or two behind).
    EXPECT_NEAR(st.Latitude, truth.lat, 0.006);
    EXPECT_NEAR(st.Longitude, truth.lon, 0.012);
    EXPECT_NEAR(st.Latitude, kTxLat, 0.006) << "on the path";
    EXPECT_NEAR(st.SpeedKmh(), 90, 30);
    EXPECT_LT(std::abs(std::remainder(st.Course - 90, 360.0)), 30);
    EXPECT_EQ(form.TrackStatus().rfind("Track " + std::to_string(st.TrackId) + ": ", 0), 0u)
        << form.TrackStatus();
    // The status bar gives the track a panel before the message panel while it is shown.
    EXPECT_EQ(form.StatusBar()->Panels().size(), kUnits.size() + 2);
    trail->trigger();
    EXPECT_EQ(form.StatusBar()->Panels().size(), kUnits.size() + 1);
    EXPECT_EQ(form.TrackStatus(), "");
    trail->trigger();
    // The operator starts a new track: the next bearings build another.
    const int first = st.TrackId;
    form.findChild<QAction*>(QStringLiteral("NewTrack1"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return form.Tracker().State().TrackId > first; }, 30000));
    ASSERT_EQ(form.Tracker().Finished().size(), 1u);
    EXPECT_EQ(form.Tracker().Finished()[0].TrackId, first);
}
