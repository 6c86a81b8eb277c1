// Bitmap reading in every uncompressed form (including files made by another
// tool), writing of the two map depths, and bad or truncated input.
#include "geo/bitmap.h"
#include "geo/colorquant.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace geo;

namespace {

// A picture with a different colour in every pixel corner region, so that a
// flipped, mirrored or shifted read shows.
QImage pattern(int w, int h, int colours) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int k = (x * 7 + y * 13) % colours;
            img.setPixel(x, y, qRgb((k * 53) & 0xFF, (k * 97) & 0xFF, (255 - k * 29) & 0xFF));
        }
    return img;
}

QImage read(const QByteArray& bytes, QString* error = nullptr, BitmapInfo* info = nullptr) {
    MemorySource src(bytes.constData(), static_cast<size_t>(bytes.size()));
    return readBitmap(src, error, info);
}

// Largest per-channel difference between two pictures of the same size.
int maxDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

uint32_t le32(const QByteArray& b, int at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void setLe32(QByteArray& b, int at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

TEST(BitmapWrite, TwentyFourBitsRoundTripExactly) {
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(17, 9), QSize(64, 3)}) {
        SCOPED_TRACE(size.width());
        const QImage img = pattern(size.width(), size.height(), 1000);
        const QByteArray bytes = encodeBitmap(img, BitmapDepth::Rgb24);
        const int stride = (size.width() * 3 + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 54 + stride * size.height());
        EXPECT_EQ(le32(bytes, 2), static_cast<uint32_t>(bytes.size())); // file size field
        EXPECT_EQ(le32(bytes, 10), 54u);
        EXPECT_EQ(bytes[28], 24);
        BitmapInfo info;
        const QImage back = read(bytes, nullptr, &info);
        EXPECT_EQ(info.bitsPerPixel, 24);
        EXPECT_FALSE(info.topDown);
        EXPECT_EQ(maxDifference(img, back), 0);
    }
}

TEST(BitmapWrite, EightBitsKeepAFewColoursExactly) {
    const QImage img = pattern(40, 40, 200);
    const QByteArray bytes = encodeBitmap(img, BitmapDepth::Indexed8);
    BitmapInfo info;
    const QImage back = read(bytes, nullptr, &info);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.colours, 200);
    EXPECT_EQ(le32(bytes, 46), 200u); // colours used
    EXPECT_EQ(le32(bytes, 10), 54u + 4 * 200);
    EXPECT_EQ(maxDifference(img, back), 0);
}

TEST(BitmapWrite, EightBitsReduceManyColoursSoundly) {
    // A smooth colour field with 64 x 64 distinct colours and flat areas.
    QImage img(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, x < 64 ? qRgb(30, 90, 200) : qRgb(x, y * 2, 128));
    const QByteArray bytes = encodeBitmap(img, BitmapDepth::Indexed8);
    BitmapInfo info;
    const QImage back = read(bytes, nullptr, &info);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_LE(info.colours, 256);
    EXPECT_GT(info.colours, 128);
    EXPECT_LE(maxDifference(img, back), 16);
    EXPECT_EQ(back.pixel(5, 5), qRgb(30, 90, 200)); // the flat area keeps its colour
}

TEST(BitmapWrite, IndexedPictureKeepsItsOwnTable) {
    QImage img(5, 4, QImage::Format_Indexed8);
    img.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(0, 255, 0)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            img.setPixel(x, y, (x + y) % 3);
    const QImage back = read(encodeBitmap(img, BitmapDepth::Indexed8));
    EXPECT_EQ(back.colorTable().mid(0, 3), img.colorTable());
    EXPECT_EQ(maxDifference(img, back), 0);
}

TEST(BitmapRead, TopDownAndThirtyTwoBitForms) {
    const QImage img = pattern(6, 5, 1000);
    // 24-bit top-down: negate the height and reverse the rows.
    QByteArray bottomUp = encodeBitmap(img, BitmapDepth::Rgb24);
    QByteArray topDown = bottomUp;
    const int stride = 20;
    for (int r = 0; r < 5; ++r)
        std::memcpy(topDown.data() + 54 + r * stride, bottomUp.constData() + 54 + (4 - r) * stride,
                    stride);
    setLe32(topDown, 22, static_cast<uint32_t>(-5));
    BitmapInfo info;
    EXPECT_EQ(maxDifference(img, read(topDown, nullptr, &info)), 0);
    EXPECT_TRUE(info.topDown);

    // 32-bit BI_RGB, bottom-up, with junk in the unused byte.
    QByteArray b32 = bottomUp.left(54);
    setLe32(b32, 2, 54 + 6 * 5 * 4);
    b32[28] = 32;
    for (int r = 4; r >= 0; --r)
        for (int x = 0; x < 6; ++x) {
            const QRgb p = img.pixel(x, r);
            b32.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p))).append('\x7f');
        }
    const QImage back32 = read(b32);
    EXPECT_EQ(maxDifference(img, back32), 0);
    EXPECT_EQ(qAlpha(back32.pixel(0, 0)), 255);
}

