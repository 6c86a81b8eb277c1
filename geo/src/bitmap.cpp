#include "geo/bitmap.h"

#include "geo/colorquant.h"
#include "platform/filewrite.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace geo {

bool MemorySource::readAt(int64_t offset, void* dst, int64_t n) {
    if (offset < 0 || n < 0 || offset > size() || n > size() - offset)
        return false;
    if (n)
        std::memcpy(dst, bytes_.data() + offset, static_cast<size_t>(n));
    return true;
}

int64_t DeviceSource::size() const {
    return device_.size();
}

bool DeviceSource::readAt(int64_t offset, void* dst, int64_t n) {
    if (offset < 0 || n < 0 || !device_.seek(offset))
        return false;
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
        const qint64 got = device_.read(p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= got;
    }
    return true;
}

namespace {

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t s32(const uint8_t* p) {
    return static_cast<int32_t>(u32(p));
}

void put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

// One channel of a bit-field mask: where it is and how to widen it to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (bits + shift < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    int value(uint32_t px) const {
        if (!bits)
            return 0;
        const uint32_t v = (px & mask) >> shift;
        const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        return static_cast<int>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
    }
};

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

constexpr uint32_t BI_RLE8 = 1, BI_RLE4 = 2;

// Run-length encoded 8- and 4-bit pictures (always bottom-up). Pixels the
// runs skip stay at index 0; data that ends early ends the picture there.
QImage readRunLength(ByteSource& src, int64_t offset, int64_t width, int64_t height, int bpp,
                     const QList<QRgb>& table, QString* error, BitmapInfo* infoOut) {
    // A delta can skip up to 255 rows per 4 bytes, so the data bounds the
    // picture's size; a header claiming more is refused before allocating.
    const int64_t available = src.size() - offset;
    if (available < 2 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF ||
        width * height > available * 65536) {
        fail(error, QStringLiteral("The bitmap is truncated."));
        return {};
    }
    QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_Indexed8);
    if (img.isNull()) {
        fail(error, QStringLiteral("The bitmap is too large to be held in memory."));
        return {};
    }
    img.fill(0);
    QList<QRgb> full = table;
    while (full.size() < 256)
        full.push_back(qRgb(0, 0, 0));
    img.setColorTable(full);

    std::vector<uint8_t> data(static_cast<size_t>(available));
    if (!src.readAt(offset, data.data(), available)) {
        fail(error, QStringLiteral("The bitmap is truncated."));
        return {};
    }
    const int w = img.width(), h = img.height();
    int64_t x = 0, row = 0; // row 0 is the bottom row
    size_t i = 0;
    auto put = [&](int value) {
        if (x < w && row < h)
            img.scanLine(static_cast<int>(h - 1 - row))[x] = static_cast<uchar>(value);
        ++x;
    };
    while (i + 1 < data.size() && row < h) {
        const int count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(bpp == 8 ? value : (k & 1) ? (value & 0x0F) : (value >> 4));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= data.size())
                break;
            x += data[i];
            row += data[i + 1];
            i += 2;
        } else { // literal pixels, padded to a 16-bit boundary
            const size_t bytes =
                bpp == 8 ? static_cast<size_t>(value) : static_cast<size_t>(value + 1) / 2;
            if (i + bytes > data.size())
                break;
            for (int k = 0; k < value; ++k)
                put(bpp == 8  ? data[i + k]
                    : (k & 1) ? (data[i + k / 2] & 0x0F)
                              : (data[i + k / 2] >> 4));
            i += (bytes + 1) & ~size_t(1);
        }
    }
    if (infoOut) {
        infoOut->width = w;
        infoOut->height = h;
        infoOut->bitsPerPixel = bpp;
        infoOut->topDown = false;
        infoOut->colours = static_cast<int>(table.size());
        infoOut->fileEnd = offset + static_cast<int64_t>(i);
    }
    return img;
}

} // namespace

