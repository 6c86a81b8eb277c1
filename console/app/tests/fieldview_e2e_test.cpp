// The simulator first: one of its headers names a function "emit", which Qt defines as a
// keyword macro.
#include "sim/simulator.h"
// The field view end to end: the console on a simulated serial line of DF units, its field
// view switched on in the settings file, and headless Chromium on the real page.
#include "azimarkform.h"
#include "browser.h"
#include "recordingline.h"

#include "fieldviewpage.h"
#include "fixexport/writers.h"
#include "optionsdlg.h"
#include "platform/inifile.h"
#include "platform/programhome.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

using consoletest::Unit;

const std::vector<Unit> kUnits = {{1, 47.80, -122.30}, {2, 47.45, -121.85}, {3, 47.15, -122.45}};
const char* const kToken = "00112233445566778899aabbccddeeff";

class Line : public consoletest::RecordingLine {
public:
    Line() : RecordingLine(scenario()) {}

private:
    static sim::Scenario scenario() {
        sim::Scenario s;
        s.seed = 5;
        sim::TransmitterSpec t;
        t.position = {47.50, -122.30};
        s.transmitters = {t};
        s.lines = {consoletest::UnitLine(kUnits, 1.0)};
        return s;
    }
};

// A port nobody listens on now.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class FieldViewTest : public ::testing::Test {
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

    void writeConfig(const std::string& comPath, int port) {
        std::string text = "[SITES]\r\nNUMSITE=" + std::to_string(kUnits.size()) + "\r\n";
        int n = 1;
        const char* colours[] = {"255", "65280", "16711680"};
        for (const Unit& u : kUnits) {
            const std::string k = std::to_string(n);
            text += "NAME" + k + "=Unit" + std::to_string(u.address) + "\r\nLATITUDE" + k + "=" +
                    geo::TLatitude::fromDegrees(u.lat).ToText() + "\r\nLONGITUDE" + k + "=" +
                    geo::TLongitude::fromDegrees(u.lon).ToText() + "\r\nDFADDR" + k + "=0" +
                    std::to_string(u.address) + "\r\nSITECOLOR" + k + "=" + colours[n - 1] + "\r\n";
            ++n;
        }
        text += "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + std::string(DF_DEMO_MAP) + "\r\n";
        text += "[COM]\r\nCOMPORT=0\r\n[VIEW]\r\nESTPOS=1\r\nELLIPSE=1\r\n";
        text += "[OPTIONS]\r\nDFRESPONSETIME=150\r\nPOLLTIME=100\r\nSOUNDALERT=0\r\n";
        text += "[WEBVIEW]\r\nENABLED=1\r\nADDRESS=127.0.0.1\r\nPORT=" + std::to_string(port) +
                "\r\nTOKEN=" + kToken + "\r\n";
        QFile f(dir_.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        qputenv("DFSUITE_PORTS", QByteArray("COM1=") + comPath.c_str());
    }

    // The window on the line with its field view switched on at `port`: true once it serves.
    bool openServing(Line& line, int port) {
        writeConfig(line.path(), port);
        form_ = std::make_unique<azimark::TAzimarkForm>();
        form_->resize(1000, 700);
        form_->show();
        return form_->FieldView() && form_->FieldView()->Serving();
    }

    void press(const char* button) {
        form_->findChild<QToolButton*>(QString::fromLatin1(button))->click();
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<azimark::TAzimarkForm> form_;
};

// The page's fix marker and the console's fix, to the last bit of a double.
const char* const kFixMatches =
    "fieldView.fixMarker !== null && fieldView.fixMarker.getLatLng().lat === %1 && "
    "fieldView.fixMarker.getLatLng().lng === %2";

TEST_F(FieldViewTest, ThePageFollowsTheConsoleAndRefusesWithoutTheToken) {
    if (!webviewtest::Browser::Available())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    Line line;
    ASSERT_TRUE(line.ok());
    const int port = FreePort();
    ASSERT_TRUE(openServing(line, port));
    press("RunBtn");
    const sites::TSites& sites = form_->Sites();
    ASSERT_TRUE(waitUntil([&] { return sites.GeoFix().Valid; }, 20000));

    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    webviewtest::Browser browser(base + "?token=" + kToken, 390, 844);
    ASSERT_TRUE(browser.Ok());
    // Every site named on the map and in the legend, and a fix, within seconds.
    ASSERT_TRUE(
        browser.WaitFor("typeof fieldView !== 'undefined' && fieldView.fixMarker !== null && "
                        "document.querySelectorAll('.fv-site-label').length === 3 && "
                        "document.querySelectorAll('#sites tbody tr').length === 3",
                        15000));
    const QJsonArray labels =
        browser
            .Eval("Array.from(document.querySelectorAll('.fv-site-label')).map(e => e.textContent)"
                  ".sort()")
            .toArray();
    EXPECT_EQ(labels, (QJsonArray{"Unit1", "Unit2", "Unit3"}));
    // The map picture is there as tiles.
    EXPECT_TRUE(browser.WaitFor("fieldView.firstMapAt !== null", 10000));
    EXPECT_EQ(browser.Eval("fieldView.errors.length").toInt(), 0)
        << browser.Eval("fieldView.errors.join('; ')").toString().toStdString();

    // Held, the console's fix stays: the page shows exactly it.
    press("HoldBtn");
    const posest::TGeoFix* fix = &sites.GeoFix();
    EXPECT_TRUE(browser.WaitFor(QString::fromLatin1(kFixMatches)
                                    .arg(fix->Latitude, 0, 'g', 17)
                                    .arg(fix->Longitude, 0, 'g', 17),
                                5000))
        << "console's fix " << fix->Latitude << ", " << fix->Longitude;
    if (const char* shot = std::getenv("DF_FIELDVIEW_SCREENSHOT")) {
        QFile f(QString::fromLocal8Bit(shot));
        if (f.open(QIODevice::WriteOnly))
            f.write(browser.Screenshot());
    }

    // A GeoJSON export, as dropped on the page: every bearing line, the fix and its ellipse.
    const fixexport::TExportSet set =
        fixexport::FromSites(sites, &sites.GeoFix(), QDateTime::currentDateTimeUtc());
    const QByteArray text = QJsonDocument(QJsonArray{QString::fromUtf8(fixexport::ToGeoJson(set))})
                                .toJson(QJsonDocument::Compact);
    EXPECT_EQ(browser
                  .Eval("fieldView.showFile(" + QString::fromUtf8(text) +
                        "[0], 'export.geojson'); fieldView.file.features")
                  .toInt(),
              static_cast<int>(set.Bearings.size() + 2 * set.Fixes.size()));
    EXPECT_EQ(
        browser.Eval("document.querySelectorAll('path.leaflet-interactive').length >= 5").toBool(),
        true);

    // A new bearing from a unit reaches the page.
    const int before = browser.Eval("fieldView.updates").toInt();
    const std::uint32_t heard = sites.SiteWithIndex(0)->BearingTime();
    press("RunBtn");
    ASSERT_TRUE(waitUntil([&] { return sites.SiteWithIndex(0)->BearingTime() != heard; }, 10000));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("fieldView.updates > %1").arg(before), 5000));

    // Without the token, or with a wrong one, nothing is given out (the page's own cookie is
    // left out of these requests).
    const QJsonArray refused =
        browser
            .Eval("Promise.all(['state', 'state?token=0123', '', 'tiles/1/0/0/0.png'].map(p => "
                  "fetch('/' + p, {credentials: 'omit'}).then(r => r.status)))")
            .toArray();
    EXPECT_EQ(refused, (QJsonArray{401, 401, 401, 401}));
    // A WebSocket with a wrong token is never opened (1006: the handshake was refused).
    const QJsonValue socket = browser.Eval(
        "new Promise(done => { const got = []; "
        "const ws = new WebSocket('ws://' + location.host + '/ws?token=wrong'); "
        "ws.onmessage = e => got.push(e.data); "
        "ws.onclose = e => done({code: e.code, messages: got.length}); "
        "setTimeout(() => done({code: -1, messages: got.length, state: ws.readyState}), 4000); })");
    EXPECT_EQ(socket[QStringLiteral("code")].toInt(), 1006);
    EXPECT_EQ(socket[QStringLiteral("messages")].toInt(), 0);
}

