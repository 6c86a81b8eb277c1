// Map maker benchmark on a 10000 x 8000 picture.
//
//   import   the picture read for fixing (a 24-bit Windows bitmap through the
//            suite's reader; a GeoTIFF in degrees through GDAL, georeference
//            found), against a plain read of the same file into memory
//   save     the map file written (bitmap and trailer, replacing the file
//            once complete) in 24 bits, against a plain write of the same
//            number of bytes; and in 8 bits, whose colour reduction is the
//            extra work
//   warp     a GeoTIFF in UTM metres reprojected to degrees by GDAL's warper
//            on import, against the geographic import of the same picture
//
// Best of several runs with the files in the page cache; writes go to the
// page cache too (no fsync), as a save does.
//
//   large    with --large: a GeoTIFF of W x H (say 20000 x 20000) made a
//            strip at a time, imported as Geoplate imports it (in strips) and
//            saved as a 24-bit map, with the peak resident memory of each,
//            against `gdal_translate -of BMP` of the same file and against
//            importing it whole into memory, in the same run
//
//   geoplate_bench [--width W] [--height H] [--runs N] [--folder DIR] [--large]
#include "benchutil.h"
#include "mapmaker/pictureimport.h"

#include "geo/mapfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

double best(int runs, const std::function<void()>& f) {
    return benchutil::bestMs(runs, f);
}

// A map-like picture: flat land and water, roads, grid lines (few colours,
// as real maps have, plus a gradient band so 8 bits must reduce).
QImage mapPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const bool water = (x / 700 + y / 500) % 3 == 0;
            const bool grid = x % 500 == 0 || y % 500 == 0;
            const bool band = y > h - 200;
            p[0] = grid ? 40 : band ? uchar(x * 255 / w) : water ? 150 : 230;
            p[1] = grid ? 40 : band ? uchar(y % 256) : water ? 190 : 225;
            p[2] = grid ? 40 : band ? 128 : water ? 230 : 200;
        }
    }
    return img;
}

double plainRead(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray all(f.size(), Qt::Uninitialized);
    f.read(all.data(), all.size());
    return double(all.size());
}

bool translate(const QString& src, const QString& dst, std::vector<std::string> args) {
    GDALDatasetH in = GDALOpen(QFile::encodeName(src).constData(), GA_ReadOnly);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GDALTranslateOptions* o = GDALTranslateOptionsNew(argv.data(), nullptr);
    GDALDatasetH out = GDALTranslate(QFile::encodeName(dst).constData(), in, o, nullptr);
    GDALTranslateOptionsFree(o);
    GDALClose(in);
    if (out)
        GDALClose(out);
    return out != nullptr;
}

// A GeoTIFF of the map-like picture, written a strip of rows at a time.
bool writeLargeTiff(const QString& path, int w, int h) {
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    const char* options[] = {"TILED=YES", "BIGTIFF=IF_SAFER", nullptr};
    GDALDatasetH ds = GDALCreate(gtiff, QFile::encodeName(path).constData(), w, h, 3, GDT_Byte,
                                 const_cast<char**>(options));
    if (!ds)
        return false;
    double gt[6] = {-118.5, 2.0 / w, 0, 35.25, 0, -1.5 / h};
    GDALSetGeoTransform(ds, gt);
    GDALSetProjection(ds, "EPSG:4326");
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    const int strip = 256;
    bool ok = true;
    for (int top = 0; top < h && ok; top += strip) {
        const int n = std::min(strip, h - top);
        const QImage rows = mapPicture(w, n);
        int bands[3] = {1, 2, 3};
        ok = GDALDatasetRasterIO(ds, GF_Write, 0, top, w, n, const_cast<uchar*>(rows.constBits()),
                                 w, n, GDT_Byte, 3, bands, 3, rows.bytesPerLine(), 1) == CE_None;
    }
    GDALClose(ds);
    return ok;
}

double peakMb() {
    return static_cast<double>(benchutil::statusKb("VmHWM")) / 1024.0;
}

