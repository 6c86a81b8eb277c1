// Large-map benchmark: a generated 24-bit map file (20000 x 20000 by default)
// or a given one, opened the way the console opens it (the file mapped, only
// the rows in view read, reduced copies for the far zoom levels) side by side
// with decoding the whole picture into memory, in the same run.
//
//   open      open to first paint of a 1280 x 800 view at zoom 0, with the
//             resident memory it adds, from the system's file cache (warm)
//             and with the file dropped from it first (cold)
//   repaint   a full repaint of the view at zoom 0, -3, -6 and +5, the view
//             at a third of the scroll range; at -3 and -6 also while the
//             reduced copies are still being built, and how long they take
//   scroll    a pass across the whole map at zoom 0, one view per step:
//             frame times and the most resident memory added on the way
//
// Opening and scrolling the mapped kind run first, so its memory is measured
// before the whole picture has ever been in this process; the repaints of
// both are timed in turn after that.
//
//   map_bench [--width W] [--height H] [--map FILE] [--folder DIR]
#include "benchutil.h"
#include "geo/mapfile.h"
#include "geo/mapsource.h"
#include "geo/maptransform.h"
#include "platform/commandline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using benchutil::statusKb;

const QSize kView(1280, 800);

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}
double rssMb() {
    return static_cast<double>(statusKb("VmRSS")) / 1024.0;
}

// Drops the file from the system's file cache (only this file's pages).
void dropFromCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

