// The main window driven as an operator drives it: menu items found by name and triggered,
// prompts answered by the scripted responder, and the settings file read back from disk.
#include "azimarkform.h"
#include "freqselectform.h"
#include "optionsdlg.h"
#include "playbackform.h"
#include "siteeditor.h"
#include "viewcomm.h"

#include "platform/inifile.h"
#include "platform/programhome.h"
#include "platform/winmsg.h"
#include "qtwait.h"
#include "records/playfile.h"
#include "scriptedresponder.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QStyleOptionMenuItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "controls/numedit.h"
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using azimark::TAzimarkForm;

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        home_ = std::make_unique<platform::ScopedProgramHome>(dir_.path());
    }
    void TearDown() override {
        form_.reset();
        home_.reset();
    }

    QString configPath() const { return dir_.filePath("Azimark.INI"); }
    void writeConfig(const QByteArray& text, const QString& name = "Azimark.INI") {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    platform::IniFile onDisk() const { return platform::IniFile(configPath().toStdString()); }

    TAzimarkForm& open() {
        form_ = std::make_unique<TAzimarkForm>();
        return *form_;
    }
    QAction* action(const char* name) {
        auto* a = form_->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QToolButton* button(const char* name) {
        auto* b = form_->findChild<QToolButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<TAzimarkForm> form_;
};

TEST_F(FormTest, WindowHasTheDocumentedControlsMenusAndTimers) {
    TAzimarkForm& form = open();
    EXPECT_EQ(form.windowTitle(), "Azimark");
    struct Item {
        const char* name;
        const char* caption;
        bool enabled;
    } const items[] = {
        {"PageSetup1", "Page Setup", true},
        {"Print1", "Print", true},
        {"FileExit1", "E&xit", true},
        {"BearingLines1", "Bearing Lines", true},
        {"EstimatedPosition1", "Estimated Position", true},
        {"N95ConfidenceEllipse1", "95% Confidence Ellipse", true},
        {"ZoomIn", "Zoom In", false}, // no map yet
        {"ZoomOut", "Zoom Out", false},
        {"MoreMap", "More Maps...", true},
        {"COM1", "COM1", true},
        {"COM81", "COM8", true},
        {"Auto1", "Auto", true},
        {"N150ms1", "150 ms", true},
        {"Help2", "Help...", true},
        {"UsingHelp1", "Using Help...", true},
        {"HelpAbout1", "&About...", true},
        {"Run", "Run", true},
        {"Logging", "Log Bearing Data", true},
        {"Log1", "Log Events", true},
        {"ViewLogFile1", "View Log File", true},
        {"Play1", "Playback...", true},
        {"ScanChannels1", "Scan Channels...", true},
        {"F1", "File Manager...", true},
        {"DisplayCommunicationsData1", "Display Communications Data...", true},
        {"SiteEditor", "Site Editor...", false},
        {"Channels1", "Channels...", true},
        {"DFSettings1", "DF Settings...", false},
        {"Tune1", "Tune Receiver...", true},
        {"Options1", "Options...", true},
        {"Calibrate1", "Calibrate", false},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        QAction* a = action(item.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromLatin1(item.caption));
        EXPECT_EQ(a->isEnabled(), item.enabled);
        // Zoom and the site editor, DF settings and calibration wait for a map or a mode.
    }
    EXPECT_TRUE(action("BearingLines1")->isChecked());
    EXPECT_TRUE(action("COM1")->isChecked());
    EXPECT_TRUE(action("Auto1")->isChecked());
    EXPECT_EQ(action("Print1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    for (auto [name, caption, hint] : {std::tuple{"RunBtn", "Run", "Switch to Run Mode"},
                                       std::tuple{"HoldBtn", "Hold", "Switch to Hold Mode"},
                                       std::tuple{"OffBtn", "Off", "Switch to Off Mode"}}) {
        QToolButton* b = button(name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), caption);
        EXPECT_EQ(b->toolTip(), hint);
    }
    EXPECT_TRUE(button("OffBtn")->isChecked());
    EXPECT_EQ(form.findChild<QLabel*>("ChanName")->toolTip(), "Channel");
    EXPECT_EQ(form.findChild<QLabel*>("MapNameDisp")->toolTip(), "Map Name");

    struct Timer {
        const char* name;
        int interval;
        bool active;
    } const timers[] = {{"CheckTimer", 1000, false},
                        {"SoundTimer", 1000, false},
                        {"Time", 1000, true},
                        {"SplashTimer", 150, true},
                        {"DwellTimer", 15000, false},
                        {"DelayTimer", 1000, false},
                        {"PriorityTimer", 30000, false},
                        {"NoBearingDelayTimer", 1000, false}};
    for (const Timer& t : timers) {
        SCOPED_TRACE(t.name);
        auto* timer = form.findChild<QTimer*>(QString::fromLatin1(t.name));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), t.interval);
        EXPECT_EQ(timer->isActive(), t.active);
    }
    ASSERT_EQ(form.StatusBar()->Panels().size(), 1u);
    EXPECT_EQ(form.StatusBar()->Panels()[0].Width, 50);
    // The log folder is made at start-up.
    EXPECT_TRUE(QDir(dir_.path()).exists("log"));
    // The clock shows the time within a second.
    EXPECT_TRUE(form.findChild<QLabel*>("DateTimeDisp")->text().startsWith(' '));
}