std::optional<BitmapLayout> readBitmapLayout(ByteSource& src, QString* error) {
    const QString notBitmap = QStringLiteral("The file is not a valid bitmap.");
    uint8_t fh[14];
    if (!src.readAt(0, fh, 14) || fh[0] != 'B' || fh[1] != 'M') {
        fail(error, notBitmap);
        return std::nullopt;
    }
    const uint32_t offBits = u32(fh + 10);
    uint8_t hsz[4];
    if (!src.readAt(14, hsz, 4)) {
        fail(error, notBitmap);
        return std::nullopt;
    }
    const uint32_t headerSize = u32(hsz);
    const bool core = headerSize == 12;
    if (!core && (headerSize < 40 || headerSize > 1024)) {
        fail(error, QStringLiteral("The bitmap has an unknown header (%1 bytes).").arg(headerSize));
        return std::nullopt;
    }
    std::vector<uint8_t> h(headerSize);
    if (!src.readAt(14, h.data(), headerSize)) {
        fail(error, notBitmap);
        return std::nullopt;
    }

    int64_t width, height;
    int planes, bpp;
    uint32_t compression = BI_RGB, clrUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    int64_t tableOffset = 14 + headerSize;
    if (core) {
        width = u16(&h[4]);
        height = u16(&h[6]);
        planes = u16(&h[8]);
        bpp = u16(&h[10]);
    } else {
        width = s32(&h[4]);
        height = s32(&h[8]);
        planes = u16(&h[12]);
        bpp = u16(&h[14]);
        compression = u32(&h[16]);
        clrUsed = u32(&h[32]);
        if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
            const int n = compression == BI_ALPHABITFIELDS ? 4 : 3;
            if (headerSize >= 40 + 4u * n) {
                for (int i = 0; i < n; ++i)
                    masks[i] = u32(&h[40 + 4 * i]);
            } else {
                // Masks follow a plain info header.
                uint8_t m[16];
                if (!src.readAt(14 + headerSize, m, 4 * n)) {
                    fail(error, notBitmap);
                    return std::nullopt;
                }
                for (int i = 0; i < n; ++i)
                    masks[i] = u32(m + 4 * i);
                tableOffset += 4 * n;
            }
        }
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || planes != 1) {
        fail(error, QStringLiteral("The bitmap has an invalid size."));
        return std::nullopt;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        fail(error, QStringLiteral("Bitmaps of %1 bits per pixel are not supported.").arg(bpp));
        return std::nullopt;
    }
    const bool bitfields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
    const bool rle = (compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4);
    if (rle && topDown) {
        fail(error, QStringLiteral("The bitmap is invalid (a run-length bitmap stored top-down)."));
        return std::nullopt;
    }
    if (compression != BI_RGB && !rle && !(bitfields && (bpp == 16 || bpp == 32))) {
        fail(error, QStringLiteral("Compressed bitmaps are not supported."));
        return std::nullopt;
    }

    BitmapLayout layout;
    // Colour table.
    if (bpp <= 8) {
        const uint32_t maxEntries = 1u << bpp;
        uint32_t entries = clrUsed == 0 || clrUsed > maxEntries ? maxEntries : clrUsed;
        const int entrySize = core ? 3 : 4;
        std::vector<uint8_t> t(entries * entrySize);
        if (!src.readAt(tableOffset, t.data(), static_cast<int64_t>(t.size()))) {
            fail(error, notBitmap);
            return std::nullopt;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = &t[i * entrySize];
            layout.table.push_back(qRgb(e[2], e[1], e[0]));
        }
        tableOffset += static_cast<int64_t>(t.size());
    }

    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = bpp;
    layout.topDown = topDown;
    layout.runLength = rle;
    layout.stride = ((width * bpp + 31) / 32) * 4;
    layout.dataOffset = offBits >= static_cast<uint64_t>(14 + headerSize) ? offBits : tableOffset;
    if (rle)
        return layout;
    if (layout.dataOffset > src.size() ||
        layout.stride > (src.size() - layout.dataOffset) / height) {
        fail(error, QStringLiteral("The bitmap is truncated."));
        return std::nullopt;
    }
    if (width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) {
        fail(error, QStringLiteral("The bitmap is too large."));
        return std::nullopt;
    }

    // Default masks of the uncompressed forms.
    if (!bitfields) {
        if (bpp == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else if (bpp == 32) {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
    }
    for (int i = 0; i < 3; ++i)
        layout.masks[i] = masks[i];
    switch (bpp) {
    case 1:
        layout.format = QImage::Format_Mono;
        break;
    case 4:
        layout.format = QImage::Format_Indexed8;
        break;
    case 8:
        layout.format = QImage::Format_Indexed8;
        layout.direct = true;
        break;
    case 16:
        if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
            layout.format = QImage::Format_RGB555;
        else if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
            layout.format = QImage::Format_RGB16;
        else
            layout.format = QImage::Format_RGB32;
        break;
    case 24:
        layout.format = QImage::Format_BGR888;
        layout.direct = true;
        break;
    default:
        layout.format = QImage::Format_RGB32;
        layout.direct = masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
        break;
    }
    return layout;
}

QImage readBitmap(ByteSource& src, QString* error, BitmapInfo* infoOut) {
    const auto layout = readBitmapLayout(src, error);
    if (!layout)
        return {};
    const int bpp = layout->bitsPerPixel;
    const QList<QRgb>& table = layout->table;
    const int64_t stride = layout->stride, dataOffset = layout->dataOffset;
    const int64_t height = layout->height;
    const bool topDown = layout->topDown;
    if (layout->runLength)
        return readRunLength(src, dataOffset, layout->width, height, bpp, table, error, infoOut);
    const int w = static_cast<int>(layout->width), hgt = static_cast<int>(height);
    const QImage::Format format = layout->format;
    enum class Copy { Direct, Expand4, Fields16, Fields32 } mode = Copy::Direct;
    if (bpp == 4)
        mode = Copy::Expand4;
    else if (bpp == 16 && format == QImage::Format_RGB32)
        mode = Copy::Fields16;
    else if (bpp == 32 && !layout->direct)
        mode = Copy::Fields32;
    const uint32_t* masks = layout->masks;

    QImage img(w, hgt, format);
    if (img.isNull()) {
        fail(error, QStringLiteral("The bitmap is too large to be held in memory."));
        return {};
    }
    if (bpp <= 8) {
        // Pixels may index past a short table: they show black.
        QList<QRgb> full = table;
        while (full.size() < (1 << std::min(bpp, 8)) && full.size() < 256)
            full.push_back(qRgb(0, 0, 0));
        img.setColorTable(full);
    }

    const Channel cr(masks[0]), cg(masks[1]), cb(masks[2]);
    std::vector<uint8_t> row;
    if (mode != Copy::Direct)
        row.resize(static_cast<size_t>(stride));
    const int64_t lineBytes = img.bytesPerLine();
    for (int r = 0; r < hgt; ++r) {
        const int y = topDown ? r : hgt - 1 - r;
        const int64_t at = dataOffset + static_cast<int64_t>(r) * stride;
        uchar* line = img.scanLine(y);
        if (mode == Copy::Direct) {
            if (!src.readAt(at, line, std::min(stride, lineBytes))) {
                fail(error, QStringLiteral("The bitmap is truncated."));
                return {};
            }
            if (bpp == 32) {
                auto* px = reinterpret_cast<uint32_t*>(line);
                for (int x = 0; x < w; ++x)
                    px[x] |= 0xFF000000u;
            }
            continue;
        }
        if (!src.readAt(at, row.data(), stride)) {
            fail(error, QStringLiteral("The bitmap is truncated."));
            return {};
        }
        switch (mode) {
        case Copy::Expand4:
            for (int x = 0; x < w; ++x)
                line[x] = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
            break;
        case Copy::Fields16: {
            auto* px = reinterpret_cast<QRgb*>(line);
            for (int x = 0; x < w; ++x) {
                const uint32_t v = u16(&row[2 * x]);
                px[x] = qRgb(cr.value(v), cg.value(v), cb.value(v));
            }
            break;
        }
        case Copy::Fields32: {
            auto* px = reinterpret_cast<QRgb*>(line);
            for (int x = 0; x < w; ++x) {
                const uint32_t v = u32(&row[4 * x]);
                px[x] = qRgb(cr.value(v), cg.value(v), cb.value(v));
            }
            break;
        }
        case Copy::Direct:
            break;
        }
    }
    if (infoOut) {
        infoOut->width = w;
        infoOut->height = hgt;
        infoOut->bitsPerPixel = bpp;
        infoOut->topDown = topDown;
        infoOut->colours = static_cast<int>(table.size());
        infoOut->fileEnd = dataOffset + stride * height;
    }
    return img;
}

QByteArray bitmapHeader(int w, int h, BitmapDepth depth, const QList<QRgb>& palette) {
    const int bpp = depth == BitmapDepth::Rgb24 ? 24 : 8;
    const int64_t stride = bitmapStride(w, depth);
    const int64_t offBits = 14 + 40 + 4 * static_cast<int64_t>(palette.size());
    const int64_t fileSize = offBits + stride * h;
    QByteArray head;
    head.append("BM");
    put32(head, static_cast<uint32_t>(std::min<int64_t>(fileSize, 0xFFFFFFFF)));
    put32(head, 0);
    put32(head, static_cast<uint32_t>(offBits));
    put32(head, 40);
    put32(head, static_cast<uint32_t>(w));
    put32(head, static_cast<uint32_t>(h));
    put16(head, 1);
    put16(head, static_cast<uint16_t>(bpp));
    put32(head, BI_RGB);
    put32(head, static_cast<uint32_t>(std::min<int64_t>(stride * h, 0xFFFFFFFF)));
    put32(head, 0);
    put32(head, 0);
    put32(head, static_cast<uint32_t>(palette.size()));
    put32(head, 0);
    for (QRgb c : palette) {
        head.append(char(qBlue(c)));
        head.append(char(qGreen(c)));
        head.append(char(qRed(c)));
        head.append('\0');
    }
    return head;
}

int64_t bitmapStride(int width, BitmapDepth depth) {
    const int bpp = depth == BitmapDepth::Rgb24 ? 24 : 8;
    return ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
}

void encodeBitmapRows(const QImage& strip, BitmapDepth depth, PaletteMapper* mapper,
                      QByteArray& rows) {
    const int w = strip.width(), n = strip.height();
    const int64_t stride = bitmapStride(w, depth);
    rows.resize(static_cast<qsizetype>(stride * n));
    rows.fill('\0');
    // Bottom row first.
    if (depth == BitmapDepth::Rgb24 && strip.format() == QImage::Format_BGR888) {
        // Already in the file's layout: rows are copied straight out.
        for (int i = 0; i < n; ++i)
            std::memcpy(rows.data() + stride * i, strip.constScanLine(n - 1 - i),
                        static_cast<size_t>(w) * 3);
    } else if (depth == BitmapDepth::Rgb24) {
        const QImage part = strip.convertToFormat(QImage::Format_BGR888);
        for (int i = 0; i < n; ++i)
            std::memcpy(rows.data() + stride * i, part.constScanLine(n - 1 - i),
                        static_cast<size_t>(w) * 3);
    } else if (!mapper) {
        for (int i = 0; i < n; ++i)
            std::memcpy(rows.data() + stride * i, strip.constScanLine(n - 1 - i),
                        static_cast<size_t>(w));
    } else {
        const QImage part = strip.convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < n; ++i) {
            const auto* src = reinterpret_cast<const QRgb*>(part.constScanLine(n - 1 - i));
            auto* dst = reinterpret_cast<uint8_t*>(rows.data() + stride * i);
            for (int x = 0; x < w; ++x)
                dst[x] = mapper->index(src[x]);
        }
    }
}

