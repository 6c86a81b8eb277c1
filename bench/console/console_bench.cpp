// The tracking console's window at rest: resident memory and idle processor time.
//
//   memory    resident size of the process with the window open and no map (the fixed
//             base), then with the demo map, then with a 10000 x 8000 24-bit map, each shown
//             and repainted; the growth over the base against the picture's own bytes in
//             memory (goal: at most 1.3 x the picture)
//   idle      processor time (user + system) of the whole process over a stretch of wall
//             time with the window shown in Off mode and in Run mode without sites, as a
//             share of one core (goal: below 0.5 %)
//   latency   reply byte to bearing drawn: the benchmark plays one DF unit on a
//             pseudo-terminal, writes each bearing reply whole the moment it has read a poll,
//             and times from the end of that write to the end of the map paint that shows the
//             new bearing line (median and 99th percentile; goal: median <= 2 ms). Not
//             included: the serial line's own time (7 bytes at 2400 baud are 29 ms of wire).
//   load      processor time of the console while it polls 20 DF units on one simulated line
//             (dfsim in a process of its own, so its work is not counted), as a share of one
//             core
//
//   console_bench [--idle-seconds N] [--width W --height H] [--replies N]
//
// What it does not cover: painting on a real display (offscreen platform), the sound device,
// network sites.
#include "azimarkform.h"
#include "benchutil.h"
#include "fastunit.h"

#include "dfproto/bearing.h"
#include "geo/mapfile.h"
#include "geo/tmap.h"
#include "platform/commandline.h"
#include "platform/programhome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using benchutil::cpuSeconds;
using benchutil::statusKb;