TEST_F(FormTest, MissingFileGivesDefaultsAndCloseWritesThem) {
    TAzimarkForm& form = open();
    EXPECT_TRUE(form.Port().isEmpty() == false); // COMPORT 0 read as its default: COM1
    EXPECT_EQ(form.Port(), "Com1");
    form.close();
    const platform::IniFile ini = onDisk();
    EXPECT_EQ(ini.readInteger("MAP", "NUMMAPS", -1), 0);
    EXPECT_FALSE(ini.valueExists("MAP", "MAPSEL"));
    EXPECT_EQ(ini.readInteger("COM", "COMPORT", -1), 0);
    EXPECT_EQ(ini.readInteger("COM", "DELAY", -1), 0);
    EXPECT_EQ(ini.readInteger("CHANNELS", "NUMCHANNELS", -1), 0);
    EXPECT_EQ(ini.readInteger("OPTIONS", "POLLTIME", -1), 500);
    EXPECT_EQ(ini.readInteger("VIEW", "BEARING", -1), 1);
    EXPECT_EQ(ini.readInteger("SCAN", "DWTIME", -1), 15000);
}

// The track's speed limit: read from the settings file (a file without it keeps 120 km/h and
// is saved without it), set in the Options dialog, and taken by the live tracker and by the
// tracker of a replay opened afterwards.
TEST_F(FormTest, SpeedLimitReachesTheLiveAndTheReplayTracker) {
    struct Case {
        const char* stored;
        double kmh;
        bool written;
    } const cases[] = {{"", 120, false}, {"SPEEDLIMIT=250\r\n", 250, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeConfig(QByteArray("[OPTIONS]\r\nSOUNDALERT=0\r\n") + c.stored);
        TAzimarkForm& form = open();
        EXPECT_EQ(form.Tracker().Options().SpeedLimitKmh, c.kmh);
        form.close();
        EXPECT_EQ(onDisk().valueExists("OPTIONS", "SPEEDLIMIT"), c.written);
        form_.reset();
    }

    TAzimarkForm& form = open();
    QString shown;
    form.RunOptionsDialog = [&](azoptforms::TOptions& dialog) {
        shown = dialog.SpeedLimitEdit->text();
        dialog.SpeedLimitEdit->setText(QStringLiteral("60"));
        return int(QDialog::Accepted);
    };
    form.Options1Click();
    EXPECT_EQ(shown, QStringLiteral("250"));
    EXPECT_EQ(form.Tracker().Options().SpeedLimitKmh, 60);
    EXPECT_EQ(onDisk().readInteger("OPTIONS", "SPEEDLIMIT", -1), 60);

    records::PlaybackHeader header;
    header.sites = {{"North", true, geo::TLatitude::fromDegrees(47.8).ToText(),
                     geo::TLongitude::fromDegrees(-122.3).ToText(), 255, 10, 2}};
    std::string recording = records::HeaderBytes(header);
    const auto bytes = records::EncodeRecord({46000.5, -1, 0, 180, 5});
    recording.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    writeConfig(QByteArray::fromStdString(recording), QStringLiteral("recorded.bpb"));
    testsupport::ScriptedFileChooser files;
    files.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, "Open Playback File",
                 dir_.filePath("recorded.bpb"));
    action("Play1")->trigger();
    ASSERT_TRUE(form.PlaybackMode());
    EXPECT_EQ(form.ReplayTracker().Options().SpeedLimitKmh, 60);
}

