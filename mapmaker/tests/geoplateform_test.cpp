// Geoplate's window driven as an operator drives it: import, the two-point
// fix through the point dialog, the readout, the format dialog and the save,
// with the saved map read back by the tracking console's map code.
#include "gdalfixture.h"

#include "geoplateform.h"
#include "mapformat.h"
#include "pictureview.h"
#include "pointdlg.h"

#include "controls/floatintedit.h"
#include "geo/mapfile.h"
#include "geo/maptransform.h"
#include "platform/guide.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>

namespace mapmakertest {
namespace {

using testsupport::TextMatch;
using Kind = platform::FileRequest::Kind;

// What the operator types into the point dialog.
struct Typed {
    int latDir;
    int latDeg;
    double latMin, latSec;
    int lonDir;
    int lonDeg;
    double lonMin, lonSec;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture_ = testPicture(400, 300, 40);
        bmp_ = dir_.filePath("hills.bmp");
        QFile f(bmp_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(geo::writeBitmap(f, picture_, geo::BitmapDepth::Rgb24));
        f.close();
        form_ = std::make_unique<mapmaker::TForm1>();
        form_->setDialogRunner([this](QDialog& d) { return answer(d); });
        form_->show();
    }

    // The dialogs as the operator fills them in: the next typed point, or
    // the next format choice; nothing queued means Cancel.
    bool answer(QDialog& d) {
        if (auto* p = dynamic_cast<mapmaker::TEnterPoint*>(&d)) {
            if (points_.empty())
                return false;
            const Typed t = points_.front();
            points_.pop_front();
            type(p, "LatDirBox", t.latDir);
            typeText(p, "LatDegEdit", QString::number(t.latDeg));
            typeText(p, "LatMinEdit", QString::number(t.latMin));
            typeText(p, "LatSecEdit", QString::number(t.latSec));
            type(p, "LongDirBox", t.lonDir);
            typeText(p, "LongDegEdit", QString::number(t.lonDeg));
            typeText(p, "LongMinEdit", QString::number(t.lonMin));
            typeText(p, "LongSecEdit", QString::number(t.lonSec));
            return true;
        }
        if (auto* f = dynamic_cast<mapmaker::TMapFormatDlg*>(&d)) {
            ++formatShown_;
            if (format_ >= 0)
                f->findChild<QRadioButton*>(format_ == 1 ? "Item1" : "Item0")->click();
            return true;
        }
        ADD_FAILURE() << "unexpected dialog";
        return false;
    }
    static void type(QDialog* d, const char* name, int index) {
        auto* box = d->findChild<QComboBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        box->setCurrentIndex(index);
    }
    static void typeText(QDialog* d, const char* name, const QString& text) {
        auto* e = d->findChild<QLineEdit*>(name);
        ASSERT_NE(e, nullptr) << name;
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    QToolButton* button(const char* name) { return form_->findChild<QToolButton*>(name); }
    QAction* action(const char* name) { return form_->findChild<QAction*>(name); }
    QString readout() { return form_->findChild<QLabel*>("PositionDisp")->text(); }
    void click(QPoint pixel) { QTest::mouseClick(&form_->Image1(), Qt::LeftButton, {}, pixel); }
    void importBitmap() {
        files_.expect(Kind::OpenFile, TextMatch::any(), bmp_);
        button("Open")->click();
        ASSERT_EQ(form_->PictureFile(), bmp_);
    }
    // The example fix: (100, 50) at 35 N 118 W and (300, 250) at 34 N 117 W.
    void fixExample() {
        points_.push_back({0, 35, 0, 0, 1, 118, 0, 0});
        button("FixPt1")->click();
        click({100, 50});
        points_.push_back({0, 34, 0, 0, 1, 117, 0, 0});
        button("FixPt2")->click();
        click({300, 250});
    }

    QTemporaryDir dir_;
    QImage picture_;
    QString bmp_;
    testsupport::ScriptedResponder prompts_;
    testsupport::ScriptedFileChooser files_;
    std::unique_ptr<mapmaker::TForm1> form_;
    std::deque<Typed> points_;
    int format_ = -1;
    int formatShown_ = 0;
};

TEST_F(FormTest, FixTwoPointsSaveAndTheConsoleReadsTheMap) {
    EXPECT_EQ(form_->windowTitle(), "Geoplate");
    EXPECT_FALSE(button("SaveBtn")->isEnabled());
    EXPECT_EQ(button("Open")->toolTip(), "Import File");
    importBitmap();
    EXPECT_TRUE(button("FixPt1")->isEnabled());
    EXPECT_TRUE(action("ClearPointsMenu")->isEnabled());

    // A click with no fix button down does nothing.
    click({10, 10});
    EXPECT_TRUE(form_->Image1().crosses().empty());

    // Pressing a button checks its menu item; only one may be down.
    button("FixPt1")->click();
    EXPECT_TRUE(action("FixPointMenu1")->isChecked());
    button("FixPt2")->click();
    EXPECT_FALSE(button("FixPt1")->isChecked());
    button("FixPt2")->click();
    EXPECT_FALSE(button("FixPt2")->isChecked());

    // Cancelling the point dialog fixes nothing.
    button("FixPt1")->click();
    click({100, 50});
    EXPECT_TRUE(button("FixPt1")->isEnabled());
    EXPECT_TRUE(form_->Image1().crosses().empty());
    button("FixPt1")->click(); // up again

    fixExample();
    EXPECT_FALSE(button("FixPt1")->isEnabled());
    EXPECT_FALSE(button("FixPt2")->isEnabled());
    ASSERT_EQ(form_->Image1().crosses().size(), 2u);
    EXPECT_EQ(form_->Image1().crosses()[0].at, QPoint(100, 50));
    EXPECT_EQ(form_->Image1().crosses()[0].colour, QColor(Qt::red));
    EXPECT_EQ(form_->Image1().crosses()[1].colour, QColor(Qt::blue));
    ASSERT_TRUE(form_->Georef());
    EXPECT_DOUBLE_EQ(form_->Georef()->edges.x1, -118.5);
    EXPECT_DOUBLE_EQ(form_->Georef()->edges.y1, 33.75);
    EXPECT_DOUBLE_EQ(form_->Georef()->edges.x2, -116.5);
    EXPECT_DOUBLE_EQ(form_->Georef()->edges.y2, 35.25);
    EXPECT_TRUE(button("SaveBtn")->isEnabled());
    EXPECT_TRUE(action("SaveMap1")->isEnabled());

    // The readout follows the mouse.
    QTest::mouseMove(&form_->Image1(), {200, 150});
    EXPECT_EQ(readout(), QString::fromUtf8("N34° 30' 00.0\"  W 117° 30' 00.0\""));
    action("Minutes1")->trigger();
    QTest::mouseMove(&form_->Image1(), {100, 50});
    EXPECT_EQ(readout(), QString::fromUtf8("N35° 00.000'  W 118° 00.000'"));

    // Save as an 8-bit map.
    const QString map = dir_.filePath("hills.map");
    files_.expect(Kind::SaveFile, "Save Map", dir_.filePath("hills"));
    format_ = 1;
    button("SaveBtn")->click();
    EXPECT_EQ(formatShown_, 1);
    EXPECT_EQ(files_.seen().back().filter, "Map Files (*.map)|*.map");
    EXPECT_TRUE(files_.seen().back().confirmOverwrite);
    EXPECT_FALSE(button("SaveBtn")->isEnabled()); // once per fix
    action("SaveMap1")->trigger();                // does nothing now

    // The console's map code reads it with the same georeference, and the
    // fixed points land on the pixels that were clicked.
    QString error;
    const auto read = geo::readMapFile(map, &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->coord, form_->Georef()->edges);
    EXPECT_EQ(read->picture.size(), QSize(400, 300));
    geo::TMapTransform t;
    t.SetMapCoordinates(read->coord);
    t.SetSize(400, 300);
    t.CalcTransformParms();
    int x = 0, y = 0;
    t.MapToScreen(form_->Point(2).location, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(300, 250));
    // The crosses are not in the saved picture (8 bits: the picture has 80
    // colours, so they are kept exactly).
    EXPECT_EQ(read->picture.convertToFormat(QImage::Format_RGB888), picture_);

    // Closing after the save does not ask.
    EXPECT_TRUE(form_->close());
}

TEST_F(FormTest, TwentyFourBitsByDefaultAndThePicturesOwnPixels) {
    importBitmap();
    fixExample();
    files_.expect(Kind::SaveFile, "Save Map", dir_.filePath("a.map"));
    action("SaveMap1")->trigger();
    const auto read = geo::readMapFile(dir_.filePath("a.map"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->picture.format(), QImage::Format_BGR888);
    EXPECT_EQ(read->picture.convertToFormat(QImage::Format_RGB888), picture_);
}

// A save that meets the file-size limit says which file and why; the fixed map stays in the
// window, unsaved, and saves once there is room.
TEST_F(FormTest, AFailedSaveNamesTheFileAndKeepsTheWork) {
    importBitmap();
    fixExample();
    const auto previous = std::signal(SIGXFSZ, SIG_IGN); // as the program's start-up does
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    small.rlim_cur = 16 * 1024;
    files_.expect(Kind::SaveFile, "Save Map", dir_.filePath("a.map"));
    prompts_.expect("Geoplate", TextMatch::exact("Cannot write file \"a.map\". File too large"),
                    platform::Answer::Ok);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    action("SaveMap1")->trigger();
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_FALSE(QFile::exists(dir_.filePath("a.map")));
    EXPECT_TRUE(action("SaveMap1")->isEnabled()) << "the map is still unsaved";

    files_.expect(Kind::SaveFile, "Save Map", dir_.filePath("a.map"));
    action("SaveMap1")->trigger();
    EXPECT_TRUE(geo::readMapFile(dir_.filePath("a.map")));
    EXPECT_FALSE(action("SaveMap1")->isEnabled());
}

TEST_F(FormTest, PointsInOneRowAreRefusedAndNothingIsSaved) {
    importBitmap();
    points_.push_back({0, 35, 0, 0, 1, 118, 0, 0});
    points_.push_back({0, 34, 0, 0, 1, 117, 0, 0});
    button("FixPt1")->click();
    click({100, 50});
    prompts_.expect("Geoplate", TextMatch::contains("same pixel row"), platform::Answer::Ok);
    action("FixPointMenu2")->trigger();
    EXPECT_TRUE(button("FixPt2")->isChecked());
    click({300, 50});
    EXPECT_FALSE(button("SaveBtn")->isEnabled());
    EXPECT_FALSE(form_->Georef());
    // Clear Points starts over on the same picture.
    action("ClearPointsMenu")->trigger();
    EXPECT_TRUE(button("FixPt1")->isEnabled());
    EXPECT_TRUE(form_->Image1().crosses().empty());
    EXPECT_TRUE(readout().isEmpty());
}

TEST_F(FormTest, UnsavedFixIsAskedAboutOnImportAndClose) {
    importBitmap();
    fixExample();
    // Import: Cancel keeps the picture and the points.
    prompts_.expect("Save Map?", "Would you like to save the current map?",
                    platform::Answer::Cancel);
    button("Open")->click();
    EXPECT_TRUE(button("SaveBtn")->isEnabled());
    EXPECT_EQ(form_->Image1().crosses().size(), 2u);
    // Close: Cancel keeps the window, No closes it.
    prompts_.expect("Save Map?", TextMatch::any(), platform::Answer::Cancel);
    EXPECT_FALSE(form_->close());
    // Yes saves first; a cancelled save dialog keeps the window open.
    prompts_.expect("Save Map?", TextMatch::any(), platform::Answer::Yes);
    files_.expect(Kind::SaveFile, "Save Map", std::nullopt);
    EXPECT_FALSE(form_->close());
    EXPECT_TRUE(button("SaveBtn")->isEnabled());
    prompts_.expect("Save Map?", TextMatch::any(), platform::Answer::No);
    EXPECT_TRUE(form_->close());
}

TEST_F(FormTest, ImportYesSavesFirstAndABadPictureChangesNothing) {
    importBitmap();
    fixExample();
    const QString bad = dir_.filePath("bad.bmp");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM broken");
    f.close();
    prompts_.expect("Save Map?", TextMatch::any(), platform::Answer::Yes);
    files_.expect(Kind::SaveFile, "Save Map", dir_.filePath("first.map"));
    files_.expect(Kind::OpenFile, TextMatch::any(), bad);
    prompts_.expect("Geoplate", TextMatch::contains("bad.bmp"), platform::Answer::Ok);
    button("Open")->click();
    EXPECT_TRUE(QFile::exists(dir_.filePath("first.map")));
    EXPECT_EQ(form_->PictureFile(), bmp_);
    EXPECT_EQ(form_->Image1().crosses().size(), 2u);
}

TEST_F(FormTest, MinutesLayoutOfThePointDialog) {
    auto& dlg = form_->EnterPoint();
    EXPECT_EQ(dlg.windowTitle(), "Enter Point");
    EXPECT_EQ(dlg.LatDegEdit->MaxValue(), 90);
    EXPECT_EQ(dlg.LongDegEdit->MaxValue(), 179);
    EXPECT_EQ(dlg.LatDegEdit->GetValue(), 45);
    EXPECT_EQ(dlg.LatMinEdit->Format(), "#0.##");
    EXPECT_EQ(dlg.LatSecEdit->Format(), "#0.0");
    EXPECT_EQ(dlg.LatMinEdit->width(), 21);
    action("Minutes1")->trigger();
    EXPECT_TRUE(action("Minutes1")->isChecked());
    EXPECT_FALSE(action("Seconds1")->isChecked());
    EXPECT_TRUE(dlg.LatSecEdit->isHidden());
    EXPECT_TRUE(dlg.SecLabel->isHidden());
    EXPECT_EQ(dlg.LongMinEdit->width(), 59);

    // 12.5 minutes typed in the minutes layout are 12 minutes 30 seconds.
    importBitmap();
    points_.push_back({1, 33, 12.5, 0, 0, 10, 0, 0});
    button("FixPt1")->click();
    click({10, 20});
    const auto& p = form_->Point(1).location;
    EXPECT_EQ(p.Latitude.Minutes, 12);
    EXPECT_DOUBLE_EQ(p.Latitude.Seconds, 30);
    EXPECT_TRUE(p.Latitude.South);
    EXPECT_FALSE(p.Longitude.West);
    EXPECT_TRUE(p.Latitude.DecimalMinutes);
    action("Seconds1")->trigger();
    EXPECT_FALSE(form_->Point(1).location.Latitude.DecimalMinutes);
    EXPECT_FALSE(dlg.LatSecEdit->isHidden());
    EXPECT_EQ(dlg.LatMinEdit->width(), 21);
}

TEST_F(FormTest, GeoTiffGeoreferenceConfirmedByTheOperator) {
    const QString png = dir_.filePath("src.png");
    ASSERT_TRUE(testPicture(400, 300).save(png, "PNG"));
    const QString tif = dir_.filePath("area.tif");
    ASSERT_TRUE(gdalTranslate(
        png, tif,
        {"-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "-118.5", "35.25", "-116.5", "33.75"}));
    files_.expect(Kind::OpenFile, TextMatch::any(), tif);
    prompts_.expect("Georeference Found", TextMatch::contains("Use it for the two points?"),
                    platform::Answer::Yes);
    button("Open")->click();
    ASSERT_TRUE(form_->Georef());
    EXPECT_TRUE(button("SaveBtn")->isEnabled());
    EXPECT_NEAR(form_->Georef()->edges.x1, -118.5, 1e-9);
    EXPECT_NEAR(form_->Georef()->edges.y1, 33.75, 1e-9);
    EXPECT_EQ(form_->Image1().crosses().size(), 2u);
    files_.expect(Kind::SaveFile, "Save Map", dir_.filePath("area.map"));
    button("SaveBtn")->click();
    const auto read = geo::readMapFile(dir_.filePath("area.map"));
    ASSERT_TRUE(read);
    EXPECT_NEAR(read->coord.x2, -116.5, 1e-9);
    EXPECT_NEAR(read->coord.y2, 35.25, 1e-9);

    // Declining leaves the points to be fixed by hand.
    files_.expect(Kind::OpenFile, TextMatch::any(), tif);
    prompts_.expect("Georeference Found", TextMatch::any(), platform::Answer::No);
    button("Open")->click();
    EXPECT_FALSE(form_->Georef());
    EXPECT_TRUE(button("FixPt1")->isEnabled());
}

// A large picture is read in strips into a file and shown and saved from
// there: what the window shows and the map saved are those of the same
// picture read whole, for a picture in colours and one with a colour table,
// in both depths.
TEST_F(FormTest, PictureReadInStripsShowsAndSavesAsWhenReadWhole) {
    const QString png = dir_.filePath("src.png");
    ASSERT_TRUE(testPicture(400, 300, 7).save(png, "PNG"));
    // The same picture with a colour table: one band, as GDAL makes it from a palette picture.
    const QString pal = dir_.filePath("src8.png");
    ASSERT_TRUE(testPicture(400, 300, 7).convertToFormat(QImage::Format_Indexed8).save(pal, "PNG"));
    const struct {
        const char* name;
        bool palette;
        int format;
        QStringList depth; // a 16-bit picture, stretched to 8 bits on import
    } cases[] = {{"rgb24", false, 0, {}},
                 {"rgb8", false, 1, {}},
                 {"pal8", true, 1, {}},
                 {"pal24", true, 0, {}},
                 {"deep24", false, 0, {"-ot", "UInt16", "-scale", "0", "255", "1000", "41000"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tif = dir_.filePath(QStringLiteral("%1.tif").arg(c.name));
        // Tiled in small blocks, so the strips are many and not the file's own layout.
        ASSERT_TRUE(
            gdalTranslate(c.palette ? pal : png, tif,
                          QStringList{"-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "-118.5",
                                      "35.25", "-116.5", "33.75", "-co", "TILED=YES", "-co",
                                      "BLOCKYSIZE=16", "-co", "BLOCKXSIZE=16"} +
                              c.depth));
        QByteArray saved[2];
        QImage shown[2];
        for (int strips = 0; strips < 2; ++strips) {
            mapmaker::ImportOptions o;
            if (strips) {
                o.wholeUpTo = 0;
                o.stripRows = 20; // two blocks of 16 rows, the last strip short
                o.stagingFolder = dir_.filePath("staging");
            }
            form_->setImportOptions(o);
            files_.expect(Kind::OpenFile, TextMatch::any(), tif);
            prompts_.expect("Georeference Found", TextMatch::any(), platform::Answer::Yes);
            button("Open")->click();
            ASSERT_TRUE(form_->Georef());
            ASSERT_EQ(form_->Image1().staged() != nullptr, strips == 1);
            if (strips)
                EXPECT_EQ(form_->Image1().staged()->rows(0, 1).format(),
                          c.palette ? QImage::Format_Indexed8 : QImage::Format_BGR888);
            ASSERT_EQ(form_->Image1().size(), QSize(400, 300));
            form_->Image1().clearCrosses();
            shown[strips] = form_->Image1().grab().toImage();
            const QString map = dir_.filePath(QStringLiteral("%1-%2.map").arg(c.name).arg(strips));
            files_.expect(Kind::SaveFile, "Save Map", map);
            format_ = c.format;
            button("SaveBtn")->click();
            QFile f(map);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            saved[strips] = f.readAll();
        }
        EXPECT_EQ(shown[1], shown[0]);
        EXPECT_GT(saved[0].size(), 400 * 300);
        EXPECT_TRUE(saved[1] == saved[0]);
    }
    // The file of a picture read in strips goes with the picture.
    form_->setImportOptions({});
    importBitmap();
    EXPECT_EQ(QDir(dir_.filePath("staging")).entryList(QDir::Files), QStringList());
}

TEST_F(FormTest, HelpOpensTheGuidePage) {
    QUrl shown;
    platform::ScopedGuideOpener opener([&](const QUrl& url) {
        shown = url;
        return true;
    });
    action("Contents1")->trigger();
    EXPECT_TRUE(shown.toLocalFile().endsWith("doc/guide/geoplate.html"));
}

// True once the process catches SIGTERM (its handler is installed).
bool catchesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

TEST(Program, EndsCleanlyOnSignals) {
    QTemporaryDir home;
    for (int sig : {SIGTERM, SIGINT}) {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/Geoplate", {"--home", home.path()});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil([&] { return catchesSigterm(p.processId()); }, 10000));
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 0) << sig;
    }
}

// "Open With" from the file manager: the picture named on the command line is imported at
// start; one that is not a picture is said (on standard error, with no screen to show it).
TEST(Program, ImportsThePictureNamedOnItsCommandLine) {
    QTemporaryDir home;
    QFile notAPicture(home.filePath("scan.png"));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();
    QProcess p;
    // With no display at all the box is not shown (it would wait for a click).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(v);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/Geoplate",
            {"--home", home.path(), notAPicture.fileName()});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            err += p.readAllStandardError();
            return err.contains("\"scan.png\" is not a picture that can be imported");
        },
        10000))
        << err.toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
}

TEST(Program, CommandLine) {
    const QString exe = QCoreApplication::applicationDirPath() + "/Geoplate";
    struct Case {
        QStringList args;
        int status;
        const char* out;
    };
    for (const Case& c : {Case{{"--help"}, 0, "--home DIR"}, Case{{"--version"}, 0, "Geoplate "},
                          Case{{"--bogus"}, 2, "bogus"}}) {
        QProcess p;
        p.start(exe, c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        const QString all =
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_TRUE(all.contains(c.out)) << all.toStdString();
    }
}

} // namespace
} // namespace mapmakertest
