// The tracking console's window at rest: resident memory and idle processor time.
//
//   memory    resident size of the process with the window open and no map (the fixed
//             base), then with the demo map, then with a 10000 x 8000 24-bit map, each shown
//             and repainted; the growth over the base against the picture's own bytes in
//             memory (goal: at most 1.3 x the picture)
//   idle      processor time (user + system) of the whole process over a stretch of wall
//             time with the window shown in Off mode and in Run mode, as a share of one core
//             (goal: below 0.5 %)
//
//   console_bench [--idle-seconds N] [--width W --height H]
//
// What it does not cover: polling (the window is not wired to the site collection here, so
// Run has no sites to poll), painting on a real display (offscreen platform), and the sound
// device.
#include "azimarkform.h"

#include "geo/mapfile.h"
#include "platform/commandline.h"
#include "platform/programhome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
    Resident r{statusKb("VmRSS"),
               static_cast<double>(form->MapView().Map()->Picture().sizeInBytes()) / 1048576.0};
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
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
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
    return 0;
}
