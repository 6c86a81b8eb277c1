// The simulator first: one of its headers names a function "emit", which Qt defines as a
// keyword macro.
#include "sim/simulator.h"
// Logs, playback and channels through the window on a simulated line of DF units with their
// receivers: every accepted bearing is logged and recorded once, a recorded run replays with
// the same bearings and fix, tuning reaches the receivers and scanning steps the channels.
#include "azimarkform.h"
#include "playbackform.h"
#include "recordingline.h"
#include "scandialog.h"

#include "dfproto/framers.h"
#include "fixexport/writers.h"
#include "platform/inifile.h"
#include "platform/programhome.h"
#include "platform/winmsg.h"
#include "qtwait.h"
#include "records/datenames.h"
#include "records/playfile.h"
#include "records/playstream.h"
#include "scriptedresponder.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Bytes = dfproto::Bytes;
using consoletest::QuietServer;
using testsupport::pumpFor;
using testsupport::waitUntil;

using consoletest::Unit;

constexpr double kTxLat = 47.50, kTxLon = -122.30;   // heard on 145.5 MHz
constexpr double kTx2Lat = 47.62, kTx2Lon = -122.05; // heard on 433.125 MHz
const std::vector<Unit> kUnits = {{1, 47.80, -122.30}, {2, 47.45, -121.85}, {3, 47.15, -122.45}};
// Each unit's ICOM receiver answers at 0x40 + the unit's address.
std::uint8_t civOf(int unit) {
    return static_cast<std::uint8_t>(0x40 + unit);
}

// One simulated line "main" with the units (optionally with ICOM receivers) and two
// transmitters on different frequencies; every command written to the line is recorded.
class Line : public consoletest::RecordingLine {
public:
    explicit Line(bool receivers) : RecordingLine(scenario(receivers)) {}
    std::optional<double> listening(int unit) {
        std::optional<double> mhz;
        sim_->withUnit("main", unit, [&](sim::DfUnit& u) {
            if (u.icom())
                mhz = u.icom()->listeningMHz();
        });
        return mhz;
    }

private:
    static sim::Scenario scenario(bool receivers) {
        sim::Scenario s;
        s.seed = 5;
        sim::TransmitterSpec a;
        a.position = {kTxLat, kTxLon};
        a.frequencyMHz = 145.5;
        sim::TransmitterSpec b;
        b.name = "TX2";
        b.position = {kTx2Lat, kTx2Lon};
        b.frequencyMHz = 433.125;
        s.transmitters = {a, b};
        sim::LineSpec l = consoletest::UnitLine(kUnits, 0.5);
        for (sim::UnitSpec& spec : l.units) {
            const int address = spec.address;
            if (receivers) {
                spec.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
                spec.receiver.civAddress = civOf(address);
                spec.receiver.relayMs = 5;
            } else {
                spec.frequencyMHz = 145.5;
            }
        }
        s.lines = {l};
        return s;
    }
};

// The ICOM set-frequency frame to a receiver: FE FE addr E0 05 and the five BCD bytes.
Bytes setFrequency(std::uint8_t civ, const channels::TChannel& channel) {
    Bytes b{0xFE, 0xFE, civ, 0xE0};
    b.insert(b.end(), channel.SetFreqBytes.begin(), channel.SetFreqBytes.end());
    b.push_back(0xFD);
    return b;
}

std::vector<std::string> lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<std::string> out;
    std::istringstream in(f.readAll().toStdString());
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

struct Recorded {
    records::PlaybackHeader header;
    std::vector<records::PlayRecord> records;
};
Recorded readPlayback(const QString& path) {
    Recorded r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray all = f.readAll();
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(all.data()),
                                 static_cast<std::size_t>(all.size()));
    const auto start = records::FindRecordStart(bytes);
    if (!start)
        return r;
    if (auto h = records::ParseHeader(std::string_view(all.data(), *start - records::kMarkerSize)))
        r.header = *h;
    for (std::size_t at = *start; at + records::kRecordSize <= bytes.size();
         at += records::kRecordSize)
        r.records.push_back(
            records::DecodeRecord(std::span<const std::uint8_t, records::kRecordSize>(
                bytes.data() + at, records::kRecordSize)));
    return r;
}

class RecordsTest : public ::testing::Test {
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