TEST_F(FormTest, StoredPortAndDelayEdgeCases) {
    struct Case {
        const char* com;
        const char* checkedPort;
        QString port;
        const char* checkedDelay;
        int writtenPort, writtenDelay;
    } const cases[] = {
        {"COMPORT=9\r\nDELAY=30\r\n", "COM1", QString(), "Auto1", 0, 0},
        {"COMPORT=3\r\nDELAY=100\r\n", "COM41", "Com4", "N100ms1", 3, 100},
        {"COMPORT=7\r\nDELAY=25\r\n", "COM81", "Com8", "N25ms1", 7, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        writeConfig(QByteArray("[COM]\r\n") + c.com);
        TAzimarkForm& form = open();
        EXPECT_TRUE(action(c.checkedPort)->isChecked());
        EXPECT_EQ(form.Port(), c.port);
        EXPECT_TRUE(action(c.checkedDelay)->isChecked());
        form.close();
        EXPECT_EQ(onDisk().readInteger("COM", "COMPORT", -1), c.writtenPort);
        EXPECT_EQ(onDisk().readInteger("COM", "DELAY", -1), c.writtenDelay);
        form_.reset();
    }
}

// An accepted change is on disk at once, before any close: a crash or a power cut (the
// process killed outright) loses nothing.
TEST_F(FormTest, AcceptedChangesAreWrittenAtOnce) {
    open();
    action("N50ms1")->trigger();
    EXPECT_EQ(onDisk().readInteger("COM", "DELAY", -1), 50);
    action("COM31")->trigger();
    EXPECT_EQ(onDisk().readInteger("COM", "COMPORT", -1), 2);
    EXPECT_EQ(form_->Port(), "Com3");
    action("EstimatedPosition1")->trigger();
    EXPECT_EQ(onDisk().readInteger("VIEW", "ESTPOS", -1), 1);
    action("BearingLines1")->trigger();
    EXPECT_EQ(onDisk().readInteger("VIEW", "BEARING", -1), 0);
    // No temporary file is left behind by the saves.
    EXPECT_EQ(QDir(dir_.path()).entryList({"*.INI*", "*.tmp", "*~"}, QDir::Files),
              QStringList{"Azimark.INI"});
}

TEST_F(FormTest, LockedMenusStayLockedButStartUpAppliesTheStoredChoice) {
    const std::string stored = options::HashPassword("pw");
    writeConfig(QByteArray::fromStdString("[COM]\r\nCOMPORT=4\r\nDELAY=150\r\n"
                                          "[OPTIONS]\r\nLOWVALUE=" +
                                          stored + "\r\nSERCHECK=1\r\nSAMPCHECK=1\r\n"));
    TAzimarkForm& form = open(); // no prompt at start-up: the responder would fail the test
    EXPECT_EQ(form.Port(), "Com5");
    EXPECT_TRUE(action("N150ms1")->isChecked());
    // A wrong password leaves the choices as they were.
    form.AskPassword = [](const options::TPasswordRequest&) {
        options::TPasswordEntry e;
        e.First = "wrong";
        return e;
    };
    prompts_.allow("Password Error", "Incorrect password entered", platform::Answer::Ok);
    action("COM21")->trigger();
    EXPECT_EQ(form.Port(), "Com5");
    EXPECT_TRUE(action("COM51")->isChecked());
    action("Auto1")->trigger();
    EXPECT_TRUE(action("N150ms1")->isChecked());
    EXPECT_EQ(form.Com().DELAY, 150u);
    form.close();
    // The stored form of the password is kept as it is.
    EXPECT_EQ(onDisk().readString("OPTIONS", "LOWVALUE"), stored);
}

// The site keys as the window reads them at start-up and writes them back.
TEST_F(FormTest, SiteKeysOfAnOlderFile) {
    writeConfig("[SITES]\r\nNUMSITE=3\r\n"
                "NAME1=A\r\nCOLOR1=Navy\r\nDFADDR1=0A\r\n"
                "NAME2=B\r\nCOLOR2=Plum\r\nDFADDR2=a\r\n"
                "NAME3=C\r\nSITECOLOR3=255\r\nCOLOR3=Navy\r\n");
    TAzimarkForm& form = open();
    const auto& sites = form.Sites().Sites();
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0]->Colour(), 0x800000u); // navy
    EXPECT_EQ(sites[1]->Colour(), 0x000000u); // not one of the twelve: the initial colour stays
    EXPECT_EQ(sites[2]->Colour(), 0x0000FFu); // SITECOLOR wins over COLOR
    EXPECT_EQ(sites[0]->DFAddress(), 10);
    EXPECT_EQ(sites[1]->DFAddress(), 10);
    form.close();
    const platform::IniFile ini = onDisk();
    EXPECT_EQ(ini.readString("SITES", "DFADDR1"), "0A");
    EXPECT_EQ(ini.readString("SITES", "DFADDR2"), "0A");
    EXPECT_EQ(ini.readInteger("SITES", "SITECOLOR1", -2), 0x800000);
    EXPECT_EQ(ini.readInteger("SITES", "NUMSITE", -1), 3);
}

