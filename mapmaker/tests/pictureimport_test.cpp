// Importing pictures: bitmaps through the suite's reader, other formats
// through Qt, and georeferenced pictures made with GDAL's translate tool -
// geographic ones offered as they are, projected ones reprojected to degrees,
// and georeferences a map cannot take left to the operator.
#include "gdalfixture.h"

#include "mapmaker/pictureimport.h"

#include "geo/bitmap.h"

#include <QFile>
#include <QTemporaryDir>

#include <gdal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace mapmakertest {
namespace {

class Import : public ::testing::Test {
protected:
    QString png(const char* name, int w, int h) {
        const QString p = dir_.filePath(name);
        EXPECT_TRUE(testPicture(w, h).save(p, "PNG"));
        return p;
    }
    void writeText(const QString& path, const char* text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir_;
};

TEST_F(Import, PlainPicturesHaveNothingToOffer) {
    const QImage original = testPicture(40, 30);
    const QString bmp = dir_.filePath("plain.bmp");
    QFile f(bmp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(geo::writeBitmap(f, original, geo::BitmapDepth::Rgb24));
    f.close();
    for (const QString& path : {bmp, png("plain.png", 40, 30)}) {
        const auto p = mapmaker::importPicture(path);
        ASSERT_TRUE(p) << path.toStdString();
        EXPECT_EQ(p->picture.size(), QSize(40, 30));
        EXPECT_EQ(p->picture.convertToFormat(QImage::Format_RGB888), original);
        EXPECT_FALSE(p->offered);
        EXPECT_TRUE(p->note.isEmpty());
    }
}

TEST_F(Import, TransparencyBecomesWhite) {
    QImage img(20, 10, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    img.setPixel(3, 4, qRgba(255, 0, 0, 255));
    const QString path = dir_.filePath("clear.png");
    ASSERT_TRUE(img.save(path, "PNG"));
    const auto p = mapmaker::importPicture(path);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->picture.hasAlphaChannel());
    EXPECT_EQ(p->picture.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(p->picture.pixel(3, 4), qRgb(255, 0, 0));
}

TEST_F(Import, NotAPicture) {
    const QString path = dir_.filePath("notes.bmp");
    writeText(path, "BM this is not a bitmap");
    QString error;
    EXPECT_FALSE(mapmaker::importPicture(path, &error));
    EXPECT_TRUE(error.contains("notes.bmp")) << error.toStdString();
    EXPECT_FALSE(mapmaker::importPicture(dir_.filePath("missing.png"), &error));
}

TEST_F(Import, GeographicGeoTiffOfferedAsItsCorners) {
    const QString tif = dir_.filePath("geo.tif");
    ASSERT_TRUE(gdalTranslate(
        png("src.png", 400, 300), tif,
        {"-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "-118.5", "35.25", "-116.5", "33.75"}));
    const auto p = mapmaker::importPicture(tif);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->reprojected);
    EXPECT_EQ(p->picture.size(), QSize(400, 300));
    EXPECT_EQ(p->picture.convertToFormat(QImage::Format_RGB888), testPicture(400, 300));
    ASSERT_TRUE(p->offered);
    const auto& [a, b] = *p->offered;
    EXPECT_EQ(a.column, 0);
    EXPECT_EQ(a.row, 0);
    EXPECT_EQ(b.column, 399);
    EXPECT_EQ(b.row, 299);
    // The two points give back the file's own edges.
    const auto g = mapmaker::georeferenceFromTwoPoints(a, b, 400, 300);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->edges.x1, -118.5, 1e-9);
    EXPECT_NEAR(g->edges.y2, 35.25, 1e-9);
    EXPECT_NEAR(g->edges.x2, -116.5, 1e-9);
    EXPECT_NEAR(g->edges.y1, 33.75, 1e-9);
    EXPECT_TRUE(p->note.contains("WGS 84")) << p->note.toStdString();
}

TEST_F(Import, WorldFilesBesideThePicture) {
    struct Case {
        const char* what;
        const char* world;
        bool offered;
        const char* note;
    };
    // Lines: x size, rotation, rotation, y size, x and y of the first pixel's centre.
    const Case cases[] = {
        {"degrees", "0.005\n0\n0\n-0.005\n-118.4975\n35.2475\n", true, "degrees"},
        {"rotated", "0.005\n0.001\n0.001\n-0.005\n-118.4975\n35.2475\n", false, "rotated"},
        {"metres, no system", "10\n0\n0\n-10\n500005\n3800005\n", false, "not degrees"},
    };
    for (const Case& c : cases) {
        QTemporaryDir sub;
        const QString p = sub.filePath("map.png");
        ASSERT_TRUE(testPicture(400, 300).save(p, "PNG"));
        writeText(sub.filePath("map.pgw"), c.world);
        const auto imported = mapmaker::importPicture(p);
        ASSERT_TRUE(imported) << c.what;
        EXPECT_EQ(bool(imported->offered), c.offered) << c.what;
        EXPECT_TRUE(imported->note.contains(c.note))
            << c.what << ": " << imported->note.toStdString();
        if (imported->offered) {
            const auto& [a, b] = *imported->offered;
            const auto g = mapmaker::georeferenceFromTwoPoints(a, b, 400, 300);
            ASSERT_TRUE(g);
            EXPECT_NEAR(g->edges.x1, -118.5, 1e-9);
            EXPECT_NEAR(g->edges.y1, 33.75, 1e-9);
        }
    }
}

TEST_F(Import, ProjectedGeoTiffReprojectedToDegrees) {
    // 4 km x 3 km of UTM zone 11 north around 117 W, 34.3 N, at 10 m a pixel.
    const QString tif = dir_.filePath("utm.tif");
    ASSERT_TRUE(gdalTranslate(png("src.png", 400, 300), tif,
                              {"-of", "GTiff", "-a_srs", "EPSG:32611", "-a_ullr", "498000",
                               "3800000", "502000", "3797000"}));
    const auto p = mapmaker::importPicture(tif);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->reprojected);
    EXPECT_TRUE(p->note.contains("reprojected")) << p->note.toStdString();
    EXPECT_TRUE(p->note.contains("UTM zone 11N")) << p->note.toStdString();
    ASSERT_TRUE(p->offered);
    const auto& [a, b] = *p->offered;
    EXPECT_EQ(b.column, p->picture.width() - 1);
    EXPECT_EQ(b.row, p->picture.height() - 1);
    const auto g =
        mapmaker::georeferenceFromTwoPoints(a, b, p->picture.width(), p->picture.height());
    ASSERT_TRUE(g);
    // The corners of the UTM box in degrees (gdaltransform): the box in
    // degrees holds them all, its top edge the top of the central meridian.
    EXPECT_NEAR(g->edges.x1, -117.02174, 0.0005);
    EXPECT_NEAR(g->edges.x2, -116.97826, 0.0005);
    EXPECT_NEAR(g->edges.y2, 34.34130, 0.0005);
    EXPECT_NEAR(g->edges.y1, 34.31425, 0.0005);
    EXPECT_LT(g->yScale, 0);
    // Inside, the pixels are the picture's; the centre keeps its colour.
    const QImage src = testPicture(400, 300);
    const QColor mid = p->picture.pixelColor(p->picture.width() / 2, p->picture.height() / 2);
    const QColor want = src.pixelColor(200, 150);
    EXPECT_NEAR(mid.red(), want.red(), 40);
    EXPECT_NEAR(mid.green(), want.green(), 40);
}

TEST_F(Import, DeepGeoTiffsStretchedToEightBitsBandByBand) {
    // A grey ramp 0..255 across, and the colour picture with one black and
    // one white pixel, so that every band spans 0..255 before it is widened.
    QImage ramp(256, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.scanLine(y)[x] = static_cast<uchar>(x);
    const QString grey = dir_.filePath("ramp.png");
    ASSERT_TRUE(ramp.save(grey, "PNG"));
    QImage colour = testPicture(400, 300);
    colour.setPixel(0, 0, qRgb(0, 0, 0));
    colour.setPixel(399, 299, qRgb(255, 255, 255));
    const QString rgb = dir_.filePath("colour.png");
    ASSERT_TRUE(colour.save(rgb, "PNG"));
    const QStringList geographic = {"-of",    "GTiff", "-a_srs", "EPSG:4326", "-a_ullr",
                                    "-118.5", "35.25", "-116.5", "33.75"};

    struct Case {
        const char* what;
        QString source;
        QStringList widen;
        // Statistics stored in the file: the part of the values shown.
        std::optional<std::pair<double, double>> stats;
    };
    const Case cases[] = {
        {"12-bit grey",
         grey,
         {"-ot", "UInt16", "-co", "NBITS=12", "-scale", "0", "255", "0", "4095"}},
        {"16-bit grey above zero", grey, {"-ot", "UInt16", "-scale", "0", "255", "1000", "60000"}},
        {"16-bit grey with statistics",
         grey,
         {"-ot", "UInt16", "-scale", "0", "255", "0", "65535"},
         std::pair(0.0, 32767.5)},
        {"16-bit colour", rgb, {"-ot", "UInt16", "-scale", "0", "255", "0", "65535"}},
        {"12-bit colour",
         rgb,
         {"-ot", "UInt16", "-co", "NBITS=12", "-scale", "0", "255", "0", "4095"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString tif = dir_.filePath(QStringLiteral("%1.tif").arg(c.what));
        ASSERT_TRUE(gdalTranslate(c.source, tif, geographic + c.widen));
        if (c.stats) {
            GDALDatasetH ds = GDALOpen(QFile::encodeName(tif).constData(), GA_Update);
            ASSERT_TRUE(ds);
            GDALSetRasterStatistics(GDALGetRasterBand(ds, 1), c.stats->first, c.stats->second,
                                    16383, 9000);
            GDALClose(ds);
        }
        const auto p = mapmaker::importPicture(tif);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->offered);
        const QImage want = c.source == grey ? ramp : colour;
        ASSERT_EQ(p->picture.size(), want.size());
        int worst = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb got = p->picture.pixel(x, y), w = want.pixel(x, y);
                const auto shown = [&](int v) { return c.stats ? std::min(255, 2 * v) : v; };
                worst = std::max({worst, std::abs(qRed(got) - shown(qRed(w))),
                                  std::abs(qGreen(got) - shown(qGreen(w))),
                                  std::abs(qBlue(got) - shown(qBlue(w)))});
            }
        EXPECT_LE(worst, 1);
    }

    // A deep projected picture keeps its tones through the reprojection.
    const QString utm = dir_.filePath("utm16.tif");
    ASSERT_TRUE(
        gdalTranslate(rgb, utm,
                      {"-of", "GTiff", "-a_srs", "EPSG:32611", "-a_ullr", "498000", "3800000",
                       "502000", "3797000", "-ot", "UInt16", "-scale", "0", "255", "0", "65535"}));
    const auto p = mapmaker::importPicture(utm);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->reprojected);
    const QColor mid = p->picture.pixelColor(p->picture.width() / 2, p->picture.height() / 2);
    const QColor want = colour.pixelColor(200, 150);
    EXPECT_NEAR(mid.red(), want.red(), 40);
    EXPECT_NEAR(mid.green(), want.green(), 40);
    EXPECT_NEAR(mid.blue(), want.blue(), 40);
}

TEST_F(Import, FilterOffersBitmapsAndGeoTiff) {
    const QString f = mapmaker::importFilter();
    EXPECT_TRUE(f.contains("*.bmp"));
    EXPECT_TRUE(f.contains("*.png"));
    EXPECT_TRUE(f.contains("*.tif"));
    EXPECT_TRUE(f.contains("Bitmaps (*.bmp)|*.bmp"));
}

} // namespace
} // namespace mapmakertest