    // The units on COM1, the demo map, and the given extra sections and option lines.
    void writeConfig(const std::string& comPath, bool receivers, const std::string& options,
                     const std::string& sections) {
        std::string text = "[SITES]\r\nNUMSITE=3\r\n";
        int n = 1;
        for (const Unit& u : kUnits) {
            const std::string k = std::to_string(n++);
            char addr[8];
            std::snprintf(addr, sizeof addr, "%02X", u.address);
            char rcv[8];
            std::snprintf(rcv, sizeof rcv, "%02X", receivers ? civOf(u.address) : 0);
            text += "NAME" + k + "=Unit" + std::to_string(u.address) + "\r\nLATITUDE" + k + "=" +
                    geo::TLatitude::fromDegrees(u.lat).ToText() + "\r\nLONGITUDE" + k + "=" +
                    geo::TLongitude::fromDegrees(u.lon).ToText() + "\r\nDFADDR" + k + "=" + addr +
                    "\r\nRCVADDR" + k + "=" + rcv + "\r\nSITECOLOR" + k + "=255\r\n";
        }
        text += "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + std::string(DF_DEMO_MAP) + "\r\n";
        text += "[COM]\r\nCOMPORT=0\r\n";
        text += "[OPTIONS]\r\nDFRESPONSETIME=400\r\nRXRESPONSETIME=400\r\nPOLLTIME=200\r\n"
                "RESPONSELIMIT=3\r\nSOUNDALERT=0\r\n" +
                options;
        text += sections;
        QFile f(dir_.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        qputenv("DFSUITE_PORTS", QByteArray("COM1=") + comPath.c_str());
    }

    azimark::TAzimarkForm& open() {
        form_ = std::make_unique<azimark::TAzimarkForm>();
        form_->resize(1000, 700);
        form_->show();
        // Counts the new-bearing messages the window handles.
        form_->Engine().OnMainMessage = [this](unsigned m, platform::WParam w, platform::LParam l) {
            if (m == platform::WM_NEW_BEARING)
                ++bearings_;
            return form_->MainWindowMessage(m, w, l);
        };
        return *form_;
    }
    void press(const char* button) {
        form_->findChild<QToolButton*>(QString::fromLatin1(button))->click();
    }
    bool allBearingsShown() {
        for (int i = 0; i < 3; ++i)
            if (form_->SitePanelLook(i).Text.find(" S") == std::string::npos)
                return false;
        return true;
    }
    // Waits until no bearing has arrived for `quietMs`.
    void settle(int quietMs = 600) {
        int last = -1;
        waitUntil(
            [&] {
                if (bearings_ == last)
                    return true;
                last = bearings_;
                pumpFor(quietMs);
                return false;
            },
            10000);
    }
    QString chanName() { return form_->findChild<QLabel*>(QStringLiteral("ChanName"))->text(); }
    // A recorded run with its trail shown until the live track has taken `accepted` bearings,
    // then Off, and its recording replayed record by record to the end: the replay window.
    azimark::TPlaybackForm* replayATrackedRun(Line& line, int accepted) {
        writeConfig(line.path(), false, "PLAYBACK=1\r\nRECORD=1\r\n",
                    "[VIEW]\r\nTRACKTRAIL=1\r\n[CHANNELS]\r\nNUMCHANNELS=1\r\nSELECTED=0\r\n"
                    "NAME1=Ops\r\nFREQUENCY1=145.5\r\n");
        azimark::TAzimarkForm& form = open();
        press("RunBtn");
        if (!waitUntil([&] { return form.Tracker().State().Accepted >= accepted; }, 30000))
            return nullptr;
        press("OffBtn");
        testsupport::ScriptedFileChooser chooser;
        chooser.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, "Open Playback File",
                       form.Recorder().FileName());
        form.findChild<QAction*>("Play1")->trigger();
        azimark::TPlaybackForm* replay = form.PlaybackForm();
        if (replay)
            for (int i = 0; i < bearings_ + 2; ++i)
                replay->AdvanceOne->click();
        return replay;
    }
    // The channels Low (145.5 MHz, the first transmitter) and High (433.125 MHz, the second),
    // with the one of index `selected` chosen.
    static std::string twoChannels(int selected) {
        return "[CHANNELS]\r\nNUMCHANNELS=2\r\nSELECTED=" + std::to_string(selected) +
               "\r\nNAME1=Low\r\nFREQUENCY1=145.5\r\nNAME2=High\r\nFREQUENCY2=433.125\r\n";
    }
    // The names the channel display shows, the present one first, until it has shown `count`
    // (or 30 s have passed).
    std::vector<QString> channelsShown(std::size_t count) {
        std::vector<QString> seen{chanName()};
        waitUntil(
            [&] {
                if (chanName() != seen.back())
                    seen.push_back(chanName());
                return seen.size() >= count;
            },
            30000);
        return seen;
    }
    QString logFile(const QDate& d) {
        return dir_.filePath(
            QStringLiteral("log/%1.log").arg(QString::fromStdString(records::DayName(d))));
    }
    QString eventFile(const QDate& d) {
        return dir_.filePath(QStringLiteral("log/Events/%1.evt")
                                 .arg(QString::fromStdString(records::EventDayName(d))));
    }
    QString dailyPlayback(const QDate& d) {
        return dir_.filePath(
            QStringLiteral("log/Playback/%1.bpb").arg(QString::fromStdString(records::DayName(d))));
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<azimark::TAzimarkForm> form_;
    int bearings_ = 0;
};

// With logging and recording on, every bearing the window accepts gives one log line and one
// playback record, in the same order, with the same site and bearing.
TEST_F(RecordsTest, EveryBearingMakesOneLogLineAndOneRecord) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), false, "PLAYBACK=1\r\nRECORD=0\r\n",
                "[VIEW]\r\nLOGGING=1\r\nESTPOS=1\r\n");
    azimark::TAzimarkForm& form = open();
    ASSERT_TRUE(form.findChild<QAction*>("Logging")->isChecked());
    ASSERT_TRUE(form.findChild<QToolButton*>("LogOnBtn")->isChecked());
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return bearings_ >= 12; }, 15000));
    press("HoldBtn");
    settle();
    press("OffBtn");
    const int count = bearings_;

    const auto log = lines(logFile(QDate::currentDate()));
    ASSERT_EQ(log.size(), static_cast<std::size_t>(count) + 1);
    EXPECT_EQ(log[0] + "\n", std::string(records::kBearingLogHeader));
    const Recorded rec = readPlayback(dailyPlayback(QDate::currentDate()));
    ASSERT_EQ(rec.records.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(rec.header.sites.size(), 3u);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> fields;
        std::istringstream in(log[static_cast<std::size_t>(i) + 1]);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        ASSERT_EQ(fields.size(), 7u);
        const records::PlayRecord& r = rec.records[static_cast<std::size_t>(i)];
        ASSERT_GE(r.site, 0);
        ASSERT_LT(r.site, 3);
        EXPECT_EQ(fields[2], rec.header.sites[static_cast<std::size_t>(r.site)].name);
        EXPECT_EQ(fields[3], "NONE"); // no channel list
        EXPECT_EQ(r.channel, -1);
        EXPECT_EQ(std::stoi(fields[5]), r.bearing);
        EXPECT_EQ(std::stoi(fields[6]), r.strength);
    }

    // Logging off from the button: the next Run logs nothing but still records.
    form.findChild<QToolButton*>("LogOnBtn")->click();
    EXPECT_FALSE(form.findChild<QAction*>("Logging")->isChecked());
    press("RunBtn");
    const int before = bearings_;
    ASSERT_TRUE(waitUntil([&] { return bearings_ >= before + 3; }, 15000));
    press("OffBtn");
    EXPECT_EQ(lines(logFile(QDate::currentDate())).size(), log.size());
    EXPECT_EQ(readPlayback(dailyPlayback(QDate::currentDate())).records.size(),
              static_cast<std::size_t>(bearings_));
}