// Runs the event loop for ms, sleeping whenever nothing is due (as the program's own loop).
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeConfig(const QString& home, const QString& map) {
    QFile f(home + "/Azimark.INI");
    f.open(QIODevice::WriteOnly);
    if (!map.isEmpty())
        f.write("[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + map.toUtf8() + "\r\n");
}

struct Resident {
    long kb = 0;
    double pictureMb = 0;
};

// Opens the window on the map, shows and repaints it; resident kB afterwards and the size of
// the picture the map control holds.
Resident residentWith(const QString& home, const QString& map) {
    writeConfig(home, map);
    auto form = std::make_unique<azimark::TAzimarkForm>();
    form->resize(1280, 800);
    form->show();
    form->repaint();
    pump(300);
    // The picture's own bytes are those of its file's rows (the map is not decoded whole).
    Resident r{statusKb("VmRSS"), form->MapView().Map()->HasPicture()
                                      ? static_cast<double>(QFileInfo(map).size()) / 1048576.0
                                      : 0.0};
    form->close();
    form.reset();
    pump(100);
    return r;
}

double idleShare(azimark::TAzimarkForm& form, int seconds) {
    pump(500);
    const double c0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pump(seconds * 1000);
    const double used = cpuSeconds() - c0;
    (void)form;
    return 100.0 * used / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

using benchutil::FastUnit;
using benchutil::nowNs;

std::string siteKeys(int n, int address, double lat, double lon) {
    const std::string k = std::to_string(n);
    char addr[8];
    std::snprintf(addr, sizeof addr, "%02X", address);
    return "NAME" + k + "=Site" + k + "\r\nLATITUDE" + k + "=" +
           geo::TLatitude::fromDegrees(lat).ToText() + "\r\nLONGITUDE" + k + "=" +
           geo::TLongitude::fromDegrees(lon).ToText() + "\r\nDFADDR" + k + "=" + addr + "\r\n";
}

void writeText(const QString& path, const std::string& text) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
}

void latency(const QString& home, const QString& demoMap, int replies) {
    FastUnit unit;
    writeText(home + "/Azimark.INI",
              "[SITES]\r\nNUMSITE=1\r\n" + siteKeys(1, 1, 47.8, -122.3) +
                  "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + demoMap.toStdString() +
                  "\r\n[COM]\r\nCOMPORT=0\r\n[OPTIONS]\r\nPOLLTIME=0\r\nDFRESPONSETIME=100\r\n");
    qputenv("DFSUITE_PORTS", QByteArray("COM1=") + unit.path().c_str());
    azimark::TAzimarkForm form;
    form.resize(1280, 800);
    form.show();
    pump(1500); // the first contact
    std::vector<double> ms;
    int lastDrawn = -1;
    geo::TMap* map = form.MapView().Map();
    map->SetOverlayPainter([&](QPainter& canvas, const QRect&) {
        form.Sites().Paint(canvas);
        const sites::TSite* site = form.Sites().SiteWithIndex(0);
        if (!site || site->Bearing() < 0 || site->Bearing() == lastDrawn)
            return;
        lastDrawn = site->Bearing();
        const std::int64_t written = unit.writtenAt(lastDrawn);
        if (written > 0 && static_cast<int>(ms.size()) < replies)
            ms.push_back(static_cast<double>(nowNs() - written) / 1e6);
    });
    form.RunExecute();
    QElapsedTimer t;
    t.start();
    while (static_cast<int>(ms.size()) < replies && t.elapsed() < 120000)
        pump(50);
    form.close();
    if (ms.empty()) {
        std::printf("latency: no bearing was drawn\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("latency: reply written to bearing drawn, %zu bearings: median %.2f ms, "
                "99th percentile %.2f ms, worst %.2f ms\n",
                ms.size(), median, p99, ms.back());
}

void load(const QString& home, const QString& demoMap, int seconds) {
    // 20 units on one line at 2400 baud, spread over the demo map.
    std::string units;
    std::string keys = "[SITES]\r\nNUMSITE=20\r\n";
    for (int i = 0; i < 20; ++i) {
        const double lat = 47.1 + 0.04 * i, lon = -122.9 + 0.07 * i;
        char unit[256];
        std::snprintf(unit, sizeof unit,
                      "%s{\"name\": \"U%d\", \"address\": %d, \"lat\": %.3f, \"lon\": %.3f, "
                      "\"turnaroundMs\": 5}",
                      i ? ", " : "", i + 1, i + 1, lat, lon);
        units += unit;
        keys += siteKeys(i + 1, i + 1, lat, lon);
    }
    writeText(home + "/load.json",
              "{\"seed\": 3, \"transmitters\": [{\"lat\": 47.5, \"lon\": -122.3}], "
              "\"lines\": [{\"name\": \"main\", \"baud\": 2400, \"units\": [" +
                  units + "]}]}");
    QDir(home).mkpath("lines");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QCoreApplication::applicationDirPath() + "/dfsim",
              {home + "/load.json", "--link", home + "/lines"});
    if (!sim.waitForStarted(5000)) {
        std::printf("load: dfsim did not start\n");
        return;
    }
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("ready") && t.elapsed() < 10000) {
        sim.waitForReadyRead(100);
        out += sim.readAll();
    }
    writeText(home + "/Azimark.INI",
              keys + "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + demoMap.toStdString() +
                  "\r\n[COM]\r\nCOMPORT=0\r\n[VIEW]\r\nESTPOS=1\r\n"
                  "ELLIPSE=1\r\n");
    qputenv("DFSUITE_PORTS", ("COM1=" + home + "/lines/main").toUtf8());
    {
        azimark::TAzimarkForm form;
        form.resize(1280, 800);
        form.show();
        pump(6000); // first contact: three configuration sequences per unit
        form.RunExecute();
        pump(6000); // the start commands again, then polling
        const double share = idleShare(form, seconds);
        int withBearing = 0;
        for (int i = 0; i < 20; ++i)
            if (const sites::TSite* s = form.Sites().SiteWithIndex(i); s && s->Bearing() >= 0)
                ++withBearing;
        std::printf("load: 20 units on one 2400 baud line, Run mode: %.2f %% of one core over "
                    "%d s (%d of 20 showing a bearing at the end)\n",
                    share, seconds, withBearing);
        form.close();
    }
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(QStringLiteral("console_bench"),
                              QStringLiteral("Resident memory and idle processor time of the "
                                             "tracking console's window."));
    cmd.addValueOption({QStringLiteral("idle-seconds")}, QStringLiteral("N"),
                       QStringLiteral("Length of each idle measurement."), QStringLiteral("10"));
    cmd.addValueOption({QStringLiteral("width")}, QStringLiteral("W"),
                       QStringLiteral("Width of the large map."), QStringLiteral("10000"));
    cmd.addValueOption({QStringLiteral("height")}, QStringLiteral("H"),
                       QStringLiteral("Height of the large map."), QStringLiteral("8000"));
    cmd.addValueOption({QStringLiteral("demo-map")}, QStringLiteral("FILE"),
                       QStringLiteral("The demo map file."), QStringLiteral(DF_DEMO_MAP));
    cmd.addValueOption({QStringLiteral("replies")}, QStringLiteral("N"),
                       QStringLiteral("Bearings timed for the latency."), QStringLiteral("500"));
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto replies = cmd.intValue(QStringLiteral("replies"), 10, 100000);
    if (!replies)
        return 2;
    const auto idle = cmd.intValue(QStringLiteral("idle-seconds"), 1, 3600);
    const auto w = cmd.intValue(QStringLiteral("width"), 16, 40000);
    const auto h = cmd.intValue(QStringLiteral("height"), 16, 40000);
    if (!idle || !w || !h)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir home;
    platform::ScopedProgramHome useHome(home.path());

    // The large map: a 24-bit picture with some structure, so nothing compresses it away.
    const QString large = home.filePath("Large.map");
    {
        QImage picture(static_cast<int>(*w), static_cast<int>(*h), QImage::Format_RGB888);
        picture.fill(QColor(200, 220, 240));
        QPainter p(&picture);
        p.setPen(QPen(Qt::darkGreen, 3));
        for (int x = 0; x < picture.width(); x += 97)
            p.drawLine(x, 0, picture.width() - x, picture.height());
        p.end();
        QString error;
        if (!geo::writeMapFile(large, picture, {-123, 47, -121.5, 48}, geo::BitmapDepth::Rgb24,
                               &error)) {
            std::fprintf(stderr, "console_bench: %s\n", qPrintable(error));
            return 1;
        }
    }

    const Resident base = residentWith(home.path(), {});
    const Resident demo = residentWith(home.path(), cmd.value(QStringLiteral("demo-map")));
    const Resident big = residentWith(home.path(), large);
    auto report = [&](const char* what, const Resident& r) {
        const double grown = static_cast<double>(r.kb - base.kb) / 1024.0;
        std::printf("memory: %-22s %8.1f MB resident, +%.1f MB for a %.1f MB picture (%.2f x)\n",
                    what, static_cast<double>(r.kb) / 1024.0, grown, r.pictureMb,
                    r.pictureMb > 0 ? grown / r.pictureMb : 0.0);
    };
    std::printf("memory: %-22s %8.1f MB resident\n", "base (window, no map)",
                static_cast<double>(base.kb) / 1024.0);
    report("demo map", demo);
    report(qPrintable(QStringLiteral("%1 x %2 map").arg(*w).arg(*h)), big);

    writeConfig(home.path(), cmd.value(QStringLiteral("demo-map")));
    azimark::TAzimarkForm form;
    form.resize(1280, 800);
    form.show();
    const double off = idleShare(form, static_cast<int>(*idle));
    form.findChild<QToolButton*>(QStringLiteral("RunBtn"))->click();
    const double run = idleShare(form, static_cast<int>(*idle));
    std::printf("idle: Off mode, demo map       %8.3f %% of one core over %lld s\n", off, *idle);
    std::printf("idle: Run mode, no sites       %8.3f %% of one core over %lld s\n", run, *idle);
    form.close();

    latency(home.path(), cmd.value(QStringLiteral("demo-map")), static_cast<int>(*replies));
    load(home.path(), cmd.value(QStringLiteral("demo-map")), static_cast<int>(*idle));
    return 0;
}