// The page's state draws the transmitter's track as the console draws it: while the trail is
// shown, and not once it is switched off.
TEST_F(FieldViewTest, TheStateCarriesTheTrackWhileItsTrailIsShown) {
    Line line;
    ASSERT_TRUE(line.ok());
    const int port = FreePort();
    ASSERT_TRUE(openServing(line, port));
    QNetworkAccessManager net;
    const QUrl state(QStringLiteral("http://127.0.0.1:%1/state?token=%2").arg(port).arg(kToken));
    auto trackShown = [&] {
        QNetworkReply* reply = net.get(QNetworkRequest(state));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10000));
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object().value("track").toArray();
    };
    auto* trail = form_->findChild<QAction*>(QStringLiteral("TrackTrail1"));
    ASSERT_NE(trail, nullptr);
    trail->trigger();
    press("RunBtn");
    const track::TTracker& tracker = form_->Tracker();
    ASSERT_TRUE(waitUntil([&] { return tracker.Current().Points.size() >= 3; }, 30000));
    press("HoldBtn");
    // Held, the page's track comes to be the console's, point for point.
    auto sameAsTheConsoles = [&](const QJsonArray& shown) {
        const auto& points = tracker.Current().Points;
        if (shown.size() != static_cast<qsizetype>(points.size()))
            return false;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const auto& p = points[static_cast<std::size_t>(i)];
            if (std::abs(shown[i][0].toDouble() - p.Latitude) > 1e-6 ||
                std::abs(shown[i][1].toDouble() - p.Longitude) > 1e-6)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil([&] { return sameAsTheConsoles(trackShown()); }, 15000))
        << QJsonDocument(trackShown()).toJson().toStdString();
    trail->trigger();
    EXPECT_TRUE(waitUntil([&] { return trackShown().isEmpty(); }, 10000));
}

