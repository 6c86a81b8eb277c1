// Large-map benchmark: a 10000 x 8000, 24-bit map file.
//
//   open      time to open the map file (bitmap and georeference) against a
//             plain read of the same bytes from the same offset (the pixel
//             data), and against Qt's own BMP loader, best of several warm runs
//   memory    peak resident memory while the map is shown at zoom levels
//             -3 .. +5 and repainted, above the level before loading, against
//             the picture's own size in memory
//   repaint   time of a genuine full repaint of the visible part of the map
//             (a 1280 x 800 view, scroll position fixed, whole viewport
//             invalidated) at zoom 0 (the everyday case), -3 and +5
//   scroll    time per scroll step with repaint at zoom +5 and -3; Qt may
//             shift pixels already drawn, so this is reported apart
//
//   map_bench [--width W] [--height H] [--keep FILE]
#include "benchutil.h"
#include "geo/mapfile.h"
#include "geo/mapview.h"
#include "platform/commandline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchutil::statusKb;
using benchutil::resetPeak;
double best(int runs, const std::function<void()>& f) {
    return benchutil::bestMs(runs, f);
}

// The generated map file (hundreds of MB) must not stay behind in the temporary folder when
// the run is interrupted: the handler removes it (unlink and _exit are async-signal-safe).
char g_removeOnSignal[4096] = {};
char g_folderOnSignal[4096] = {};
extern "C" void onInterrupt(int) {
    if (g_removeOnSignal[0])
        ::unlink(g_removeOnSignal);
    if (g_folderOnSignal[0])
        ::rmdir(g_folderOnSignal);
    ::_exit(130);
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("map_bench", "Large-map benchmark: opening, memory and repaint of "
                                           "a generated 24-bit map file.");
    cmd.addValueOption({"width"}, "W", "Picture width in pixels.", "10000");
    cmd.addValueOption({"height"}, "H", "Picture height in pixels.", "8000");
    cmd.addValueOption({"keep"}, "FILE", "Write the map file here and keep it.");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto w = cmd.intValue("width", 16, 40000);
    const auto h = cmd.intValue("height", 16, 40000);
    if (!w || !h)
        return 2;
    const int width = static_cast<int>(*w), height = static_cast<int>(*h);
    const QString keep = cmd.value("keep");
    platform::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QImageReader::setAllocationLimit(0); // Qt's loader is compared on the whole picture

    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath("large.map") : keep;
    if (keep.isEmpty()) {
        const QByteArray local = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(dir.path());
        if (local.size() < static_cast<qsizetype>(sizeof g_removeOnSignal)) {
            std::memcpy(g_removeOnSignal, local.constData(), static_cast<size_t>(local.size()));
            std::memcpy(g_folderOnSignal, folder.constData(), static_cast<size_t>(folder.size()));
        }
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
    }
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

    // Where the pixels start: the loader reads the picture from there, so the plain read does
    // too (reading from offset 0 instead costs a misaligned copy that alone made the plain read
    // 25-30% slower here).
    quint32 pixelOffset = 0;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        unsigned char head[14] = {};
        f.read(reinterpret_cast<char*>(head), sizeof head);
        pixelOffset = head[10] | head[11] << 8 | head[12] << 16 | static_cast<quint32>(head[13]) << 24;
    }
    const qint64 pixelBytes = fileBytes - pixelOffset - 40; // less the 40-byte trailer
    // Both warm: the file was just written. Into memory of the picture's size, fresh each time,
    // as any loader that keeps the picture must: the first touch of new memory is part of it.
    const double readMs = best(5, [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        f.seek(pixelOffset);
        std::unique_ptr<char[]> all(new char[static_cast<size_t>(pixelBytes)]);
        f.read(all.get(), pixelBytes);
    });
    const double qtMs = best(5, [&] {
        QImage img(path, "BMP");
        if (img.isNull())
            std::fprintf(stderr, "Qt's BMP loader cannot read the map file\n");
    });
    const double openMs = best(5, [&] { auto m = geo::readMapFile(path); });
    std::printf("open:    plain read of the pixel bytes %.1f ms, Qt's BMP loader %.1f ms\n", readMs,
                qtMs);
    std::printf("open:    open map %.1f ms: %.2f x the plain read, %.2f x Qt's loader\n", openMs,
                openMs / readMs, openMs / qtMs);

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

    // Full repaints: the scroll position stays, the whole viewport is invalidated each time.
    for (int level : {0, -3, 5}) {
        view.ApplyZoomLevel(level);
        view.SetScrollPosition(
            {box.horizontalScrollBar()->maximum() / 3, box.verticalScrollBar()->maximum() / 3});
        app.processEvents();
        const int runs = 40;
        QElapsedTimer t;
        t.start();
        // The map widget is the scroll area's (huge) child: repaint exactly its visible part.
        const QRect visible = view.Map()->visibleRegion().boundingRect();
        for (int i = 0; i < runs; ++i)
            view.Map()->repaint(visible);
        std::printf("repaint: zoom %+d, %d x %d view: %.2f ms per full repaint\n", level,
                    box.viewport()->width(), box.viewport()->height(),
                    t.nsecsElapsed() / 1e6 / runs);
    }
    // Scrolling: each step moves to another part of the picture and repaints.
    for (int level : {5, -3}) {
        view.ApplyZoomLevel(level);
        QScrollBar* hs = box.horizontalScrollBar();
        QScrollBar* vs = box.verticalScrollBar();
        const int runs = 40;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < runs; ++i) {
            hs->setValue(
                static_cast<int>(static_cast<long long>(hs->maximum()) * (i * 37 % runs) / runs));
            vs->setValue(
                static_cast<int>(static_cast<long long>(vs->maximum()) * (i * 11 % runs) / runs));
            box.viewport()->repaint();
        }
        std::printf("scroll:  zoom %+d: %.2f ms per step with repaint\n", level,
                    t.nsecsElapsed() / 1e6 / runs);
    }
    return 0;
}