// Files written by ImageMagick, in the forms it makes.
TEST(BitmapRead, FilesMadeByAnotherTool) {
    if (!QFileInfo::exists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* name;
        QStringList args; // before the output name
        int colours;      // in the source picture
        int bpp;
        int tolerance;
    };
    const Case cases[] = {
        {"1 bit", {"-type", "bilevel"}, 2, 1, 0},
        {"4 bit", {"-type", "palette", "-compress", "none"}, 16, 4, 0},
        {"8 bit", {"-type", "palette", "-compress", "none"}, 150, 8, 0},
        {"8 bit run-length", {"-type", "palette", "-compress", "rle"}, 150, 8, 0},
        {"16 bit 565", {"-define", "bmp:subtype=RGB565"}, 1000, 16, 8},
        {"16 bit 555", {"-define", "bmp:subtype=RGB555"}, 1000, 16, 8},
        {"24 bit", {"-type", "truecolor"}, 1000, 24, 0},
        {"32 bit, V5 header", {"-type", "truecoloralpha"}, 1000, 32, 0},
        {"OS/2 core header 4 bit", {"-type", "palette"}, 16, 4, 0},
        {"OS/2 core header 24 bit", {"-type", "truecolor"}, 1000, 24, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage src = pattern(37, 23, c.colours);
        if (c.colours == 2)
            for (int y = 0; y < src.height(); ++y)
                for (int x = 0; x < src.width(); ++x)
                    src.setPixel(x, y, (x + 2 * y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QString png = dir.filePath("src.png"), bmp = dir.filePath("out.bmp");
        ASSERT_TRUE(src.save(png));
        // BMP3 leaves the bit-field masks out of 16-bit files; the V5 form
        // ("BMP:") carries them in its header.
        const QString name(c.name);
        QString prefix = name.startsWith("OS/2")                          ? "BMP2:"
                         : name.startsWith("32") || name.startsWith("16") ? "BMP:"
                                                                          : "BMP3:";
        QStringList args = QStringList{png} + c.args + QStringList{prefix + bmp};
        ASSERT_EQ(QProcess::execute("/usr/bin/convert", args), 0);
        QFile f(bmp);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        DeviceSource source(f);
        BitmapInfo info;
        QString error;
        const QImage back = readBitmap(source, &error, &info);
        ASSERT_FALSE(back.isNull()) << error.toStdString();
        EXPECT_EQ(info.bitsPerPixel, c.bpp);
        EXPECT_LE(maxDifference(src, back), c.tolerance);
    }
}

TEST(BitmapRead, RunLengthFourBits) {
    // 5 x 2 picture, 4 colours: bottom row by runs, top row by a literal.
    QByteArray b("BM", 2);
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    le(0, 4), le(0, 4), le(14 + 40 + 16, 4);
    le(40, 4), le(5, 4), le(2, 4), le(1, 2), le(4, 2), le(2, 4), le(0, 4), le(0, 4), le(0, 4);
    le(4, 4), le(0, 4);
    const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (QRgb c : colours)
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    const char runs[] = {3, 0x12, 2,    0x33, 0,    0,        // 1 2 1 | 3 3, end of line
                         0, 5,    0x21, 0x03, 0x10, 0, 0, 1}; // literal 2 1 0 3 1, end
    b.append(runs, sizeof runs);
    const QImage img = [&] {
        MemorySource src(b.constData(), static_cast<size_t>(b.size()));
        return readBitmap(src);
    }();
    ASSERT_EQ(img.size(), QSize(5, 2));
    const int bottom[5] = {1, 2, 1, 3, 3}, top[5] = {2, 1, 0, 3, 1};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(img.pixel(x, 1), colours[bottom[x]]) << x;
        EXPECT_EQ(img.pixel(x, 0), colours[top[x]]) << x;
    }
}

TEST(BitmapRead, BadInputGivesAnErrorNotACrash) {
    const QByteArray good = encodeBitmap(pattern(5, 3, 7), BitmapDepth::Indexed8);
    struct Case {
        const char* name;
        int offset;
        uint32_t value;
        int bytes; // 2 or 4
    };
    const Case cases[] = {
        {"magic", 0, 'X', 2},
        {"header size", 14, 7, 4},
        {"zero width", 18, 0, 4},
        {"negative width", 18, static_cast<uint32_t>(-5), 4},
        {"zero height", 22, 0, 4},
        {"huge size", 18, 0x7FFFFFFF, 4},
        {"planes", 26, 2, 2},
        {"bits per pixel", 28, 7, 2},
        {"4-bit runs in an 8-bit picture", 30, 2, 4},
        {"JPEG inside", 30, 4, 4},
        {"pixel offset past the end", 10, 0x7FFFFFF0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = good;
        if (c.bytes == 4)
            setLe32(bad, c.offset, c.value);
        else {
            bad[c.offset] = char(c.value & 0xFF);
            bad[c.offset + 1] = char(c.value >> 8);
        }
        QString error;
        EXPECT_TRUE(read(bad, &error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
    // Every shorter file fails cleanly.
    for (int n = 0; n < good.size(); ++n) {
        QString error;
        EXPECT_TRUE(read(good.left(n), &error).isNull()) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
    }
}

// A random-access device that hands out at most `step` bytes per read, as pipes, network
// file systems and some drivers do; past `ends` it has nothing more (a file cut short while
// it is read), and it fails there instead when `fails` is set. size() still claims the whole.
class TrickleDevice : public QIODevice {
public:
    TrickleDevice(QByteArray data, qint64 step, qint64 ends, bool fails = false)
        : data_(std::move(data)), step_(step), ends_(ends), fails_(fails) {}
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 at = pos();
        if (at >= ends_)
            return fails_ ? -1 : 0;
        const qint64 n = std::min({max, step_, ends_ - at});
        std::memcpy(out, data_.constData() + at, static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 step_, ends_;
    bool fails_;
};

// Short reads: the reader gets the whole picture however the device splits it, or reports
// an error when the device runs dry or fails; never a picture with part of it unread.
TEST(BitmapRead, ShortReadsGiveTheWholePictureOrAnError) {
    for (const BitmapDepth depth : {BitmapDepth::Rgb24, BitmapDepth::Indexed8}) {
        const QByteArray file = encodeBitmap(pattern(37, 23, 200), depth);
        const QImage whole = read(file);
        ASSERT_FALSE(whole.isNull());
        for (const qint64 step : {1, 7, 500}) {
            SCOPED_TRACE(step);
            TrickleDevice dev(file, step, file.size());
            ASSERT_TRUE(dev.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            DeviceSource source(dev);
            QString error;
            const QImage got = readBitmap(source, &error);
            EXPECT_FALSE(got.isNull()) << error.toStdString();
            EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32),
                      whole.convertToFormat(QImage::Format_RGB32));
        }
        for (const bool fails : {false, true}) {
            for (const qint64 ends : {file.size() / 2, file.size() - 1}) {
                SCOPED_TRACE(testing::Message() << (fails ? "fails" : "ends") << " at " << ends);
                TrickleDevice dev(file, 7, ends, fails);
                ASSERT_TRUE(dev.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
                DeviceSource source(dev);
                QString error;
                EXPECT_TRUE(readBitmap(source, &error).isNull());
                EXPECT_FALSE(error.isEmpty());
            }
        }
    }
}

TEST(BitmapRead, IndexPastAShortTableShowsBlack) {
    QByteArray b = encodeBitmap(pattern(4, 1, 2), BitmapDepth::Indexed8);
    // Two table entries; make one pixel use index 9.
    const int pixels = static_cast<int>(le32(b, 10));
    b[pixels + 1] = 9;
    const QImage img = read(b);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(ColourReduction, PaletteAndMapping) {
    const QImage few = pattern(10, 10, 5);
    EXPECT_EQ(choosePalette(few).size(), 5);
    EXPECT_EQ(choosePalette(few, 3).size(), 3);

    PaletteMapper mapper({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(250, 0, 0)});
    EXPECT_EQ(mapper.index(qRgb(255, 255, 255)), 1);
    EXPECT_EQ(mapper.index(qRgb(200, 10, 20)), 2);
    EXPECT_EQ(mapper.index(qRgb(20, 20, 20)), 0);
}

} // namespace