TEST_F(FieldViewTest, SwitchedOnInTheOptionsItServesWithTheTokenItKeeps) {
    const int port = FreePort();
    writeConfig("/nonexistent", port);
    {
        // Off in the file, with the token already made.
        platform::IniFile ini(dir_.filePath("Azimark.INI").toStdString());
        ini.writeBool("WEBVIEW", "ENABLED", false);
        ASSERT_TRUE(ini.save());
    }
    qunsetenv("DFSUITE_PORTS");
    form_ = std::make_unique<azimark::TAzimarkForm>();
    EXPECT_EQ(form_->FieldView(), nullptr) << "off: no thread, no socket";

    QString link;
    form_->RunOptionsDialog = [&](azoptforms::TOptions& dialog) {
        auto* page = dialog.findChild<azoptforms::TFieldViewPage*>();
        EXPECT_NE(page, nullptr);
        if (!page)
            return int(QDialog::Rejected);
        EXPECT_EQ(dialog.PageControl1->tabText(dialog.PageControl1->indexOf(page)),
                  QStringLiteral("Field View"));
        EXPECT_FALSE(page->FieldViewLink->isEnabled());
        page->FieldViewEnable->setChecked(true);
        link = page->FieldViewLink->text();
        EXPECT_FALSE(page->FieldViewQr->pixmap().isNull());
        return int(QDialog::Accepted);
    };
    form_->Options1Click();
    EXPECT_EQ(link, QStringLiteral("http://127.0.0.1:%1/?token=%2").arg(port).arg(kToken));
    ASSERT_NE(form_->FieldView(), nullptr);
    EXPECT_TRUE(form_->FieldView()->Serving());
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(link)));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    // Saved at once, the token as it was.
    const platform::IniFile saved(dir_.filePath("Azimark.INI").toStdString());
    EXPECT_TRUE(saved.readBool("WEBVIEW", "ENABLED", false));
    EXPECT_EQ(saved.readString("WEBVIEW", "TOKEN", ""), kToken);

    // An address the view cannot listen on: said at once, and the view is off.
    form_->RunOptionsDialog = [&](azoptforms::TOptions& dialog) {
        dialog.findChild<azoptforms::TFieldViewPage*>()->FieldViewAddress->setText(
            QStringLiteral("field-laptop"));
        return int(QDialog::Accepted);
    };
    prompts_.expect("Field View", testsupport::TextMatch::contains("is no IP address"),
                    platform::Answer::Ok);
    form_->Options1Click();
    EXPECT_FALSE(form_->FieldView()->Serving());
}

} // namespace