bool generate(const QString& path, int width, int height) {
    geo::MapFileWriter out(path);
    QString error;
    if (!out.open({width, height}, geo::BitmapDepth::Rgb24, {}, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    const int strip = 256;
    for (int top = 0; top < height; top += strip) {
        QImage rows(width, std::min(strip, height - top), QImage::Format_BGR888);
        for (int i = 0; i < rows.height(); ++i) {
            const int y = top + i;
            uchar* line = rows.scanLine(i);
            for (int x = 0; x < width; ++x) {
                line[3 * x] = static_cast<uchar>(x);
                line[3 * x + 1] = static_cast<uchar>(y);
                line[3 * x + 2] = static_cast<uchar>((x ^ y) >> 3);
            }
        }
        if (!out.writeRows(top, rows, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return false;
        }
    }
    return out.commit({-123, 47, -121.5, 48}, &error);
}

// The displayed size at a zoom level, by the console's own steps.
QSize shownAt(QSize full, int level) {
    QSize s = full;
    for (int i = 0; i < std::abs(level); ++i) {
        const auto step = geo::zoomStep(s, {}, level > 0 ? 2 : 0.5, kView);
        if (!step)
            break;
        s = step->size;
    }
    return s;
}

QRect viewAt(QSize shown, double fx, double fy) {
    const int x = static_cast<int>(std::max(0, shown.width() - kView.width()) * fx);
    const int y = static_cast<int>(std::max(0, shown.height() - kView.height()) * fy);
    return QRect(QPoint(x, y), kView) & QRect(QPoint(0, 0), shown);
}

double bestOf(int runs, const std::function<void()>& f) {
    return benchutil::bestMs(runs, f);
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("map_bench", "Large-map benchmark: opening, repaint, scrolling and "
                                           "memory, mapped against decoded whole.");
    cmd.addValueOption({"width"}, "W", "Width of the generated picture.", "20000");
    cmd.addValueOption({"height"}, "H", "Height of the generated picture.", "20000");
    cmd.addValueOption({"map"}, "FILE", "Measure this map file instead of a generated one.");
    cmd.addValueOption({"folder"}, "DIR", "Where the generated map and reduced copies go.",
                       "/var/tmp");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto w = cmd.intValue("width", 16, 40000);
    const auto h = cmd.intValue("height", 16, 40000);
    if (!w || !h)
        return 2;
    platform::useOffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);

    QTemporaryDir dir(cmd.value("folder") + "/map_bench-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(cmd.value("folder")));
        return 1;
    }
    QString path = cmd.value("map");
    if (path.isEmpty()) {
        path = dir.filePath("large.map");
        if (!generate(path, static_cast<int>(*w), static_cast<int>(*h)))
            return 1;
    }
    geo::MapSource::Options options;
    options.cacheFolder = dir.filePath("cache");

    QImage out;
    const double baseMb = rssMb();
    // --- Mapped, as the console opens it ---
    dropFromCache(path);
    QElapsedTimer t;
    t.start();
    auto map = geo::MapSource::open(path, options);
    if (!map) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const QSize full = map->size();
    map->render(full, kView, viewAt(full, 0, 0), out);
    const double coldOpen = ms(t);
    const double coldMb = rssMb() - baseMb;
    const double pictureMb = static_cast<double>(full.width()) * full.height() * 3 / 1048576.0;
    std::printf("map: %d x %d, %.1f MB of pixels; view %d x %d\n", full.width(), full.height(),
                pictureMb, kView.width(), kView.height());
    map.reset();
    t.restart();
    map = geo::MapSource::open(path, options);
    map->render(full, kView, viewAt(full, 0, 0), out);
    const double warmOpen = ms(t);
    const double warmMb = rssMb() - baseMb;
    std::printf("open to first paint, mapped:  %7.1f ms cold, %6.1f ms warm; +%.1f MB resident "
                "(%.3f x the picture)\n",
                coldOpen, warmOpen, warmMb, warmMb / pictureMb);
    (void)coldMb;

    struct Zoom {
        int level;
        double mapped = 0, whole = 0;
    };
    std::vector<Zoom> zooms = {{0}, {-3}, {-6}, {5}};
    double peakMb = warmMb;
    for (Zoom& z : zooms) {
        const QSize shown = shownAt(full, z.level);
        const QRect r = viewAt(shown, 1.0 / 3, 1.0 / 3);
        if (map->wantedLevel(shown, kView) > 0 && !map->pyramid()->isReady()) {
            const double building = bestOf(1, [&] { map->render(shown, kView, r, out); });
            QElapsedTimer b;
            b.start();
            while (!map->pyramid()->isReady() && !map->pyramid()->hasFailed())
                QThread::msleep(5);
            std::printf("reduced copies: %.0f ms to build (%d levels), first repaint at %+d "
                        "while building %.1f ms\n",
                        ms(b), map->pyramid()->levels(), z.level, building);
        }
        map->render(shown, kView, r, out); // from the reduced copy now
        peakMb = std::max(peakMb, rssMb() - baseMb);
    }
    std::printf("resident after the zoom levels: +%.1f MB (%.3f x the picture)\n", peakMb,
                peakMb / pictureMb);

    // Scrolling across the whole map at zoom 0, one view per step.
    std::vector<double> frames;
    double scrollPeak = 0;
    for (int y = 0; y < full.height(); y += kView.height()) {
        for (int x = 0; x < full.width(); x += kView.width()) {
            const QRect r = QRect(QPoint(x, y), kView) & QRect(QPoint(0, 0), full);
            QElapsedTimer f;
            f.start();
            map->render(full, kView, r, out);
            frames.push_back(ms(f));
        }
        scrollPeak = std::max(scrollPeak, rssMb() - baseMb);
    }
    std::sort(frames.begin(), frames.end());
    auto pct = [&](double p) {
        return frames[static_cast<size_t>(p * static_cast<double>(frames.size() - 1))];
    };
    std::printf("scroll at zoom 0, %zu views: frame %.2f / %.2f / %.2f / %.2f ms (min, median, "
                "99th, max); resident at most +%.1f MB (%.3f x), map pages held %.1f MB\n",
                frames.size(), frames.front(), pct(0.5), pct(0.99), frames.back(), scrollPeak,
                scrollPeak / pictureMb, static_cast<double>(map->keptBytes()) / 1048576.0);

    // --- Whole picture decoded into memory ---
    const double before = rssMb();
    dropFromCache(path);
    t.restart();
    auto whole = geo::readMapFile(path);
    geo::renderStretched(whole->picture, full, viewAt(full, 0, 0), out);
    const double wholeCold = ms(t);
    const double wholeMb = rssMb() - before;
    whole.reset();
    t.restart();
    whole = geo::readMapFile(path);
    geo::renderStretched(whole->picture, full, viewAt(full, 0, 0), out);
    const double wholeWarm = ms(t);
    std::printf("open to first paint, whole:   %7.1f ms cold, %6.1f ms warm; +%.1f MB resident "
                "(%.3f x the picture)\n",
                wholeCold, wholeWarm, wholeMb, wholeMb / pictureMb);
    // Repaints of both in turn, so a busy machine weighs on them alike.
    for (Zoom& z : zooms) {
        const QSize shown = shownAt(full, z.level);
        const QRect r = viewAt(shown, 1.0 / 3, 1.0 / 3);
        map->render(shown, kView, r, out);
        z.mapped = z.whole = 1e9;
        for (int round = 0; round < 5; ++round) {
            z.mapped = std::min(z.mapped, bestOf(8, [&] { map->render(shown, kView, r, out); }));
            z.whole = std::min(
                z.whole, bestOf(8, [&] { geo::renderStretched(whole->picture, shown, r, out); }));
        }
    }
    std::printf("repaint:  zoom   shown              mapped     whole\n");
    for (const Zoom& z : zooms) {
        const QSize shown = shownAt(full, z.level);
        std::printf("          %+3d    %7d x %-7d %6.2f ms  %6.2f ms\n", z.level, shown.width(),
                    shown.height(), z.mapped, z.whole);
    }
    return 0;
}