// The site readouts of the status bar keep their site colours and stay readable on a dark
// desktop theme: behind each text the colour that surrounds its strokes contrasts with them.
TEST_F(FormTest, SitePanelsStayReadableOnADarkPalette) {
    // Blue, Purple and Green: nearly invisible on a dark panel.
    const sites::TColor colours[] = {0xFF0000, 0x800080, 0x008000};
    QByteArray ini = "[SITES]\r\nNUMSITE=3\r\n";
    for (int n = 1; n <= 3; ++n)
        ini += QStringLiteral("NAME%1=S%1\r\nDFADDR%1=0%1\r\nSITECOLOR%1=%2\r\n")
                   .arg(n)
                   .arg(colours[n - 1])
                   .toLatin1();
    writeConfig(ini);
    TAzimarkForm& form = open();
    QPalette dark = form.palette();
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    form.StatusBar()->setPalette(dark);
    form.resize(800, 600);
    form.BuildSitePanels();
    const QImage bar = form.StatusBar()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QColor ink = sites::ToQColor(colours[i]);
        const QRect panel = form.StatusBar()->PanelRect(i).adjusted(2, 2, -2, -2);
        auto near = [&](QColor c) {
            return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                       std::abs(c.blue() - ink.blue()) <
                   60;
        };
        // The strokes' box, then the commonest other colour inside it.
        QRect strokes;
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x)
                if (near(bar.pixelColor(x, y)))
                    strokes |= QRect(x, y, 1, 1);
        ASSERT_FALSE(strokes.isEmpty()) << "the text keeps its site colour";
        std::map<QRgb, int> around;
        for (int y = strokes.top(); y <= strokes.bottom(); ++y)
            for (int x = strokes.left(); x <= strokes.right(); ++x)
                if (!near(bar.pixelColor(x, y)))
                    ++around[bar.pixel(x, y)];
        const auto backdrop = std::max_element(
            around.begin(), around.end(), [](auto& a, auto& b) { return a.second < b.second; });
        ASSERT_NE(backdrop, around.end());
        EXPECT_GE(azimark::ContrastRatio(ink, QColor::fromRgb(backdrop->first)), 3.0)
            << QColor::fromRgb(backdrop->first).name().toStdString();
    }
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// A bearing repaints the status-bar panel of its own site, not the row: a console of hundreds
// of sites would otherwise draw every panel for every bearing.
TEST_F(FormTest, ABearingRepaintsItsOwnSitePanelOnly) {
    constexpr int kSites = 30;
    QByteArray ini = "[SITES]\r\nNUMSITE=" + QByteArray::number(kSites) + "\r\n";
    for (int n = 1; n <= kSites; ++n)
        ini += QStringLiteral("NAME%1=S%1\r\nDFADDR%1=%2\r\n").arg(n).arg(n, 2, 16).toLatin1();
    writeConfig(ini);
    // The serial line is not mapped here: opening it fails and says so.
    prompts_.allow("Communications Error", testsupport::TextMatch::contains("could not be opened"),
                   platform::Answer::Ok);
    TAzimarkForm& form = open();
    form.resize(1700, 400);
    form.BuildSitePanels();
    std::map<int, int> drawn;
    auto draw = form.StatusBar()->OnDrawPanel;
    form.StatusBar()->OnDrawPanel = [&](QPainter& canvas, int index, const QRect& rect) {
        ++drawn[index];
        draw(canvas, index, rect);
    };
    form.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawn.size() == kSites + 1; }, 5000));
    testsupport::pumpFor(50);
    drawn.clear();
    sites::TSite* site = form.Sites().SiteWithIndex(7);
    ASSERT_NE(site, nullptr);
    form.MainWindowMessage(platform::WM_NEW_BEARING, site->Id(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawn.count(7) != 0; }, 5000));
    testsupport::pumpFor(50);
    EXPECT_EQ(drawn, (std::map<int, int>{{7, 1}}));

    // A burst of bearings set on the site (as they come over its link): its panel alone is
    // drawn, once, and shows the newest.
    std::string shown;
    form.StatusBar()->OnDrawPanel = [&](QPainter& canvas, int index, const QRect& rect) {
        ++drawn[index];
        if (index == 7)
            shown = form.SitePanelLook(index).Text;
        draw(canvas, index, rect);
    };
    testsupport::pumpFor(50);
    drawn.clear();
    for (int b = 100; b < 120; ++b)
        form.Sites().SetBearing(*site, b, 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawn.count(7) != 0; }, 5000));
    testsupport::pumpFor(2 * azimark::TStatusPanels::kPanelRepaintMs);
    EXPECT_EQ(drawn, (std::map<int, int>{{7, 1}}));
    EXPECT_EQ(shown, "119 S5");

    // With the track shown, bearings coming one by one draw the map and the track's panel
    // (between the sites' and the message panel) a few times, not once per bearing.
    action("TrackTrail1")->trigger();
    ASSERT_EQ(form.StatusBar()->Panels().size(), std::size_t(kSites + 2));
    form.MapView().Map()->resize(400, 200); // no map is loaded: the widget has no size of its own
    PaintCounter mapPaints(form.MapView().Map());
    testsupport::pumpFor(2 * azimark::TStatusPanels::kPanelRepaintMs);
    drawn.clear();
    mapPaints.count = 0;
    for (int n = 0; n < 20; ++n) {
        form.MainWindowMessage(platform::WM_NEW_BEARING, site->Id(), 0);
        testsupport::pumpFor(10);
    }
    testsupport::pumpFor(2 * azimark::TStatusPanels::kPanelRepaintMs);
    EXPECT_LE(mapPaints.count, 6);
    EXPECT_GE(mapPaints.count, 1);
    EXPECT_EQ(drawn.size(), 2u); // the site's panel and the track's
    EXPECT_TRUE(drawn.count(kSites));
}