// A recorded run replays in the replay window with the bearings and the fix the live run
// showed, on the same map.
TEST_F(RecordsTest, RecordedRunReplaysWithTheLiveBearingsAndFix) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), false, "PLAYBACK=1\r\nRECORD=1\r\n",
                "[VIEW]\r\nESTPOS=1\r\nELLIPSE=1\r\nEVTLOG=1\r\n[CHANNELS]\r\nNUMCHANNELS=1\r\n"
                "SELECTED=0\r\nNAME1=Ops\r\nFREQUENCY1=145.5\r\n[VSITES]\r\nNUMSITE=1\r\n"
                "LATITUDE1=" +
                    geo::TLatitude::fromDegrees(47.6).ToText() +
                    "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-122.1).ToText() + "\r\n");
    azimark::TAzimarkForm& form = open();
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown() && bearings_ >= 9; }, 15000));
    press("HoldBtn");
    settle();
    std::vector<int> live;
    for (const auto& s : form.Sites().Sites())
        live.push_back(s->Bearing());
    const posest::TPosEst liveFix = form.Sites().PosEst();
    ASSERT_TRUE(liveFix.Valid);
    const QString file = form.Recorder().FileName();
    press("OffBtn");
    ASSERT_FALSE(form.Recorder().IsOpen());

    testsupport::ScriptedFileChooser chooser;
    chooser.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, "Open Playback File", file);
    ASSERT_EQ(form.Sites().VirtualSites().size(), 1u);
    const sites::TVirtualSite& liveVirtual = *form.Sites().VirtualSites()[0];
    ASSERT_TRUE(liveVirtual.Enabled());
    form.findChild<QAction*>("Play1")->trigger();
    ASSERT_TRUE(form.PlaybackMode());
    // The event log says so, though it is off for the replay.
    const auto events = lines(eventFile(QDate::currentDate()));
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().find("Starting Playback Mode"), std::string::npos) << events.back();
    // The live virtual site leaves the picture with the live sites.
    EXPECT_FALSE(liveVirtual.Enabled());
    azimark::TPlaybackForm* replay = form.PlaybackForm();
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(replay->isVisible());
    EXPECT_FALSE(form.findChild<QToolButton*>("RunBtn")->isEnabled());
    // Every record, one by one, to the end.
    const auto* stream = replay->Replay().Stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), static_cast<std::int64_t>(bearings_) * 24);
    for (int i = 0; i < bearings_ + 2; ++i)
        replay->AdvanceOne->click();
    EXPECT_EQ(chanName(), " Ops ");
    const sites::TSites& shown = form.CurrentSites();
    ASSERT_EQ(&shown, &replay->Sites());
    ASSERT_EQ(shown.Sites().size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(shown.Sites()[i]->Bearing(), live[i]) << i;
    const posest::TPosEst& fix = shown.PosEst();
    ASSERT_TRUE(fix.Valid);
    EXPECT_EQ(fix.X, liveFix.X);
    EXPECT_EQ(fix.Y, liveFix.Y);
    EXPECT_DOUBLE_EQ(fix.SemiMajor, liveFix.SemiMajor);
    // The live sites are out of the picture while the replay is shown, but a save in the
    // meantime keeps them enabled in the settings file.
    for (const auto& s : form.Sites().Sites())
        EXPECT_FALSE(s->Enabled());
    ASSERT_TRUE(form.SaveSettings());
    const platform::IniFile saved(dir_.filePath("Azimark.INI").toStdString());
    for (const char* key : {"ENABLED1", "ENABLED2", "ENABLED3"})
        EXPECT_TRUE(saved.readBool("SITES", key, true)) << key;

    // Fast forward from the start runs the whole file and stops at its end.
    replay->StopButton->click();
    replay->FilePositionBar->setValue(0);
    replay->FastForwardButton->click();
    ASSERT_TRUE(waitUntil([&] { return replay->StopButton->isChecked(); }, 15000));
    for (std::size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(shown.Sites()[i]->Bearing(), live[i]) << i;

    // "Disable" from the pop-up over a replayed site raises its toggle button with it.
    const sites::TSite& first = *shown.Sites()[0];
    form.MapPopupPopup(QPoint(first.ScreenX(), first.ScreenY()));
    form.findChild<QMenu*>("MapPopup")->close();
    form.findChild<QAction*>("Disable1")->trigger();
    EXPECT_FALSE(first.Enabled());
    EXPECT_FALSE(replay->SiteButtons[0]->isChecked());
    replay->SiteButtons[0]->setChecked(true);
    EXPECT_TRUE(first.Enabled());

    // A virtual site placed during the replay is the replay's: it takes part in its fix and
    // goes with it; a left click selects and drags it.
    const QPoint empty(40, 40);
    form.MapPopupPopup(empty);
    form.findChild<QMenu*>("MapPopup")->close();
    form.findChild<QAction*>("AddVirtualSite1")->trigger();
    ASSERT_EQ(shown.VirtualSites().size(), 1u);
    ASSERT_EQ(form.Sites().VirtualSites().size(), 1u);
    const sites::TVirtualSite& replayVirtual = *shown.VirtualSites()[0];
    QTest::keyClick(form.VirtualBearingEdit, Qt::Key_Return);
    const QPointF on(replayVirtual.ScreenX(), replayVirtual.ScreenY());
    QMouseEvent press(QEvent::MouseButtonPress, on, on, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    form.MapImageMouseDown(&press);
    EXPECT_EQ(shown.SelectedVirtualSite(), &replayVirtual);
    form.MapImageMouseMove(QPoint(60, 70));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 70), QPointF(60, 70),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    form.MapImageMouseUp(&release);
    EXPECT_NEAR(replayVirtual.ScreenX(), 60, 1);

    // Closing the replay window leaves playback mode: the live sites come back, in Off.
    replay->close();
    EXPECT_TRUE(liveVirtual.Enabled());
    ASSERT_EQ(form.Sites().VirtualSites().size(), 1u);
    EXPECT_FALSE(form.PlaybackMode());
    EXPECT_TRUE(form.findChild<QToolButton*>("RunBtn")->isEnabled());
    for (const auto& s : form.Sites().Sites())
        EXPECT_TRUE(s->Enabled());
    EXPECT_EQ(form.CurrentMode(), cycle::Mode::Off);
}

// Choosing a channel sends each receiver its set-frequency frame; the receivers move and the
// bearings and fix follow the transmitter on that frequency.
TEST_F(RecordsTest, TuningMovesTheReceiversAndTheBearingsFollow) {
    Line line(true);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), true, "", "[VIEW]\r\nESTPOS=1\r\n" + twoChannels(1));
    azimark::TAzimarkForm& form = open();
    EXPECT_EQ(chanName(), " High ");
    press("RunBtn");
    const channels::TChannel high("High", 433.125), low("Low", 145.5);
    for (const Unit& u : kUnits)
        ASSERT_TRUE(
            waitUntil([&] { return line.heardCount(setFrequency(civOf(u.address), high)); }, 10000))
            << u.address;
    ASSERT_TRUE(waitUntil([&] { return line.listening(3) == 433.125; }, 10000));
    auto fixNear = [&](double lat, double lon) {
        const auto& est = form.Sites().PosEst();
        if (!est.Valid)
            return false;
        const geo::TLocation at = form.MapView().Map()->ScreenToMap(QPoint(est.X, est.Y));
        return std::abs(at.Latitude.ToDegrees() - lat) < 0.03 &&
               std::abs(at.Longitude.ToDegrees() - lon) < 0.04;
    };
    ASSERT_TRUE(waitUntil([&] { return fixNear(kTx2Lat, kTx2Lon); }, 15000));

    QMenu* menu = form.findChild<QMenu*>("Channel1");
    menu->actions()[0]->trigger(); // Low
    EXPECT_EQ(chanName(), " Low ");
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    for (const Unit& u : kUnits)
        ASSERT_TRUE(
            waitUntil([&] { return line.heardCount(setFrequency(civOf(u.address), low)); }, 10000))
            << u.address;
    for (const Unit& u : kUnits)
        ASSERT_TRUE(waitUntil([&] { return line.listening(u.address) == 145.5; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return fixNear(kTxLat, kTxLon); }, 15000));
    press("OffBtn");
}

