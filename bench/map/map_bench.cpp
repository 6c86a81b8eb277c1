// Large-map benchmark: a 10000 x 8000, 24-bit map file.
//
//   open      time to open the map file (bitmap and georeference) against a
//             plain read of the same file, best of several warm runs
//   memory    peak resident memory while the map is shown at zoom levels
//             -3 .. +5 and repainted, above the level before loading, against
//             the picture's own size in memory
//   repaint   time to repaint the visible part of the map (a 1280 x 800 view)
//             at zoom +5, and at -3 for comparison
//
//   map_bench [--width W --height H] [--keep FILE]
#include "geo/mapfile.h"
#include "geo/mapview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Resets the peak resident size (VmHWM) to the current size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double best(int runs, const std::function<void()>& f) {
    double bestMs = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        bestMs = std::min(bestMs, t.nsecsElapsed() / 1e6);
    }
    return bestMs;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int width = 10000, height = 8000;
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--width")
            width = std::atoi(argv[++i]);
        else if (a == "--height")
            height = std::atoi(argv[++i]);
        else if (a == "--keep")
            keep = QString::fromLocal8Bit(argv[++i]);
    }

    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath("large.map") : keep;
    {
        QImage img(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y) {
            uchar* line = img.scanLine(y);
            for (int x = 0; x < width; ++x) {
                line[3 * x] = static_cast<uchar>(x);
                line[3 * x + 1] = static_cast<uchar>(y);
                line[3 * x + 2] = static_cast<uchar>((x ^ y) >> 3);
            }
        }
        QString error;
        if (!geo::writeMapFile(path, img, {-123, 47, -121.5, 48}, geo::BitmapDepth::Rgb24,
                               &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return 1;
        }
    }
    const qint64 fileBytes = QFile(path).size();
    std::printf("map file: %d x %d, 24 bits, %.1f MB\n", width, height, fileBytes / 1e6);

    // Open against a plain read (both warm: the file was just written).
    std::vector<char> buf(1 << 20);
    auto plainRead = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        while (f.read(buf.data(), static_cast<qint64>(buf.size())) > 0) {
        }
    };
    plainRead();
    const double readMs = best(5, plainRead);
    // The same read into memory of the file's size, fresh each time, as any
    // loader that keeps the picture must: the first touch of new memory is
    // part of the cost.
    const double readNewMs = best(5, [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        std::unique_ptr<char[]> all(new char[static_cast<size_t>(fileBytes)]);
        f.read(all.get(), fileBytes);
    });
    const double openMs = best(5, [&] { auto m = geo::readMapFile(path); });
    std::printf("open:    plain read %.1f ms (reused 1 MB buffer), %.1f ms (into new memory)\n",
                readMs, readNewMs);
    std::printf("open:    open map %.1f ms: ratio %.2f to the plain read, %.2f to the read into "
                "new memory\n",
                openMs, openMs / readMs, openMs / readNewMs);

    // Memory and repaint in a shown view.
    QScrollArea box;
    box.resize(1280 + 20, 800 + 20);
    box.show();
    geo::TMapView view(&box);
    app.processEvents();
    const long baseKb = statusKb("VmRSS");
    resetPeak();
    QString error;
    if (!view.LoadMap(path, &error)) {
        std::fprintf(stderr, "cannot load: %s\n", qPrintable(error));
        return 1;
    }
    const double pictureMb = view.Map()->Picture().sizeInBytes() / 1e6;
    std::printf("picture in memory: %.1f MB (format %d)\n", pictureMb,
                static_cast<int>(view.Map()->Picture().format()));
    std::printf("memory:  level  size              peak above start   x picture\n");
    double worst = 0;
    for (int level = -3; level <= 5; ++level) {
        resetPeak();
        view.ApplyZoomLevel(level);
        view.SetScrollPosition(
            {box.horizontalScrollBar()->maximum() / 2, box.verticalScrollBar()->maximum() / 2});
        box.viewport()->repaint();
        app.processEvents();
        const double peakMb = (statusKb("VmHWM") - baseKb) / 1024.0 * 1.048576;
        worst = std::max(worst, peakMb / pictureMb);
        std::printf("         %+3d    %7d x %-7d %8.1f MB          %.3f\n", view.ZoomLevel(),
                    view.Map()->width(), view.Map()->height(), peakMb, peakMb / pictureMb);
    }
    std::printf("memory:  worst %.3f x the picture (target 1.3)\n", worst);

    for (int level : {5, -3}) {
        view.ApplyZoomLevel(level);
        QScrollBar* h = box.horizontalScrollBar();
        QScrollBar* v = box.verticalScrollBar();
        int i = 0;
        const int runs = 40;
        QElapsedTimer t;
        t.start();
        for (; i < runs; ++i) {
            h->setValue(
                static_cast<int>(static_cast<long long>(h->maximum()) * (i * 37 % runs) / runs));
            v->setValue(
                static_cast<int>(static_cast<long long>(v->maximum()) * (i * 11 % runs) / runs));
            box.viewport()->repaint();
        }
        std::printf("repaint: zoom %+d, %d x %d view: %.2f ms per full repaint\n", level,
                    box.viewport()->width(), box.viewport()->height(),
                    t.nsecsElapsed() / 1e6 / runs);
    }
    return 0;
}