// The console's tool windows stay above the console (they are its own), but not above every
// window: a box or dialog raised over the console must never open behind one of them.
TEST_F(FormTest, ToolWindowsStayAboveTheConsoleOnly) {
    TAzimarkForm& form = open();
    azimark::TPlaybackForm playback(&form); // as the console opens a replay
    action("Tune1")->trigger();
    const std::pair<const char*, QWidget*> windows[] = {
        {"site editor", &form.SiteEditorForm()},
        {"frequency selector", form.findChild<dialogs::TFreqSelectForm*>()},
        {"communications view", &form.ViewComm()},
        {"playback", &playback},
    };
    for (auto [name, w] : windows) {
        SCOPED_TRACE(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowType(), Qt::Tool);
        EXPECT_EQ(w->parentWidget(), &form);
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

// A home that keeps no view opens with every site in view, at the window's size; "Show All
// Sites" brings them back after the operator zoomed in; a stored view is kept as it was.
TEST_F(FormTest, ViewShowsAllSites) {
    const QString demo = QString::fromUtf8(DF_DEMO_MAP);
    const QByteArray sitesAndMap =
        "[SITES]\r\nNUMSITE=5\r\n"
        "NAME1=North\r\nLATITUDE1=N47\xb0 48' 00.0\"\r\nLONGITUDE1=W 122\xb0 18' 00.0\"\r\n"
        "NAME2=East\r\nLATITUDE2=N47\xb0 27' 00.0\"\r\nLONGITUDE2=W 121\xb0 51' 00.0\"\r\n"
        "NAME3=South\r\nLATITUDE3=N47\xb0 09' 00.0\"\r\nLONGITUDE3=W 122\xb0 27' 00.0\"\r\n"
        "NAME4=West\r\nLATITUDE4=N47\xb0 33' 00.0\"\r\nLONGITUDE4=W 122\xb0 45' 00.0\"\r\n"
        "NAME5=Ridge\r\nLATITUDE5=N47\xb0 42' 00.0\"\r\nLONGITUDE5=W 121\xb0 57' 00.0\"\r\n"
        "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" +
        demo.toUtf8() + "\r\n";
    auto allInView = [&] {
        for (const auto& site : form_->Sites().Sites())
            if (!form_->MapView().InView(site->Location()))
                return false;
        return true;
    };
    // Nothing answers the first contact here; the view does not wait for it.
    prompts_.allow("DF Response Error", testsupport::TextMatch::any(), platform::Answer::No);
    writeConfig(sitesAndMap);
    TAzimarkForm& form = open();
    form.resize(640, 480);
    form.show();
    ASSERT_TRUE(form.MapView().Map()->HasPicture());
    EXPECT_TRUE(testsupport::waitUntil(allInView, 5000));
    // At its full size the picture is larger than the window: the fit chose a zoom out.
    const int fitted = form.MapView().ZoomLevel();
    EXPECT_LT(fitted, 0);

    action("ZoomIn")->trigger();
    action("ZoomIn")->trigger();
    form.resize(700, 500); // the operator's view stays
    QCoreApplication::processEvents();
    EXPECT_EQ(form.MapView().ZoomLevel(), fitted + 2);
    EXPECT_FALSE(allInView());
    action("ShowAllSites1")->trigger();
    EXPECT_TRUE(allInView());
    EXPECT_EQ(onDisk().readInteger("VIEW", "ZOOM", 99), form.MapView().ZoomLevel());
    form_.reset();

    writeConfig(sitesAndMap + "[VIEW]\r\nZOOM=0\r\nHSCROLL=0\r\nVSCROLL=0\r\n");
    open().resize(640, 480);
    form_->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->MapView().ZoomLevel(), 0);
    EXPECT_EQ(form_->MapView().ScrollPosition(), QPoint(0, 0));
}

TEST_F(FormTest, OlderConfigurationFileIsTakenOver) {
    writeConfig("[COM]\r\nCOMPORT=1\r\n[SITES]\r\nNUMSITE=1\r\nNAME1=North\r\n", "azmconf.ini");
    TAzimarkForm& form = open();
    EXPECT_EQ(form.Port(), "Com2");
    EXPECT_FALSE(QFile::exists(dir_.filePath("azmconf.ini")));
    form.close();
    // Sections the window does not write are kept.
    EXPECT_EQ(onDisk().readString("SITES", "NAME1"), "North");
}

TEST_F(FormTest, MapMenuLoadsTheSelectedMapAndKeepsZoom) {
    const QString demo = QString::fromUtf8(DF_DEMO_MAP);
    ASSERT_TRUE(QFile::exists(demo));
    writeConfig(QByteArray("[MAP]\r\nNUMMAPS=2\r\nMAPSEL=0\r\nMAP0=") + demo.toUtf8() +
                "\r\nMAP1=/nonexistent/Gone.map\r\n[VIEW]\r\nZOOM=1\r\n");
    TAzimarkForm& form = open();
    ASSERT_TRUE(form.MapView().Map()->HasPicture());
    EXPECT_EQ(form.MapView().ZoomLevel(), 1);
    EXPECT_EQ(form.findChild<QLabel*>("MapNameDisp")->text(), " Sound Region ");
    EXPECT_TRUE(action("ZoomIn")->isEnabled());
    ASSERT_EQ(form.MapList().Items().size(), 1u); // the missing file is skipped
    action("ZoomOut")->trigger();
    EXPECT_EQ(onDisk().readInteger("VIEW", "ZOOM", -9), 0);
    form.close();
    const platform::IniFile ini = onDisk();
    EXPECT_EQ(ini.readInteger("MAP", "NUMMAPS", -1), 1);
    EXPECT_EQ(ini.readInteger("MAP", "MAPSEL", -1), 0);
    EXPECT_EQ(QString::fromStdString(ini.readString("MAP", "MAP0")), demo);
}

TEST_F(FormTest, MouseOnTheMap) {
    const std::string demo = DF_DEMO_MAP;
    writeConfig(QByteArray::fromStdString(
        "[SITES]\r\nNUMSITE=1\r\nNAME1=North\r\nLATITUDE1=" +
        geo::TLatitude::fromDegrees(47.8).ToText() +
        "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-122.3).ToText() +
        "\r\n[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + demo + "\r\n"));
    TAzimarkForm& form = open();
    form.resize(900, 700);
    form.show();
    const sites::TSite& site = *form.Sites().Sites().at(0);
    const QPoint at(site.ScreenX(), site.ScreenY());
    // The position readout follows the pointer.
    form.MapImageMouseMove(at);
    const QString text = form.findChild<QLabel*>("LatLongDisp")->text();
    EXPECT_TRUE(text.startsWith(" N47")) << text.toStdString();
    EXPECT_TRUE(text.contains("W 122")) << text.toStdString();
    // The pop-up's items over a site in Off mode, and over nothing.
    form.MapPopupPopup(at);
    EXPECT_TRUE(action("Disable1")->isVisible());
    EXPECT_TRUE(action("SiteEditor2")->isVisible());
    EXPECT_FALSE(action("AddVirtualSite1")->isVisible());
    EXPECT_FALSE(action("Calibrate1")->isVisible());
    form.findChild<QMenu*>("MapPopup")->close();
    form.MapPopupPopup(at + QPoint(200, 200));
    EXPECT_FALSE(action("Disable1")->isVisible());
    EXPECT_FALSE(action("SiteEditor2")->isVisible());
    // Only the pop-up's item: the Setup menu keeps its own.
    EXPECT_TRUE(action("SiteEditor")->isVisible());
    EXPECT_TRUE(action("SiteEditor")->isEnabled());
    EXPECT_TRUE(action("AddVirtualSite1")->isVisible());
    form.findChild<QMenu*>("MapPopup")->close();
    // Disabling the site from the pop-up is kept at once.
    form.MapPopupPopup(at);
    action("Disable1")->trigger();
    form.findChild<QMenu*>("MapPopup")->close();
    EXPECT_EQ(onDisk().readInteger("SITES", "ENABLED1", -1), 0);
}

// A run with no map items writes NUMMAPS 0; the next start lists the "Map" folder, none loaded.
TEST_F(FormTest, WithoutMapItemsTheMapFolderIsListed) {
    open().close();
    EXPECT_EQ(onDisk().readInteger("MAP", "NUMMAPS", -1), 0);
    form_.reset();
    ASSERT_TRUE(QDir(dir_.path()).mkpath("Map"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(DF_DEMO_MAP), dir_.filePath("Map/Coast.map")));
    TAzimarkForm& form = open();
    ASSERT_EQ(form.MapList().Items().size(), 1u);
    EXPECT_EQ(form.MapList().Items()[0].caption, "Coast");
    // The first map listed is shown at once, checked in the menu.
    EXPECT_TRUE(form.MapView().Map()->HasPicture());
    QMenu* menu = form.findChild<QMenu*>("Map1");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(action("SiteEditor")->isEnabled());
    menu->actions()[0]->trigger(); // choosing it keeps it
    EXPECT_TRUE(form.MapView().Map()->HasPicture());
    EXPECT_EQ(onDisk().readInteger("MAP", "NUMMAPS", -1), 1);
    EXPECT_EQ(onDisk().readInteger("MAP", "MAPSEL", -1), 0);
}

TEST_F(FormTest, MoreMapsOpensAChosenMap) {
    const QString demo = QString::fromUtf8(DF_DEMO_MAP);
    testsupport::ScriptedFileChooser files;
    files.expect(testsupport::ScriptedFileChooser::Kind::OpenFile, testsupport::TextMatch::any(),
                 demo);
    open();
    // No map yet: nothing to edit sites on.
    EXPECT_FALSE(action("SiteEditor")->isEnabled());
    EXPECT_FALSE(action("DFSettings1")->isEnabled());
    action("MoreMap")->trigger();
    ASSERT_TRUE(form_->MapView().Map()->HasPicture());
    EXPECT_TRUE(action("SiteEditor")->isEnabled());
    EXPECT_TRUE(action("DFSettings1")->isEnabled());
    EXPECT_TRUE(action("ZoomIn")->isEnabled());
    EXPECT_EQ(onDisk().readInteger("MAP", "NUMMAPS", -1), 1);
    EXPECT_EQ(onDisk().readInteger("MAP", "MAPSEL", -1), 0);
}

TEST_F(FormTest, ModesFollowTheTransitionTable) {
    TAzimarkForm& form = open();
    auto* check = form.findChild<QTimer*>("CheckTimer");
    button("RunBtn")->click();
    EXPECT_EQ(form.CurrentMode(), cycle::Mode::Run);
    EXPECT_EQ(form.RunTag(), 1);
    EXPECT_TRUE(check->isActive());
    EXPECT_FALSE(action("Print1")->isEnabled());
    EXPECT_FALSE(action("COM1")->isEnabled());
    // Nothing that changes the poll times or deletes logs while polling.
    EXPECT_FALSE(action("Options1")->isEnabled());
    EXPECT_FALSE(action("F1")->isEnabled());
    button("HoldBtn")->click();
    EXPECT_EQ(form.CurrentMode(), cycle::Mode::Hold);
    EXPECT_FALSE(check->isActive());
    EXPECT_TRUE(action("Print1")->isEnabled());
    EXPECT_FALSE(action("Options1")->isEnabled());
    EXPECT_FALSE(action("F1")->isEnabled());
    EXPECT_EQ(form.RunTag(), 1);
    button("OffBtn")->click();
    EXPECT_EQ(form.RunTag(), 0);
    EXPECT_TRUE(action("COM1")->isEnabled());
    EXPECT_TRUE(action("Options1")->isEnabled());
    EXPECT_TRUE(action("F1")->isEnabled());
    EXPECT_EQ(form.StatusBar()->Panels().size(), 1u);
    action("Run")->trigger();
    EXPECT_TRUE(button("RunBtn")->isChecked());
}

TEST_F(FormTest, PrintsTheWindowToPdf) {
    TAzimarkForm& form = open();
    form.resize(800, 600);
    const QString pdf = dir_.filePath("window.pdf");
    form.Printer().setOutputFormat(QPrinter::PdfFormat);
    form.Printer().setOutputFileName(pdf);
    int dialogs = 0;
    form.RunPrintDialog = [&](QPrinter&) { return ++dialogs, true; };
    action("Print1")->trigger();
    EXPECT_EQ(dialogs, 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_GT(f.size(), 1000);
    f.close();
    QFile::remove(pdf);

    // F1 prints at once, without the dialog.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &f1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFile::exists(pdf));

    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    form.RunPrintDialog = [](QPrinter&) { return false; };
    action("Print1")->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(FormTest, HelpOpensTheOperatorsGuide) {
    TAzimarkForm& form = open();
    std::vector<QUrl> opened;
    form.OpenHelpPage = [&](const QUrl& url) { return opened.push_back(url), true; };
    action("Help2")->trigger();
    action("UsingHelp1")->trigger();
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_TRUE(opened[0].isLocalFile());
    QFile guide(opened[0].toLocalFile());
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    const QByteArray text = guide.readAll();
    EXPECT_TRUE(text.contains("id=\"using-help\""));
    EXPECT_EQ(opened[1].fragment(), "using-help");

    // A guide that cannot be opened is told.
    form.OpenHelpPage = [](const QUrl&) { return false; };
    prompts_.expect("Help", testsupport::TextMatch::contains("could not be opened"),
                    platform::Answer::Ok);
    action("Help2")->trigger();
}

TEST_F(FormTest, ChannelMenuListsEnabledChannels) {
    writeConfig("[CHANNELS]\r\nNUMCHANNELS=3\r\nSELECTED=2\r\nNAME1=Tower\r\nFREQUENCY1=145.5\r\n"
                "NAME2=Hidden\r\nENABLED2=0\r\nNAME3=Ops\r\nFREQUENCY3=433.125\r\n");
    TAzimarkForm& form = open();
    QMenu* menu = form.findChild<QMenu*>("Channel1");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Tower", "Ops"}));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    // Drawn as radio items, as a choice of one channel is.
    struct Probe : QMenu {
        using QMenu::initStyleOption;
    } probe;
    for (QAction* a : menu->actions()) {
        QStyleOptionMenuItem item;
        probe.initStyleOption(&item, a);
        EXPECT_EQ(item.checkType, QStyleOptionMenuItem::Exclusive) << a->text().toStdString();
    }
    EXPECT_EQ(form.findChild<QLabel*>("ChanName")->text(), " Ops ");
    menu->actions()[0]->trigger();
    EXPECT_EQ(onDisk().readInteger("CHANNELS", "SELECTED", -1), 0);
    EXPECT_EQ(onDisk().readString("CHANNELS", "NAME2"), "Hidden");
}

// "Tune Receiver..." and Ctrl+T show the one frequency selector; a frequency set there that a
// channel has selects that channel (tuning itself is the channel tests' business).
TEST_F(FormTest, FrequencySelectorOpensFromTheMenuAndCtrlTAndSelectsByFrequency) {
    writeConfig("[CHANNELS]\r\nNUMCHANNELS=2\r\nSELECTED=0\r\nNAME1=Tower\r\nFREQUENCY1=145.5\r\n"
                "NAME2=Ops\r\nFREQUENCY2=433.125\r\n");
    TAzimarkForm& form = open();
    auto* selector = form.findChild<dialogs::TFreqSelectForm*>();
    ASSERT_NE(selector, nullptr);
    EXPECT_FALSE(selector->isVisible());
    QTest::keyClick(&form, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(selector->isVisible());
    selector->hide();
    action("Tune1")->trigger();
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(form.findChildren<dialogs::TFreqSelectForm*>().size(), 1);

    selector->FrequencyText->setText(QStringLiteral("433.125"));
    selector->SetFreqButClick();
    QMenu* menu = form.findChild<QMenu*>("Channel1");
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());

    // A frequency being typed stays while the console stays on its channel, whatever else
    // passes through the Channel menu's update (a scan timer tick here).
    selector->FrequencyText->setText(QStringLiteral("146.000"));
    form.DwellTimerTimer();
    EXPECT_EQ(selector->FrequencyText->text(), QStringLiteral("146.000"));
}

} // namespace