// Scanning with dwell steps through the two channels in turn, tuning each. The dwell is long
// enough for every site's tuning frames to reach the line on a loaded machine: a channel left
// before its frames went out drops them, as it should.
TEST_F(RecordsTest, ScanningStepsThroughTwoChannels) {
    Line line(true);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), true, "", twoChannels(0) + "[SCAN]\r\nDWENABLED=1\r\nDWTIME=3000\r\n");
    azimark::TAzimarkForm& form = open();
    press("RunBtn");
    ASSERT_EQ(channelsShown(3), (std::vector<QString>{" Low ", " High ", " Low "}));
    const channels::TChannel high("High", 433.125);
    EXPECT_GE(line.heardCount(setFrequency(civOf(1), high)), 1u);
    // Hold stops the scan.
    press("HoldBtn");
    EXPECT_FALSE(form.findChild<QTimer*>("DwellTimer")->isActive());
    const QString held = chanName();
    pumpFor(2000);
    EXPECT_EQ(chanName(), held);
    press("OffBtn");
}

// A run over midnight: the bearing log, the event log and the daily playback file each move
// to the new day's file.
TEST_F(RecordsTest, DayChangeDuringARunSwitchesTheLogsAndThePlaybackFile) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), false, "PLAYBACK=1\r\nRECORD=0\r\n",
                "[VIEW]\r\nLOGGING=1\r\nEVTLOG=1\r\n");
    azimark::TAzimarkForm& form = open();
    const QDate day1(2026, 1, 11), day2(2026, 1, 12);
    QDateTime now(day1, QTime(23, 59, 58));
    auto clock = [&now] { return now; };
    form.BearingLog().Clock = clock;
    form.EventLog().Clock = clock;
    form.Recorder().Clock = clock;
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return bearings_ >= 3; }, 15000));
    const int firstDay = bearings_;
    now = QDateTime(day2, QTime(0, 0, 5));
    ASSERT_TRUE(waitUntil([&] { return bearings_ >= firstDay + 3; }, 15000));
    press("HoldBtn");
    settle();
    press("OffBtn");
    const int total = bearings_;

    const auto log1 = lines(logFile(day1)), log2 = lines(logFile(day2));
    ASSERT_GE(log1.size(), 2u);
    ASSERT_GE(log2.size(), 2u);
    EXPECT_EQ(log1.size() - 1 + log2.size() - 1, static_cast<std::size_t>(total));
    EXPECT_EQ(log2[0] + "\n", std::string(records::kBearingLogHeader));
    const Recorded rec1 = readPlayback(dailyPlayback(day1));
    const Recorded rec2 = readPlayback(dailyPlayback(day2));
    EXPECT_EQ(rec1.records.size(), log1.size() - 1);
    EXPECT_EQ(rec2.records.size(), log2.size() - 1);
    EXPECT_EQ(rec2.header.sites.size(), 3u);

    const auto ev1 = lines(eventFile(day1)), ev2 = lines(eventFile(day2));
    ASSERT_GE(ev1.size(), 2u);
    ASSERT_GE(ev2.size(), 2u);
    EXPECT_NE(ev1[1].find("Program set to Run mode"), std::string::npos);
    EXPECT_NE(ev2.back().find("Program set to Off mode"), std::string::npos);
    EXPECT_EQ(ev2[0] + "\n", std::string(records::kEventLogHeader));
}

// The events the poll engine reports reach the event log: a unit that stops answering is
// declared down in it.
TEST_F(RecordsTest, SiteDeclaredDownIsWrittenToTheEventLog) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), false, "", "[VIEW]\r\nEVTLOG=1\r\n");
    azimark::TAzimarkForm& form = open();
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown(); }, 15000));
    // Nothing but polls left: the start commands have all been answered.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& [name, address] : form.Engine().PollCom.Queue.Snapshot())
                if (name != "Poll")
                    return false;
            return true;
        },
        15000));
    pumpFor(300);
    sim::FaultSpec drop;
    drop.type = sim::FaultSpec::Type::Drop;
    drop.count = 1000;
    ASSERT_TRUE(line.sim().injectFault("main", 2, drop));
    ASSERT_TRUE(waitUntil([&] { return form.Sites().GetSitesDown() == 1; }, 15000));
    press("OffBtn");
    const auto events = lines(eventFile(QDate::currentDate()));
    auto count = [&](const std::string& text) {
        return std::count_if(events.begin(), events.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
    };
    EXPECT_EQ(count("Unit2 declared down"), 1);
    EXPECT_GE(count("Direction Finder at Unit2 did not respond to the poll command"), 1);
    EXPECT_EQ(count("Program set to Run mode"), 1);
    EXPECT_EQ(count("Program set to Off mode"), 2); // at start-up and at Off
    EXPECT_EQ(count("Unit1"), 0);
}

// The scan parameters dialog: its exclusions, and "Ok" storing the flags and times.
TEST_F(RecordsTest, ScanParametersDialogStoresTheScanSettings) {
    writeConfig("/dev/null", false, "",
                "[SCAN]\r\nDWENABLED=1\r\nDWTIME=20000\r\nDELAY=3000\r\nNOBRGDLY=7000\r\n");
    azimark::TAzimarkForm& form = open();
    form.RunScanDialog = [](azimark::TScanDialog& d) {
        EXPECT_TRUE(d.DwellEnable->isChecked());
        EXPECT_EQ(d.DwellSelect->value(), 20);
        EXPECT_EQ(d.DelaySelect->value(), 3);
        EXPECT_EQ(d.NoBearingDelaySelect->value(), 7);
        EXPECT_FALSE(d.DelaySelect->isEnabled());
        d.DelayEnable->setChecked(true);
        // Staying after a bearing excludes staying after the last one.
        EXPECT_TRUE(d.DelaySelect->isEnabled());
        EXPECT_FALSE(d.DelayNoBearingEnable->isEnabled());
        EXPECT_FALSE(d.NoBearingDelaySelect->isEnabled());
        d.DelaySelect->setValue(5);
        return true;
    };
    form.findChild<QAction*>("ScanChannels1")->trigger();
    const auto& c = form.ChannelControl();
    EXPECT_TRUE(c.DWENABLED);
    EXPECT_TRUE(c.DELAYENABLED);
    EXPECT_FALSE(c.NOBRGDLYEN);
    EXPECT_EQ(c.DelayTimer.interval, 5000u);
    const platform::IniFile saved(dir_.filePath("Azimark.INI").toStdString());
    EXPECT_TRUE(saved.readBool("SCAN", "DELAYENABLED", false));
    EXPECT_EQ(saved.readInteger("SCAN", "DELAY", 0), 5000);
    EXPECT_EQ(saved.readInteger("SCAN", "DWTIME", 0), 20000);
}

