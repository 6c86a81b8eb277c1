#pragma once
// Windows bitmap files (".bmp" layout): a reader for every uncompressed form
// (1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up and top-down, colour
// tables, bit-field masks; core, info and V4/V5 headers) and a writer of the
// two forms map files use: 24 bits per pixel, or 8 bits per pixel with a
// colour table of at most 256 entries.
//
// The reader keeps the picture in memory in the layout of the file where Qt
// has one (24 bits -> BGR888, 8 bits -> Indexed8, 1 bit -> Mono, 16 bits ->
// RGB555/RGB16, 32 bits -> RGB32), so a large picture costs its own size once
// and is read straight into place. It reads through a ByteSource, so the same
// code serves files, memory and the fuzzer.
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

class QFile;
class QIODevice;

namespace geo {

// Random-access bytes: a file or a buffer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there.
    virtual bool readAt(int64_t offset, void* dst, int64_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    MemorySource(const void* data, size_t n) : bytes_(static_cast<const uint8_t*>(data), n) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    bool readAt(int64_t offset, void* dst, int64_t n) override;

private:
    std::span<const uint8_t> bytes_;
};

// Reads from an open QFile (or any random-access QIODevice).
class DeviceSource final : public ByteSource {
public:
    explicit DeviceSource(QIODevice& device) : device_(device) {}
    int64_t size() const override;
    bool readAt(int64_t offset, void* dst, int64_t n) override;

private:
    QIODevice& device_;
};

struct BitmapInfo {
    int width = 0;
    int height = 0; // always positive
    int bitsPerPixel = 0;
    bool topDown = false;
    int colours = 0;     // entries in the colour table
    int64_t fileEnd = 0; // offset just past the pixel rows
};

// Where and how a bitmap's pixel rows are stored, read from its headers and
// colour table without touching the rows. `direct` marks the forms whose
// rows can be used in place as they are stored: 8 bits with a colour table
// (Indexed8), 24 bits (BGR888) and 32 bits with the usual masks (RGB32).
struct BitmapLayout {
    int64_t width = 0;
    int64_t height = 0; // always positive
    int bitsPerPixel = 0;
    bool topDown = false;
    bool runLength = false;
    bool direct = false;
    QImage::Format format = QImage::Format_Invalid;
    QList<QRgb> table; // as stored; pixels past its end show black
    int64_t dataOffset = 0;
    int64_t stride = 0; // bytes per stored row
    uint32_t masks[3] = {0, 0, 0};
};

// The layout of the bitmap at the start of the source. Fails with the same
// sentences as readBitmap on a bad header or rows missing from the source
// (run-length data is not checked here).
std::optional<BitmapLayout> readBitmapLayout(ByteSource& source, QString* error = nullptr);

// Reads a bitmap from the start of the source. On failure returns a null
// image and, when error is given, a sentence for the user.
QImage readBitmap(ByteSource& source, QString* error = nullptr, BitmapInfo* info = nullptr);

enum class BitmapDepth { Rgb24, Indexed8 };

// Writes the picture as a bottom-up, uncompressed bitmap. Indexed8: a picture
// of at most 256 colours is written exactly; otherwise its colours are reduced
// (see colorquant.h). Rows are converted a slice at a time, so writing costs
// no second copy of a large picture. False on a write failure or a null
// picture.
bool writeBitmap(QIODevice& out, const QImage& picture, BitmapDepth depth,
                 QString* error = nullptr);
QByteArray encodeBitmap(const QImage& picture, BitmapDepth depth);

class PaletteMapper;
// The pieces of such a file, for writing one a strip of rows at a time: the
// headers and colour table, the bytes per row, and the rows of a strip as
// stored (bottom row first, padded). Indexed8 rows are mapped to the
// palette by `mapper`, or taken as they are (an Indexed8 strip) without one.
QByteArray bitmapHeader(int width, int height, BitmapDepth depth, const QList<QRgb>& palette);
int64_t bitmapStride(int width, BitmapDepth depth);
void encodeBitmapRows(const QImage& strip, BitmapDepth depth, PaletteMapper* mapper,
                      QByteArray& rows);

} // namespace geo