bool writeBitmap(QIODevice& out, const QImage& picture, BitmapDepth depth, QString* error) {
    if (picture.isNull())
        return fail(error, QStringLiteral("There is no picture to write."));
    const int w = picture.width(), h = picture.height();

    QList<QRgb> palette;
    std::optional<PaletteMapper> mapper;
    const bool ownTable = depth == BitmapDepth::Indexed8 &&
                          picture.format() == QImage::Format_Indexed8 &&
                          picture.colorCount() <= 256 && picture.colorCount() > 0;
    if (depth == BitmapDepth::Indexed8) {
        if (ownTable) {
            palette = picture.colorTable();
        } else {
            mapper.emplace(choosePalette(picture, 256));
            palette = mapper->palette();
        }
    }
    const QByteArray head = bitmapHeader(w, h, depth, palette);
    QString reason;
    if (!platform::writeAll(out, head, &reason))
        return fail(error, reason);

    // Bottom rows first, a slice of rows converted at a time.
    const int slice = 64;
    QByteArray rows;
    for (int top = h; top > 0; top -= slice) {
        const int y0 = std::max(0, top - slice);
        const int n = top - y0;
        const QImage part = picture.copy(0, y0, w, n);
        encodeBitmapRows(part, depth, mapper ? &*mapper : nullptr, rows);
        if (!platform::writeAll(out, rows, &reason))
            return fail(error, reason);
    }
    return true;
}

QByteArray encodeBitmap(const QImage& picture, BitmapDepth depth) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeBitmap(buffer, picture, depth))
        return {};
    return bytes;
}

} // namespace geo