// A network site whose receiver never confirms the frequency is checked on each CheckTimer
// tick; after the fifth check it is reported off frequency and marked down.
TEST_F(RecordsTest, NetworkSiteThatNeverConfirmsIsReportedOffFrequency) {
    QuietServer server;
    ASSERT_GT(server.port(), 0);
    const std::string text =
        "[SITES]\r\nNUMSITE=1\r\nNAME1=Far\r\nLATITUDE1=" +
        geo::TLatitude::fromDegrees(47.7).ToText() +
        "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-121.95).ToText() +
        "\r\nDFADDR1=06\r\nRCVADDR1=4A\r\nRXTYPE1=1\r\nIPENABLED1=1\r\nIPADDR1=127.0.0.1\r\n"
        "IPPORT1=" +
        std::to_string(server.port()) +
        "\r\n[OPTIONS]\r\nIPRXRESPONSETIME=200\r\nIPDFRESPONSETIME=200\r\nSOUNDALERT=0\r\n"
        "[CHANNELS]\r\nNUMCHANNELS=1\r\nSELECTED=0\r\nNAME1=Ops\r\nFREQUENCY1=145.5\r\n";
    QFile f(dir_.filePath("Azimark.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.close();
    azimark::TAzimarkForm& form = open();
    prompts_.expect("Site Not On Frequency",
                    testsupport::TextMatch::contains("Site Far may be off frequency"),
                    platform::Answer::Ok);
    press("RunBtn");
    sites::TSite& site = *form.Sites().Sites()[0];
    ASSERT_TRUE(waitUntil(
        [&] {
            server.acceptAllWaiting();
            return site.IsDown();
        },
        20000));
    EXPECT_FALSE(site.FrequencyConfirmed());
    press("OffBtn");
}

// "View Log File" starts the viewer beside the console.
TEST_F(RecordsTest, ViewLogFileStartsTheViewer) {
    writeConfig("/dev/null", false, "", "");
    azimark::TAzimarkForm& form = open();
    int started = 0;
    form.StartLogViewer = [&] {
        ++started;
        return true;
    };
    form.findChild<QAction*>("ViewLogFile1")->trigger();
    EXPECT_EQ(started, 1);
}

} // namespace

// With the fix on the ellipsoid chosen and the fix stream on, a run streams Cursor-on-Target
// events of the fix to a UDP listener; the bearings and fix shown, and then the whole recorded
// run, export through the File menu and read back with a JSON and an XML parser.
TEST_F(RecordsTest, FixOnTheEllipsoidStreamsAndExports) {
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    Line line(false);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), false,
                "PLAYBACK=1\r\nRECORD=1\r\nGEODESIC=1\r\nCOTSEND=1\r\nCOTADDR=127.0.0.1\r\n"
                "COTPORT=" +
                    std::to_string(listener.localPort()) + "\r\n",
                "[VIEW]\r\nESTPOS=1\r\nELLIPSE=1\r\nNAMES=1\r\n");
    azimark::TAzimarkForm& form = open();
    EXPECT_TRUE(form.Sites().Geodesic());
    EXPECT_TRUE(form.Sites().ShowNames());
    EXPECT_TRUE(form.findChild<QAction*>("SiteNames1")->isChecked());
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown() && bearings_ >= 9; }, 15000));
    press("HoldBtn");
    settle();
    const posest::TGeoFix fix = form.Sites().GeoFix();
    ASSERT_TRUE(fix.Valid);
    EXPECT_NEAR(fix.Latitude, kTxLat, 0.02);
    EXPECT_NEAR(fix.Longitude, kTxLon, 0.03);
    EXPECT_FALSE(form.Sites().PosEst().Valid); // the pixel estimate is not the one drawn

    // Every datagram is one event; the last carries the fix shown now.
    // The stream keeps its pace (one event a second unless the fix's sites change), so the
    // newest fix may follow within that second.
    QByteArray last;
    int events = 0;
    const QByteArray shownLat = QByteArray::number(fix.Latitude, 'f', 7);
    EXPECT_TRUE(waitUntil(
        [&] {
            while (listener.hasPendingDatagrams()) {
                last.resize(static_cast<qsizetype>(listener.pendingDatagramSize()));
                listener.readDatagram(last.data(), last.size());
                ++events;
            }
            return last.contains("lat=\"" + shownLat + "\"");
        },
        5000));
    EXPECT_GE(events, 2);
    // Its uid was made for this console and kept in the settings.
    const QString uid = form.CotSender().Options.Uid;
    EXPECT_TRUE(uid.startsWith("Azimark-") && uid.size() > 20) << uid.toStdString();
    EXPECT_TRUE(last.contains("uid=\"" + uid.toUtf8() + "\""));
    EXPECT_EQ(platform::IniFile(dir_.filePath("Azimark.INI").toStdString())
                  .readString("OPTIONS", "COTUID"),
              uid.toStdString());
    QXmlStreamReader xml(last);
    double lat = 0, lon = 0, major = 0;
    std::optional<double> course, speed;
    QString remarks;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("point")) {
            lat = xml.attributes().value("lat").toDouble();
            lon = xml.attributes().value("lon").toDouble();
        } else if (xml.name() == QLatin1String("ellipse")) {
            major = xml.attributes().value("major").toDouble();
        } else if (xml.name() == QLatin1String("remarks")) {
            remarks = xml.readElementText();
        } else if (xml.name() == QLatin1String("track")) {
            course = xml.attributes().value("course").toDouble();
            speed = xml.attributes().value("speed").toDouble();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_NEAR(lat, fix.Latitude, 1e-6);
    EXPECT_NEAR(lon, fix.Longitude, 1e-6);
    EXPECT_NEAR(major, fix.SemiMajor, 0.5);
    EXPECT_EQ(remarks, QStringLiteral("Bearings of Unit1, Unit2, Unit3"));
    // The live track's course and speed ride in the event's track detail (the event may have
    // gone out just before the tracker took the newest bearing: near, not equal).
    const auto moving = form.Tracker().CourseAndSpeed();
    ASSERT_TRUE(moving.has_value()) << "a track stands after the run";
    ASSERT_TRUE(course && speed) << last.toStdString();
    EXPECT_GE(*course, 0);
    EXPECT_LT(*course, 360);
    EXPECT_NEAR(*speed, moving->Speed, 1.0);

    // The bearings and fix shown, as GeoJSON.
    testsupport::ScriptedFileChooser chooser;
    const QString geojson = dir_.filePath("shown.geojson");
    chooser.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, "Export Bearings and Fix",
                   geojson);
    form.findChild<QAction*>("ExportFix1")->trigger();
    QFile json(geojson);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    int lines = 0, points = 0;
    for (const QJsonValue f : doc.object().value("features").toArray()) {
        const QString kind = f["properties"]["kind"].toString();
        lines += kind == QLatin1String("bearing") ? 1 : 0;
        if (kind == QLatin1String("fix")) {
            ++points;
            const QJsonArray at = f["geometry"]["coordinates"].toArray();
            EXPECT_NEAR(at[0].toDouble(), fix.Longitude, 1e-6);
            EXPECT_NEAR(at[1].toDouble(), fix.Latitude, 1e-6);
        }
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(points, 1);
    // A name of no known format is refused, nothing written.
    chooser.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, "Export Bearings and Fix",
                   dir_.filePath("shown.txt"));
    prompts_.expect("Export Error", testsupport::TextMatch::contains("must end in .kml"),
                    platform::Answer::Ok);
    form.findChild<QAction*>("ExportFix1")->trigger();
    EXPECT_FALSE(QFile::exists(dir_.filePath("shown.txt")));
    const QString recorded = form.Recorder().FileName();
    press("OffBtn");

    // The recorded run, as KML: a placemark per recorded bearing and per fix made on the way.
    const QString kml = dir_.filePath("run.kml");
    chooser.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, "Export Playback File",
                   recorded);
    chooser.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, "Export Playback File", kml);
    prompts_.expect("Export",
                    testsupport::TextMatch::regex("^Exported " + std::to_string(bearings_) +
                                                  " bearings and [0-9]+ fixes "
                                                  "from " +
                                                  std::to_string(bearings_) + " records\\.$"),
                    platform::Answer::Ok);
    form.findChild<QAction*>("ExportPlayback1")->trigger();
    QFile kmlFile(kml);
    ASSERT_TRUE(kmlFile.open(QIODevice::ReadOnly));
    QXmlStreamReader doc2(&kmlFile);
    int placemarks = 0;
    while (!doc2.atEnd())
        if (doc2.readNext() == QXmlStreamReader::StartElement &&
            doc2.name() == QLatin1String("Placemark"))
            ++placemarks;
    ASSERT_FALSE(doc2.hasError()) << doc2.errorString().toStdString();
    EXPECT_GT(placemarks, bearings_);

    // In Off mode the bearings are gone: nothing to export, no file dialog.
    prompts_.expect("Export", "There are no bearings to export.", platform::Answer::Ok);
    form.findChild<QAction*>("ExportFix1")->trigger();
}

