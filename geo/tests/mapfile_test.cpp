// Map files: layout of what is written, reading back both depths, and the
// failures that must leave a clear error instead of a crash or a bad map.
#include "geo/mapfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace geo;

namespace {

const MAPCOORD kEdges{-118, 34, -117, 35};

QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 20, y * 30, (x + y) * 5));
    return img;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

double doubleAt(const QByteArray& b, qsizetype at) {
    double v;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}

class MapFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(name); }
    std::optional<MapPicture> parse(const QByteArray& bytes, QString* error) {
        MemorySource src(bytes.constData(), static_cast<size_t>(bytes.size()));
        return parseMapFile(src, error);
    }
};

TEST_F(MapFile, WrittenLayoutIsBitmapThenTrailer) {
    for (BitmapDepth depth : {BitmapDepth::Rgb24, BitmapDepth::Indexed8}) {
        const QString p = path("a.map");
        ASSERT_TRUE(writeMapFile(p, picture(7, 5), kEdges, depth));
        const QByteArray b = fileBytes(p);
        uint32_t bitmapSize;
        std::memcpy(&bitmapSize, b.constData() + 2, 4);
        EXPECT_EQ(b.size(), qsizetype(bitmapSize) + 40); // the size field covers the bitmap only
        const qsizetype t = b.size() - 40;
        EXPECT_EQ(doubleAt(b, t), -118.0);
        EXPECT_EQ(doubleAt(b, t + 8), 34.0);
        EXPECT_EQ(doubleAt(b, t + 16), -117.0);
        EXPECT_EQ(doubleAt(b, t + 24), 35.0);
        EXPECT_EQ(doubleAt(b, t + 32), std::cos(0.5)); // degrees passed on unconverted

        QString error;
        auto map = readMapFile(p, &error);
        ASSERT_TRUE(map) << error.toStdString();
        EXPECT_EQ(map->coord, kEdges);
        EXPECT_EQ(map->picture.size(), QSize(7, 5));
        EXPECT_EQ(map->picture.pixel(6, 4), picture(7, 5).pixel(6, 4));
    }
}

TEST_F(MapFile, TrailerIsFoundFromTheEndWhateverTheBitmapSays) {
    // Extra bytes between bitmap and trailer, and a wrong file-size field,
    // change nothing.
    QByteArray b = encodeBitmap(picture(3, 3), BitmapDepth::Rgb24);
    const uint32_t wrong = 12345;
    std::memcpy(b.data() + 2, &wrong, 4);
    b.append(QByteArray(13, '\x55'));
    const auto t = encodeMapTrailer({1.5, -2.5, 3.5, 4.5});
    b.append(reinterpret_cast<const char*>(t.data()), 40);
    QString error;
    auto map = parse(b, &error);
    ASSERT_TRUE(map) << error.toStdString();
    EXPECT_EQ(map->coord, (MAPCOORD{1.5, -2.5, 3.5, 4.5}));
}

TEST_F(MapFile, FailuresAreReported) {
    QString error;
    EXPECT_FALSE(readMapFile(path("missing.map"), &error));
    EXPECT_TRUE(error.contains("missing.map"));

    QByteArray text("this is not a map file at all, just words and more words..........");
    error.clear();
    EXPECT_FALSE(parse(text, &error));
    EXPECT_FALSE(error.isEmpty());

    // Usable pictures with a zero or non-finite span.
    const MAPCOORD spans[] = {
        {-118, 34, -118, 35}, {-118, 34, -117, 34},     {0, 0, 0, 0},
        {NAN, 34, -117, 35},  {-118, 34, INFINITY, 35},
    };
    for (const auto& c : spans) {
        QByteArray b = encodeBitmap(picture(4, 4), BitmapDepth::Rgb24);
        const auto t = encodeMapTrailer(c);
        b.append(reinterpret_cast<const char*>(t.data()), 40);
        error.clear();
        EXPECT_FALSE(parse(b, &error));
        EXPECT_TRUE(error.contains("georeference")) << error.toStdString();
    }
}

TEST_F(MapFile, EveryTruncationFailsOrReadsWithoutCrashing) {
    ASSERT_TRUE(writeMapFile(path("t.map"), picture(5, 4), kEdges, BitmapDepth::Indexed8));
    const QByteArray full = fileBytes(path("t.map"));
    for (qsizetype n = 0; n < full.size(); ++n) {
        QString error;
        auto map = parse(full.left(n), &error);
        // Whatever the last 40 bytes hold is taken as the trailer once the
        // bitmap is complete; before that the file is refused.
        if (!map)
            EXPECT_FALSE(error.isEmpty()) << n;
        else
            EXPECT_TRUE(isUsableGeoreference(map->coord));
    }
}

TEST_F(MapFile, UnwritableFileIsReportedAndNothingIsLeft) {
    QString error;
    EXPECT_FALSE(writeMapFile(dir.filePath("no/such/folder/x.map"), picture(2, 2), kEdges,
                              BitmapDepth::Rgb24, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(writeMapFile(path("empty.map"), QImage(), kEdges, BitmapDepth::Rgb24, &error));
    EXPECT_FALSE(QFile::exists(path("empty.map")));
}

// A save that meets the file-size limit or a full disk says which file and why, and leaves
// no half map behind. The limit is this process's own for the moment of the save (with
// SIGXFSZ ignored, as the programs do); the full disk is /dev/full.
TEST_F(MapFile, FileSizeLimitAndFullDiskNameTheFileAndTheReason) {
    const QImage big = picture(300, 200); // about 180 KB at 24 bits
    QString error;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeMapFile(path("limited.map"), big, kEdges, BitmapDepth::Rgb24, &error);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Cannot write file \"limited.map\". File too large");
    EXPECT_FALSE(QFile::exists(path("limited.map")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(writeMapFile(full, big, kEdges, BitmapDepth::Rgb24, &error));
    EXPECT_EQ(error, "No space left on device");
}

} // namespace
