#include "mapmaker/pictureimport.h"

#include "geo/bitmap.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace mapmaker {
namespace {

void initGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // Large pictures are read a strip at a time; blocks kept for reuse
        // beyond that would only make the import's memory grow with them.
        if (GDALGetCacheMax64() > (64 << 20))
            GDALSetCacheMax64(64 << 20);
    });
}

// GDAL's messages go to the result, not to standard error.
class QuietGdal {
public:
    QuietGdal() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    static QString lastMessage() { return QString::fromUtf8(CPLGetLastErrorMsg()); }
};

struct DatasetCloser {
    void operator()(void* ds) const {
        if (ds)
            GDALClose(static_cast<GDALDatasetH>(ds));
    }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct SrsCloser {
    void operator()(void* srs) const {
        if (srs)
            OSRDestroySpatialReference(static_cast<OGRSpatialReferenceH>(srs));
    }
};

// The range of a band's values that is shown from black to white: the
// statistics the file carries, or else the band's own minimum and maximum.
std::pair<double, double> displayRange(GDALRasterBandH band) {
    double lo = 0, hi = 0, mean = 0, sd = 0;
    if (GDALGetRasterStatistics(band, FALSE, FALSE, &lo, &hi, &mean, &sd) != CE_None) {
        double minMax[2] = {0, 0};
        if (GDALComputeRasterMinMax(band, FALSE, minMax) != CE_None)
            return {0, 255};
        lo = minMax[0];
        hi = minMax[1];
    }
    return {lo, hi > lo ? hi : lo + 1};
}

// Pictures of more than 8 bits a band (12- and 16-bit scans, elevation or
// float rasters) are stretched band by band onto 0..255 through their
// display range, as GIS tools show them; 8-bit pictures come back empty and
// are read as they are. The result is a virtual dataset over `src`, which
// must stay open while it is used.
Dataset scaledToBytes(GDALDatasetH src, QString* error) {
    const int bands = GDALGetRasterCount(src);
    GDALRasterBandH first = bands > 0 ? GDALGetRasterBand(src, 1) : nullptr;
    if (!first || GDALGetRasterDataType(first) == GDT_Byte || GDALGetRasterColorTable(first))
        return {};
    QList<QByteArray> words = {"-of", "VRT", "-ot", "Byte"};
    for (int b = 1; b <= bands; ++b) {
        const auto [lo, hi] = displayRange(GDALGetRasterBand(src, b));
        words << "-scale_" + QByteArray::number(b) << QByteArray::number(lo, 'g', 17)
              << QByteArray::number(hi, 'g', 17) << "0"
              << "255";
    }
    std::vector<char*> args;
    for (QByteArray& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    GDALTranslateOptions* o = GDALTranslateOptionsNew(args.data(), nullptr);
    Dataset scaled(GDALTranslate("", src, o, nullptr));
    GDALTranslateOptionsFree(o);
    if (!scaled && error)
        *error = QuietGdal::lastMessage();
    return scaled;
}

// A picture of 8-bit bands: RGB(A), one band with a colour table, or grey.
// Transparent parts (outside a reprojected picture) become white. Rows
// top .. top + count - 1 only, when count is given.
QImage readDataset(GDALDatasetH ds, QString* error, int top = 0, int count = -1) {
    const int w = GDALGetRasterXSize(ds);
    const int h = count < 0 ? GDALGetRasterYSize(ds) - top : count;
    const int bands = GDALGetRasterCount(ds);
    if (w <= 0 || h <= 0 || bands <= 0) {
        if (error)
            *error = QStringLiteral("The file holds no picture.");
        return {};
    }
    QImage out;
    if (bands >= 3) {
        const bool alpha = bands >= 4;
        QImage img(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        if (img.isNull()) {
            if (error)
                *error =
                    QStringLiteral("The picture (%1 x %2) is too large for memory.").arg(w).arg(h);
            return {};
        }
        int bandMap[4] = {1, 2, 3, 4};
        const int n = alpha ? 4 : 3;
        if (GDALDatasetRasterIO(ds, GF_Read, 0, top, w, h, img.bits(), w, h, GDT_Byte, n, bandMap,
                                n, img.bytesPerLine(), 1) != CE_None) {
            if (error)
                *error = QuietGdal::lastMessage();
            return {};
        }
        if (!alpha)
            return img;
        out = QImage(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            const uchar* s = img.constScanLine(y);
            uchar* d = out.scanLine(y);
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
                const int a = s[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uchar>((s[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
        return out;
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALColorTableH table = GDALGetRasterColorTable(band);
    QImage img(w, h, table ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
    if (img.isNull()) {
        if (error)
            *error = QStringLiteral("The picture (%1 x %2) is too large for memory.").arg(w).arg(h);
        return {};
    }
    if (GDALRasterIO(band, GF_Read, 0, top, w, h, img.bits(), w, h, GDT_Byte, 1,
                     img.bytesPerLine()) != CE_None) {
        if (error)
            *error = QuietGdal::lastMessage();
        return {};
    }
    if (table) {
        QList<QRgb> colours(256, qRgb(0, 0, 0));
        const int n = std::min(GDALGetColorEntryCount(table), 256);
        for (int i = 0; i < n; ++i) {
            GDALColorEntry e;
            GDALGetColorEntryAsRGB(table, i, &e);
            colours[i] = qRgb(e.c1, e.c2, e.c3);
        }
        img.setColorTable(colours);
    }
    return img;
}

bool looksLikeDegrees(const double gt[6], int w, int h) {
    const double lon1 = gt[0], lon2 = gt[0] + w * gt[1];
    const double lat1 = gt[3], lat2 = gt[3] + h * gt[5];
    return std::abs(lon1) <= 360 && std::abs(lon2) <= 360 && std::abs(lat1) <= 90 &&
           std::abs(lat2) <= 90;
}

QString srsName(OGRSpatialReferenceH srs) {
    const char* name = OSRGetName(srs);
    return name ? QString::fromUtf8(name) : QStringLiteral("its coordinate system");
}

// Whether a geographic system is plain latitude/longitude degrees on WGS 84
// (or a datum GDAL takes as the same).
bool isWgs84Degrees(OGRSpatialReferenceH srs) {
    if (!OSRIsGeographic(srs))
        return false;
    if (std::abs(OSRGetAngularUnits(srs, nullptr) - std::numbers::pi / 180) > 1e-12)
        return false;
    std::unique_ptr<void, SrsCloser> wgs84(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(static_cast<OGRSpatialReferenceH>(wgs84.get()), 4326);
    return OSRIsSameGeogCS(srs, static_cast<OGRSpatialReferenceH>(wgs84.get()));
}

// Reprojects to geographic WGS 84 degrees with GDAL's warper, in memory.
Dataset warpToDegrees(GDALDatasetH src, QString* error) {
    Dataset source;
    GDALDatasetH input = src;
    GDALRasterBandH first = GDALGetRasterBand(src, 1);
    if (GDALGetRasterCount(src) == 1 && GDALGetRasterColorTable(first)) {
        // A palette picture is expanded first, so the warper blends colours,
        // not palette indices.
        const char* args[] = {"-of", "VRT", "-expand", "rgb", nullptr};
        GDALTranslateOptions* o = GDALTranslateOptionsNew(const_cast<char**>(args), nullptr);
        source.reset(GDALTranslate("", src, o, nullptr));
        GDALTranslateOptionsFree(o);
        if (!source) {
            if (error)
                *error = QuietGdal::lastMessage();
            return {};
        }
        input = static_cast<GDALDatasetH>(source.get());
    }
    // Every core works on the warp: a large picture takes seconds otherwise.
    const char* args[] = {"-t_srs",   "EPSG:4326", "-of",    "MEM", "-r",
                          "bilinear", "-dstalpha", "-multi", "-wo", "NUM_THREADS=ALL_CPUS",
                          "-wm",      "512",       nullptr};
    GDALWarpAppOptions* o = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    int usageError = 0;
    Dataset warped(GDALWarp("", nullptr, 1, &input, o, &usageError));
    GDALWarpAppOptionsFree(o);
    if (!warped && error)
        *error = QuietGdal::lastMessage();
    return warped;
}

std::pair<FixedPoint, FixedPoint> cornerPoints(const double gt[6], int w, int h) {
    FixedPoint a, b;
    a.column = 0;
    a.row = 0;
    a.location = geo::TLocation::fromDegrees(gt[3], gt[0]);
    b.column = w - 1;
    b.row = h - 1;
    b.location = geo::TLocation::fromDegrees(gt[3] + (h - 1) * gt[5], gt[0] + (w - 1) * gt[1]);
    return {a, b};
}

QImage readWithSuiteOrQt(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    char magic[2] = {0, 0};
    if (file.peek(magic, 2) == 2 && magic[0] == 'B' && magic[1] == 'M') {
        geo::DeviceSource source(file);
        return geo::readBitmap(source, error);
    }
    QImageReader reader(&file);
    reader.setAutoTransform(false); // the pixels as stored, as GDAL sees them
    reader.setAllocationLimit(0);
    QImage img = reader.read();
    if (img.isNull()) {
        if (error)
            *error = reader.errorString();
        return img;
    }
    if (img.hasAlphaChannel()) {
        // A map has no transparency: see-through parts are shown and saved
        // white, as the parts outside a reprojected picture are.
        QImage opaque(img.size(), QImage::Format_RGB888);
        opaque.fill(Qt::white);
        QPainter p(&opaque);
        p.drawImage(0, 0, img);
        return opaque;
    }
    return img;
}

// Whether the dataset is read in strips: a picture whose pixels, as held in
// memory, would take more than the options allow.
bool readsInStrips(GDALDatasetH ds, const ImportOptions& options) {
    const int64_t w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    const int bands = GDALGetRasterCount(ds);
    return w > 0 && h > 0 && bands > 0 && w * h * 3 > options.wholeUpTo;
}

std::shared_ptr<StagedPicture> stageDataset(GDALDatasetH ds, const ImportOptions& options,
                                            QString* error) {
    const int w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    GDALRasterBandH first = GDALGetRasterBand(ds, 1);
    int blockW = 0, blockH = 0;
    GDALGetBlockSize(first, &blockW, &blockH);
    blockH = std::max(1, blockH);
    // Whole blocks of rows, about 16 MB a strip.
    const int wanted =
        options.stripRows > 0 ? options.stripRows : static_cast<int>((16 << 20) / (int64_t{w} * 4));
    const int rows = std::max(1, (wanted + blockH - 1) / blockH) * blockH;
    QList<QRgb> table;
    if (GDALGetRasterCount(ds) < 3 && GDALGetRasterColorTable(first))
        table = readDataset(ds, nullptr, 0, 1).colorTable();
    return StagedPicture::stage(
        QSize(w, h), table, rows,
        [ds](int top, int count, QString* why) { return readDataset(ds, why, top, count); },
        options.stagingFolder, error);
}

} // namespace

QString gdalVersion() {
    return QString::fromLatin1(GDALVersionInfo("RELEASE_NAME"));
}

QString importFilter() {
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    for (const char* f : {"*.tif", "*.tiff", "*.bmp"})
        if (!patterns.contains(QLatin1String(f)))
            patterns << QLatin1String(f);
    patterns.sort();
    return QStringLiteral("Pictures|%1|Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*")
        .arg(patterns.join(QLatin1Char(';')));
}

std::optional<ImportedPicture> importPicture(const QString& path, QString* error,
                                             const ImportOptions& options) {
    initGdal();
    QuietGdal quiet;
    ImportedPicture result;
    Dataset ds(GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                          nullptr, nullptr, nullptr));
    double gt[6] = {0, 1, 0, 0, 0, 1};
    Dataset warped;
    Dataset scaled;
    if (ds) {
        QString why;
        scaled = scaledToBytes(static_cast<GDALDatasetH>(ds.get()), &why);
        if (!scaled && !why.isEmpty()) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a picture that can be imported. %2")
                             .arg(QFileInfo(path).fileName(), why);
            return std::nullopt;
        }
    }
    if (ds) {
        GDALDatasetH h = static_cast<GDALDatasetH>(scaled ? scaled.get() : ds.get());
        const int w = GDALGetRasterXSize(h), hgt = GDALGetRasterYSize(h);
        if (GDALGetGeoTransform(h, gt) == CE_None &&
            !(gt[0] == 0 && gt[1] == 1 && gt[2] == 0 && gt[3] == 0 && gt[4] == 0 && gt[5] == 1)) {
            OGRSpatialReferenceH srs = GDALGetSpatialRef(h);
            if (gt[2] != 0 || gt[4] != 0) {
                result.note = QStringLiteral("The picture's georeference is rotated; a map must "
                                             "be north-up, so fix its two points by hand.");
            } else if (!srs) {
                if (gt[1] > 0 && gt[5] < 0 && looksLikeDegrees(gt, w, hgt)) {
                    result.offered = cornerPoints(gt, w, hgt);
                    result.note = QStringLiteral("The picture's world file gives its corners in "
                                                 "degrees of latitude and longitude.");
                } else {
                    result.note = QStringLiteral(
                        "The picture's world file names no coordinate system and its values are "
                        "not degrees; fix its two points by hand.");
                }
            } else if (isWgs84Degrees(srs)) {
                if (gt[1] > 0 && gt[5] < 0) {
                    result.offered = cornerPoints(gt, w, hgt);
                    result.note =
                        QStringLiteral("The picture is georeferenced in %1.").arg(srsName(srs));
                } else {
                    result.note = QStringLiteral("The picture's georeference is not north-up; "
                                                 "fix its two points by hand.");
                }
            } else {
                QString why;
                warped = warpToDegrees(h, &why);
                if (!warped) {
                    result.note = QStringLiteral("The picture is georeferenced in %1, but it "
                                                 "could not be reprojected (%2); fix its two "
                                                 "points by hand.")
                                      .arg(srsName(srs), why);
                } else {
                    GDALDatasetH wh = static_cast<GDALDatasetH>(warped.get());
                    GDALGetGeoTransform(wh, gt);
                    if (readsInStrips(wh, options))
                        result.staged = stageDataset(wh, options, error);
                    else
                        result.picture = readDataset(wh, error);
                    if (result.picture.isNull() && !result.staged)
                        return std::nullopt;
                    result.offered =
                        cornerPoints(gt, GDALGetRasterXSize(wh), GDALGetRasterYSize(wh));
                    result.reprojected = true;
                    result.note =
                        QStringLiteral("The picture is georeferenced in %1. It has been "
                                       "reprojected to geographic latitude and longitude, so "
                                       "that it is linear in degrees as a map must be.")
                            .arg(srsName(srs));
                }
            }
        }
    }
    // A large picture GDAL can read is read in strips into a file, never whole
    // (a picture of more than 8 bits a band through its scaling to 8 bits).
    GDALDatasetH stripped = static_cast<GDALDatasetH>(scaled ? scaled.get() : ds.get());
    if (result.picture.isNull() && stripped && readsInStrips(stripped, options)) {
        QString why;
        result.staged = stageDataset(stripped, options, &why);
        if (!result.staged) // then it is read whole, as a smaller one is
            std::fprintf(stderr, "The picture cannot be read in strips (%s); it is read whole.\n",
                         qPrintable(why));
    }
    if (result.picture.isNull() && !result.staged) {
        QString why;
        if (scaled)
            result.picture = readDataset(static_cast<GDALDatasetH>(scaled.get()), &why);
        else
            result.picture = readWithSuiteOrQt(path, &why);
        if (result.picture.isNull() && ds)
            result.picture = readDataset(static_cast<GDALDatasetH>(ds.get()), &why);
        if (result.picture.isNull()) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a picture that can be imported. %2")
                             .arg(QFileInfo(path).fileName(), why);
            return std::nullopt;
        }
        // A georeference describes the raster GDAL saw; a picture of another
        // size cannot take it.
        if (ds && result.offered) {
            GDALDatasetH h = static_cast<GDALDatasetH>(ds.get());
            if (result.size().width() != GDALGetRasterXSize(h) ||
                result.size().height() != GDALGetRasterYSize(h)) {
                result.offered.reset();
                result.note.clear();
            }
        }
    }
    if (result.offered && (result.size().width() < 2 || result.size().height() < 2)) {
        result.offered.reset();
        result.note.clear();
    }
    return result;
}

} // namespace mapmaker