namespace {

// The fields of a bearing-log line (tab separated).
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');)
        fields.push_back(f);
    return fields;
}

void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

} // namespace

// A replay takes the live sites out of the picture and brings each back exactly as it was: a
// networked site stays networked, a disabled one disabled, and nothing of the replay reaches
// the settings file the console writes when it closes.
TEST_F(RecordsTest, LeavingAReplayRestoresTheLiveSitesAndTheirSettings) {
    auto site = [](int n, const char* name, double lat, double lon, const std::string& extra) {
        const std::string k = std::to_string(n);
        return "NAME" + k + "=" + name + "\r\nLATITUDE" + k + "=" +
               geo::TLatitude::fromDegrees(lat).ToText() + "\r\nLONGITUDE" + k + "=" +
               geo::TLongitude::fromDegrees(lon).ToText() + "\r\nDFADDR" + k + "=0" + k + "\r\n" +
               extra;
    };
    writeFile(dir_.filePath("Azimark.INI"),
              "[SITES]\r\nNUMSITE=3\r\n" + site(1, "Serial", 47.8, -122.3, "") +
                  site(2, "Ridge", 47.7, -121.95,
                       "IPENABLED2=1\r\nIPADDR2=127.0.0.1\r\nIPPORT2=8123\r\n") +
                  site(3, "Spare", 47.2, -122.4,
                       "ENABLED3=0\r\nIPENABLED3=1\r\nIPADDR3=127.0.0.1\r\nIPPORT3=8124\r\n") +
                  "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + DF_DEMO_MAP +
                  "\r\n[COM]\r\nCOMPORT=0\r\n[OPTIONS]\r\nSOUNDALERT=0\r\n");
    // A recording of two sites with one bearing each.
    records::PlaybackHeader header;
    header.sites = {{"North", true, geo::TLatitude::fromDegrees(47.8).ToText(),
                     geo::TLongitude::fromDegrees(-122.3).ToText(), 255, 10, 2},
                    {"East", true, geo::TLatitude::fromDegrees(47.45).ToText(),
                     geo::TLongitude::fromDegrees(-121.85).ToText(), 65280, 10, 2}};
    std::string recording = records::HeaderBytes(header);
    for (const records::PlayRecord& r : {records::PlayRecord{46000.5, -1, 0, 180, 5},
                                         records::PlayRecord{46000.5001, -1, 1, 280, 6}}) {
        const auto bytes = records::EncodeRecord(r);
        recording.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    QDir(dir_.path()).mkpath("log/Playback");
    const QString file = dir_.filePath("log/Playback/recorded.bpb");
    writeFile(file, recording);

    azimark::TAzimarkForm& form = open();
    ASSERT_TRUE(form.SaveSettings());
    const auto before =
        platform::IniFile(dir_.filePath("Azimark.INI").toStdString()).values("SITES");
    ASSERT_EQ(platform::IniFile(dir_.filePath("Azimark.INI").toStdString())
                  .readString("SITES", "IPENABLED2"),
              "1");

    testsupport::ScriptedFileChooser chooser;
    chooser.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, "Open Playback File", file);
    form.findChild<QAction*>("Play1")->trigger();
    ASSERT_TRUE(form.PlaybackMode());
    azimark::TPlaybackForm* replay = form.PlaybackForm();
    ASSERT_NE(replay, nullptr);
    replay->AdvanceOne->click();
    replay->close();
    ASSERT_FALSE(form.PlaybackMode());
    const auto& live = form.Sites().Sites();
    ASSERT_EQ(live.size(), 3u);
    EXPECT_TRUE(live[0]->Enabled() && !live[0]->IPEnabled());
    EXPECT_TRUE(live[1]->Enabled() && live[1]->IPEnabled());
    EXPECT_TRUE(!live[2]->Enabled() && live[2]->IPEnabled());

    form.close();
    const platform::IniFile after(dir_.filePath("Azimark.INI").toStdString());
    EXPECT_EQ(after.values("SITES"), before);
    EXPECT_EQ(after.readString("SITES", "IPENABLED2"), "1");
}