int largeImport(const QString& folder, int w, int h) {
    // The same block cache Geoplate works with, so writing the test file leaves no more behind.
    GDALSetCacheMax64(64 << 20);
    QTemporaryDir dir(folder + QStringLiteral("/geoplate-large-XXXXXX"));
    const QString tif = dir.filePath(QStringLiteral("large.tif"));
    if (!writeLargeTiff(tif, w, h)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tif));
        return 1;
    }
    std::printf("GeoTIFF %d x %d (tiled), %.0f MiB\n", w, h, double(QFile(tif).size()) / (1 << 20));
    const geo::MAPCOORD coord{-118.5, 33.75, -116.5, 35.25};
    const QString map = dir.filePath(QStringLiteral("large.map"));

    QElapsedTimer t;
    t.start();
    QProcess gdal;
    gdal.start(QStringLiteral("gdal_translate"),
               {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("BMP"), tif,
                dir.filePath(QStringLiteral("translated.bmp"))});
    gdal.waitForFinished(-1);
    const double gdalMs = double(t.nsecsElapsed()) / 1e6;
    QFile::remove(dir.filePath(QStringLiteral("translated.bmp")));

    mapmaker::ImportOptions strips;
    strips.stagingFolder = dir.filePath(QStringLiteral("staging"));
    benchutil::resetPeak();
    const double base = peakMb();
    t.restart();
    auto imported = mapmaker::importPicture(tif, nullptr, strips);
    const double importMs = double(t.nsecsElapsed()) / 1e6;
    if (!imported || !imported->staged) {
        std::fprintf(stderr, "the import did not read in strips\n");
        return 1;
    }
    const double importPeak = peakMb() - base;
    t.restart();
    QString error;
    if (!imported->staged->save(map, coord, geo::BitmapDepth::Rgb24, &error))
        std::fprintf(stderr, "save: %s\n", qPrintable(error));
    const double saveMs = double(t.nsecsElapsed()) / 1e6;
    const double stripPeak = peakMb() - base;
    imported.reset();
    std::printf("in strips : import %8.0f ms (%.2f x gdal_translate -of BMP, %.0f ms), save 24 bit "
                "%6.0f ms; peak resident %.0f MB importing, %.0f MB with the save (%.0f MB "
                "before)\n",
                importMs, importMs / gdalMs, gdalMs, saveMs, importPeak + base, stripPeak + base,
                base);

    mapmaker::ImportOptions whole;
    whole.wholeUpTo = std::numeric_limits<int64_t>::max();
    benchutil::resetPeak();
    const double base2 = peakMb();
    t.restart();
    imported = mapmaker::importPicture(tif, nullptr, whole);
    const double wholeMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    if (imported)
        geo::writeMapFile(map, imported->picture, coord, geo::BitmapDepth::Rgb24);
    const double wholeSaveMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("whole     : import %8.0f ms (%.2f x gdal_translate), save 24 bit %6.0f ms; peak "
                "resident %.0f MB with the save (%.0f MB before)\n",
                wholeMs, wholeMs / gdalMs, wholeSaveMs, peakMb(), base2);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int w = 10000, h = 8000, runs = 3;
    QString folder = QStringLiteral("/var/tmp");
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--large") {
            large = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (a == "--width")
            w = std::stoi(argv[++i]);
        else if (a == "--height")
            h = std::stoi(argv[++i]);
        else if (a == "--runs")
            runs = std::stoi(argv[++i]);
        else if (a == "--folder")
            folder = QString::fromLocal8Bit(argv[++i]);
    }
    GDALAllRegister();
    if (large)
        return largeImport(folder, w, h);
    QTemporaryDir dir(folder + QStringLiteral("/geoplate-bench-XXXXXX"));
    const QImage picture = mapPicture(w, h);
    const QString bmp = dir.filePath(QStringLiteral("big.bmp"));
    {
        QFile f(bmp);
        f.open(QIODevice::WriteOnly);
        geo::writeBitmap(f, picture, geo::BitmapDepth::Rgb24);
    }
    const double mib = double(QFile(bmp).size()) / (1 << 20);
    std::printf("picture %d x %d, bitmap %.0f MiB\n", w, h, mib);

    const double readMs = best(runs, [&] { plainRead(bmp); });
    QImage imported;
    const double importMs = best(runs, [&] { imported = mapmaker::importPicture(bmp)->picture; });
    std::printf("import bitmap : %8.1f ms   plain read %7.1f ms   ratio %.2f\n", importMs, readMs,
                importMs / readMs);

    const QString tif = dir.filePath(QStringLiteral("big.tif"));
    translate(
        bmp, tif,
        {"-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "-118.5", "35.25", "-116.5", "33.75"});
    const double tifReadMs = best(runs, [&] { plainRead(tif); });
    const double tifMs = best(runs, [&] {
        auto p = mapmaker::importPicture(tif);
        if (!p || !p->offered)
            std::printf("GeoTIFF import lost its georeference\n");
    });
    std::printf("import GeoTIFF: %8.1f ms   plain read %7.1f ms   ratio %.2f\n", tifMs, tifReadMs,
                tifMs / tifReadMs);

    const geo::MAPCOORD coord{-118.5, 33.75, -116.5, 35.25};
    const QString map = dir.filePath(QStringLiteral("big.map"));
    const QString raw = dir.filePath(QStringLiteral("raw.bin"));
    const QByteArray bytes(qsizetype(w) * 3 * h + 54 + 40, 'x');
    const double writeMs = best(runs, [&] {
        QFile f(raw);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    });
    // A save replaces the file only once it is complete and on the disk
    // (written to a temporary file, synced, renamed), so the fair peer is a
    // write that is synced too.
    const double writeSyncMs = best(runs, [&] {
        QFile f(raw);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.flush();
        ::fsync(f.handle());
    });
    const double save24 =
        best(runs, [&] { geo::writeMapFile(map, imported, coord, geo::BitmapDepth::Rgb24); });
    std::printf("save 24 bit   : %8.1f ms   plain write %6.1f ms, with fsync %6.1f ms   ratio to "
                "synced write %.2f\n",
                save24, writeMs, writeSyncMs, save24 / writeSyncMs);
    const double save8 =
        best(runs, [&] { geo::writeMapFile(map, imported, coord, geo::BitmapDepth::Indexed8); });
    std::printf("save 8 bit    : %8.1f ms   (%.0f MiB file; plain write of 24-bit bytes %.1f ms)\n",
                save8, double(QFile(map).size()) / (1 << 20), writeMs);

    const QString utm = dir.filePath(QStringLiteral("utm.tif"));
    translate(bmp, utm,
              {"-of", "GTiff", "-a_srs", "EPSG:32611", "-a_ullr", "400000", "3880000", "500000",
               "3800000"});
    const double warpMs = best(1, [&] {
        auto p = mapmaker::importPicture(utm);
        if (p)
            std::printf("warp result %d x %d\n", p->picture.width(), p->picture.height());
    });
    std::printf("import UTM    : %8.1f ms   (reprojected; geographic import %.1f ms)\n", warpMs,
                tifMs);
    return 0;
}