// A channel change while a poll cycle is under way: the replies to the polls sent before it
// were measured on the old channel. No bearing is logged under the new channel before the
// site's receiver has confirmed it, so every one of them is the new transmitter's.
TEST_F(RecordsTest, BearingsFromBeforeAChannelChangeAreNotLoggedUnderTheNewChannel) {
    Line line(true);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), true, "", "[VIEW]\r\nLOGGING=1\r\n" + twoChannels(0));
    azimark::TAzimarkForm& form = open();
    QMenu* menu = form.findChild<QMenu*>("Channel1");
    // Changes to High as the first site's bearing comes in: the other sites' polls of that
    // cycle are already on their way, and the first site's own bearing is the old channel's.
    bool changeNow = false;
    form.Engine().OnMainMessage = [&](unsigned m, platform::WParam w, platform::LParam l) {
        if (m == platform::WM_NEW_BEARING) {
            ++bearings_;
            const sites::TSite* site = form.Sites().SiteFromMessage(w);
            if (changeNow && site == form.Sites().Sites()[0].get()) {
                changeNow = false;
                menu->actions()[1]->trigger();
            }
        }
        return form.MainWindowMessage(m, w, l);
    };
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return allBearingsShown() && bearings_ >= 12; }, 15000));
    changeNow = true;
    ASSERT_TRUE(waitUntil([&] { return !changeNow; }, 10000));
    const int atChange = bearings_;
    ASSERT_TRUE(waitUntil([&] { return bearings_ >= atChange + 15; }, 20000));
    press("HoldBtn");
    settle();
    press("OffBtn");

    // Per site: the bearings logged under each channel.
    std::map<std::string, std::map<std::string, std::vector<int>>> logged;
    const auto log = lines(logFile(QDate::currentDate()));
    for (std::size_t i = 1; i < log.size(); ++i) {
        const auto f = fieldsOf(log[i]);
        ASSERT_EQ(f.size(), 7u) << log[i];
        logged[f[2]][f[3]].push_back(std::stoi(f[5]));
    }
    for (const Unit& u : kUnits) {
        const std::string name = "Unit" + std::to_string(u.address);
        SCOPED_TRACE(name);
        const auto& low = logged[name]["Low"];
        const auto& high = logged[name]["High"];
        ASSERT_FALSE(low.empty());
        ASSERT_GE(high.size(), 2u);
        // The two transmitters lie more than ten degrees apart from every site.
        const int lowRef = low.front(), highRef = high.back();
        auto apart = [](int a, int b) {
            return std::min((a - b + 360) % 360, (b - a + 360) % 360);
        };
        ASSERT_GT(apart(lowRef, highRef), 10);
        for (int b : high)
            EXPECT_LE(apart(b, highRef), 3) << "logged under High: " << b;
    }
}

// Scanning goes on while an enabled site has no receiver: its frequency is not waited for,
// and with no receiver at all the dwell time starts at once.
TEST_F(RecordsTest, ScanningStepsOnWithSitesThatHaveNoReceiver) {
    Line line(true);
    ASSERT_TRUE(line.ok());
    for (const std::vector<const char*>& bare :
         {std::vector<const char*>{"RCVADDR3"}, {"RCVADDR1", "RCVADDR2", "RCVADDR3"}}) {
        SCOPED_TRACE(bare.size());
        form_.reset();
        writeConfig(line.path(), true, "",
                    twoChannels(0) + "[SCAN]\r\nDWENABLED=1\r\nDWTIME=3000\r\n");
        {
            platform::IniFile ini(dir_.filePath("Azimark.INI").toStdString());
            for (const char* key : bare)
                ini.writeString("SITES", key, "00");
            ASSERT_TRUE(ini.save());
        }
        azimark::TAzimarkForm& form = open();
        ASSERT_EQ(form.Sites().Sites()[2]->RXAddress(), 0);
        press("RunBtn");
        EXPECT_EQ(channelsShown(3), (std::vector<QString>{" Low ", " High ", " Low "}));
        press("OffBtn");
    }
}

// The replay makes the track the live run made: the same bearings in, the same track out.
TEST_F(RecordsTest, ReplayMakesTheLiveTrack) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    ASSERT_NE(replayATrackedRun(line, 30), nullptr);
    azimark::TAzimarkForm& form = *form_;
    const track::TTrackState live = form.Tracker().State();
    ASSERT_TRUE(live.Valid);
    const track::TTrackState again = form.ReplayTracker().State();
    ASSERT_TRUE(again.Valid);
    EXPECT_EQ(again.Accepted, live.Accepted);
    EXPECT_EQ(again.Gated, live.Gated);
    EXPECT_EQ(form.ReplayTracker().Finished().size(), form.Tracker().Finished().size());
    // Equal but for the recorded times' rounding to the millisecond.
    EXPECT_NEAR(again.Latitude, live.Latitude, 1e-5);
    EXPECT_NEAR(again.Longitude, live.Longitude, 1e-5);
    EXPECT_NEAR(again.SemiMajor, live.SemiMajor, 1.0);
    EXPECT_NEAR(again.Speed, live.Speed, 0.05);
    // The window draws and tells the replay's track.
    EXPECT_EQ(form.TrackStatus(), track::TrackStatusText(again));
}

// The track of a replay that is rewound, stepped back or moved back on its position bar and
// played on is the track of one straight play: the same bearings in, the same track out.
TEST_F(RecordsTest, ARewoundReplayMakesTheTrackOfOneStraightPlay) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    azimark::TPlaybackForm* replay = replayATrackedRun(line, 24);
    ASSERT_NE(replay, nullptr);
    const track::TTracker& shown = form_->ReplayTracker();
    const track::TTrackState straight = shown.State();
    ASSERT_TRUE(straight.Valid);
    const std::size_t finished = shown.Finished().size();
    const std::size_t points = shown.Current().Points.size();
    auto expectTheStraightTrack = [&](const char* after) {
        SCOPED_TRACE(after);
        const track::TTrackState again = shown.State();
        ASSERT_TRUE(again.Valid);
        EXPECT_EQ(again.TrackId, straight.TrackId);
        EXPECT_EQ(again.Accepted, straight.Accepted);
        EXPECT_EQ(shown.Finished().size(), finished);
        EXPECT_EQ(shown.Current().Points.size(), points);
        EXPECT_EQ(again.Latitude, straight.Latitude);
        EXPECT_EQ(again.Longitude, straight.Longitude);
        EXPECT_EQ(again.SemiMajor, straight.SemiMajor);
    };

    // Rewound to the start (the second record is the last shown going back): nothing of the
    // later records is left; played again to the end.
    replay->RewindButton->click();
    ASSERT_TRUE(waitUntil([&] { return replay->StopButton->isChecked(); }, 30000));
    EXPECT_LE(shown.State().Accepted, 2);
    replay->FastForwardButton->click();
    ASSERT_TRUE(waitUntil([&] { return replay->StopButton->isChecked(); }, 30000));
    expectTheStraightTrack("rewound");

    // Some records back, one by one, and ahead again.
    for (int i = 0; i < 5; ++i)
        replay->GoBackOne->click();
    EXPECT_LT(shown.State().Accepted, straight.Accepted);
    for (int i = 0; i < 7; ++i)
        replay->AdvanceOne->click();
    expectTheStraightTrack("stepped back");

    // The position bar moved back to the middle, then played on.
    replay->FilePositionBar->setValue(replay->FilePositionBar->maximum() / 2);
    EXPECT_LT(shown.State().Accepted, straight.Accepted);
    replay->FastForwardButton->click();
    ASSERT_TRUE(waitUntil([&] { return replay->StopButton->isChecked(); }, 30000));
    expectTheStraightTrack("moved back");
}

namespace {

// The points of the first gx:Track of a KML file, as (longitude, latitude), and its times.
struct KmlTrack {
    std::vector<std::pair<double, double>> coords;
    int whens = 0;
    int tracks = 0;
};
KmlTrack readKmlTrack(const QByteArray& kml) {
    KmlTrack t;
    QXmlStreamReader xml(kml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.qualifiedName() == QLatin1String("gx:Track")) {
            ++t.tracks;
        } else if (t.tracks == 1 && xml.name() == QLatin1String("when")) {
            ++t.whens;
        } else if (t.tracks == 1 && xml.qualifiedName() == QLatin1String("gx:coord")) {
            const QStringList lonLat = xml.readElementText().split(' ');
            if (lonLat.size() >= 2)
                t.coords.emplace_back(lonLat[0].toDouble(), lonLat[1].toDouble());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return t;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// "Include Tracks" in the File menu: off by default, the exports' files are as they always
// were; on, the export of what is shown carries the live track and the export of a playback
// file the track the replay makes of it, each a line with a time per position.
TEST_F(RecordsTest, IncludeTracksPutsTheTracksIntoBothExports) {
    Line line(false);
    ASSERT_TRUE(line.ok());
    writeConfig(line.path(), false, "PLAYBACK=1\r\nRECORD=1\r\n",
                "[CHANNELS]\r\nNUMCHANNELS=1\r\nSELECTED=0\r\nNAME1=Ops\r\nFREQUENCY1=145.5\r\n");
    azimark::TAzimarkForm& form = open();
    QAction* include = form.findChild<QAction*>("IncludeTracks1");
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->text(), QStringLiteral("Include Tracks"));
    EXPECT_FALSE(include->isChecked()) << "off by default";
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return form.Tracker().Current().Points.size() >= 5; }, 30000));
    press("HoldBtn");
    settle();
    const track::TTrackHistory live = form.Tracker().Current();
    ASSERT_TRUE(form.Tracker().Finished().empty());

    // What is shown, as GeoJSON: without the choice no track, with it the live track.
    testsupport::ScriptedFileChooser chooser;
    auto tracksOf = [](const QString& path) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(readAll(path), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        std::vector<QJsonObject> tracks;
        for (const QJsonValue f : doc.object().value("features").toArray())
            if (f["properties"]["kind"].toString() == QLatin1String("track"))
                tracks.push_back(f.toObject());
        return tracks;
    };
    const QString without = dir_.filePath("shown.geojson");
    chooser.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, "Export Bearings and Fix",
                   without);
    form.findChild<QAction*>("ExportFix1")->trigger();
    EXPECT_TRUE(tracksOf(without).empty());
    EXPECT_FALSE(readAll(without).contains("speed_kmh"));

    include->trigger();
    EXPECT_TRUE(platform::IniFile(dir_.filePath("Azimark.INI").toStdString())
                    .readBool("VIEW", "TRACKEXPORT", false))
        << "kept with the settings";
    const QString with = dir_.filePath("tracked.geojson");
    chooser.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, "Export Bearings and Fix",
                   with);
    form.findChild<QAction*>("ExportFix1")->trigger();
    const auto tracks = tracksOf(with);
    ASSERT_EQ(tracks.size(), 1u);
    const QJsonObject& track = tracks[0];
    EXPECT_EQ(track["properties"]["track"].toInt(), live.TrackId);
    EXPECT_EQ(track["properties"]["channel"].toString(), QStringLiteral("Ops"));
    const QJsonArray coords = track["geometry"]["coordinates"].toArray();
    ASSERT_EQ(coords.size(), static_cast<qsizetype>(live.Points.size()));
    EXPECT_EQ(track["properties"]["times"].toArray().size(), coords.size());
    EXPECT_NEAR(coords.last()[0].toDouble(), live.Points.back().Longitude, 1e-6);
    EXPECT_NEAR(coords.last()[1].toDouble(), live.Points.back().Latitude, 1e-6);
    // Its times are the bearings' own, in UTC (the tracker keeps the recording's clock).
    const QDateTime last = QDateTime::fromString(
        track["properties"]["times"].toArray().last().toString(), Qt::ISODateWithMs);
    EXPECT_LE(std::abs(last.msecsTo(QDateTime::currentDateTimeUtc())), 60000)
        << last.toString(Qt::ISODateWithMs).toStdString();

    // The recorded run, as KML: the track the replay makes of it, which is the live one.
    const QString recorded = form.Recorder().FileName();
    press("OffBtn");
    auto exportPlayback = [&](const QString& kml, const std::string& counts) {
        chooser.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, "Export Playback File",
                       recorded);
        chooser.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, "Export Playback File",
                       kml);
        prompts_.expect("Export",
                        testsupport::TextMatch::regex("^Exported " + std::to_string(bearings_) +
                                                      " bearings" + counts + " from " +
                                                      std::to_string(bearings_) + " records\\.$"),
                        platform::Answer::Ok);
        form.findChild<QAction*>("ExportPlayback1")->trigger();
        return readAll(kml);
    };
    const QString runKml = dir_.filePath("run.kml");
    const KmlTrack replayed = readKmlTrack(exportPlayback(runKml, ", [0-9]+ fixes and 1 tracks"));
    EXPECT_EQ(replayed.tracks, 1);
    ASSERT_GE(replayed.coords.size(), live.Points.size());
    EXPECT_EQ(replayed.whens, static_cast<int>(replayed.coords.size()));
    EXPECT_NEAR(replayed.coords.back().first, live.Points.back().Longitude, 1e-4);
    EXPECT_NEAR(replayed.coords.back().second, live.Points.back().Latitude, 1e-4);
    const QString ogr = QStandardPaths::findExecutable("ogrinfo");
    if (!ogr.isEmpty()) {
        QProcess p;
        p.start(ogr, {"-ro", "-al", runKml});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().contains("OGRFeature(Tracks):1\n"));
    }

    // The choice off again: the file exactly as the export has always made it.
    include->trigger();
    const QByteArray plain = exportPlayback(dir_.filePath("plain.kml"), " and [0-9]+ fixes");
    EXPECT_FALSE(plain.contains("Track"));
    fixexport::TPlaybackExportOptions opts;
    opts.HoldTime = 30000; // the options' default
    opts.Estimator = form.Sites().GeoEstimator();
    const auto before = fixexport::FromPlayback(recorded, opts);
    ASSERT_TRUE(before);
    EXPECT_EQ(plain, fixexport::ToKml(before->Set));
}
