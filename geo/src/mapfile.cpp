#include "geo/mapfile.h"

#include "geo/colorquant.h"
#include "platform/filewrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <bit>
#include <cmath>
#include <cstring>

namespace geo {
namespace {

void putDouble(uint8_t* p, double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double getDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

} // namespace

std::array<uint8_t, kMapTrailerSize> encodeMapTrailer(const MAPCOORD& c) {
    std::array<uint8_t, kMapTrailerSize> t{};
    putDouble(&t[0], c.x1);
    putDouble(&t[8], c.y1);
    putDouble(&t[16], c.x2);
    putDouble(&t[24], c.y2);
    putDouble(&t[32], std::cos((c.x2 - c.x1) * 0.5));
    return t;
}

MAPCOORD decodeMapTrailer(const uint8_t* b) {
    return MAPCOORD{getDouble(b), getDouble(b + 8), getDouble(b + 16), getDouble(b + 24)};
}

bool isUsableGeoreference(const MAPCOORD& c) {
    return std::isfinite(c.x1) && std::isfinite(c.x2) && std::isfinite(c.y1) &&
           std::isfinite(c.y2) && std::isfinite(c.x2 - c.x1) && std::isfinite(c.y2 - c.y1) &&
           c.x2 != c.x1 && c.y2 != c.y1;
}

std::optional<MAPCOORD> readMapTrailer(ByteSource& source, QString* error) {
    uint8_t t[32];
    if (source.size() < kMapTrailerSize ||
        !source.readAt(source.size() - kMapTrailerSize, t, sizeof t)) {
        if (error)
            *error = QStringLiteral("The file is too short to hold a map georeference.");
        return std::nullopt;
    }
    const MAPCOORD coord = decodeMapTrailer(t);
    if (!isUsableGeoreference(coord)) {
        if (error)
            *error = QStringLiteral("The map file has no usable georeference "
                                    "(its edges are %1, %2, %3, %4).")
                         .arg(coord.x1)
                         .arg(coord.y1)
                         .arg(coord.x2)
                         .arg(coord.y2);
        return std::nullopt;
    }
    return coord;
}

std::optional<MapPicture> parseMapFile(ByteSource& source, QString* error) {
    MapPicture map;
    map.picture = readBitmap(source, error);
    if (map.picture.isNull())
        return std::nullopt;
    const auto coord = readMapTrailer(source, error);
    if (!coord)
        return std::nullopt;
    map.coord = *coord;
    return map;
}

QString cannotOpenMessage(const QFile& file) {
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(QFileInfo(file.fileName()).fileName(), file.errorString());
}

std::optional<MapPicture> readMapFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = cannotOpenMessage(file);
        return std::nullopt;
    }
    DeviceSource source(file);
    return parseMapFile(source, error);
}

bool writeMapFile(QIODevice& out, const QImage& picture, const MAPCOORD& coord, BitmapDepth depth,
                  QString* error) {
    if (!writeBitmap(out, picture, depth, error))
        return false;
    const auto trailer = encodeMapTrailer(coord);
    return platform::writeAll(out, reinterpret_cast<const char*>(trailer.data()), kMapTrailerSize,
                              error);
}

bool writeMapFile(const QString& path, const QImage& picture, const MAPCOORD& coord,
                  BitmapDepth depth, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    // The file names the failure: the write's own reason, as a commit after a
    // failed write no longer knows it.
    QString reason;
    if (!writeMapFile(file, picture, coord, depth, &reason)) {
        file.cancelWriting();
        if (error)
            *error = platform::cannotWriteText(path, reason);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = platform::cannotWriteText(path, file.errorString());
        return false;
    }
    return true;
}

struct MapFileWriter::Private {
    QSaveFile file;
    QSize size;
    BitmapDepth depth = BitmapDepth::Rgb24;
    std::optional<PaletteMapper> mapper;
    QList<QRgb> palette;
    int64_t dataOffset = 0, stride = 0;
    QByteArray rows;
    bool failed = false;
    explicit Private(const QString& path) : file(path) {}

    bool fail(QString* error, const QString& why) {
        failed = true;
        if (error)
            *error = why;
        file.cancelWriting();
        return false;
    }
    // A write that failed names the file and the device's reason.
    bool write(const char* data, qint64 n, QString* error) {
        QString reason;
        if (platform::writeAll(file, data, n, &reason))
            return true;
        return fail(error, platform::cannotWriteText(file.fileName(), reason));
    }
};

MapFileWriter::MapFileWriter(const QString& path) : d_(std::make_unique<Private>(path)) {}
MapFileWriter::~MapFileWriter() = default;

bool MapFileWriter::open(QSize size, BitmapDepth depth, const QList<QRgb>& palette,
                         QString* error) {
    if (size.isEmpty())
        return d_->fail(error, QStringLiteral("There is no picture to write."));
    if (!d_->file.open(QIODevice::WriteOnly))
        return d_->fail(
            error, QStringLiteral("Cannot create file \"%1\". %2")
                       .arg(QFileInfo(d_->file.fileName()).fileName(), d_->file.errorString()));
    d_->size = size;
    d_->depth = depth;
    if (depth == BitmapDepth::Indexed8) {
        d_->palette = palette.mid(0, 256);
        d_->mapper.emplace(d_->palette);
    }
    const QByteArray head = bitmapHeader(size.width(), size.height(), depth, d_->palette);
    d_->dataOffset = head.size();
    d_->stride = bitmapStride(size.width(), depth);
    if (!d_->write(head.constData(), head.size(), error))
        return false;
    if (!d_->file.resize(d_->dataOffset + d_->stride * size.height()))
        return d_->fail(error,
                        platform::cannotWriteText(d_->file.fileName(), d_->file.errorString()));
    return true;
}

bool MapFileWriter::writeRows(int top, const QImage& strip, QString* error) {
    if (d_->failed || strip.width() != d_->size.width() || top < 0 ||
        top + strip.height() > d_->size.height())
        return d_->fail(error, QStringLiteral("The picture's rows do not fit the map."));
    const bool asStored = d_->depth == BitmapDepth::Indexed8 &&
                          strip.format() == QImage::Format_Indexed8 &&
                          strip.colorTable().mid(0, d_->palette.size()) == d_->palette;
    encodeBitmapRows(strip, d_->depth, asStored ? nullptr : &*d_->mapper, d_->rows);
    // Stored bottom row first: the strip's last row comes first in the file.
    const int64_t at = d_->dataOffset + d_->stride * (d_->size.height() - (top + strip.height()));
    if (!d_->file.seek(at))
        return d_->fail(error,
                        platform::cannotWriteText(d_->file.fileName(), d_->file.errorString()));
    return d_->write(d_->rows.constData(), d_->rows.size(), error);
}

bool MapFileWriter::commit(const MAPCOORD& coord, QString* error) {
    if (d_->failed)
        return d_->fail(error, QStringLiteral("The map could not be written."));
    const auto trailer = encodeMapTrailer(coord);
    if (!d_->file.seek(d_->dataOffset + d_->stride * d_->size.height()))
        return d_->fail(error,
                        platform::cannotWriteText(d_->file.fileName(), d_->file.errorString()));
    if (!d_->write(reinterpret_cast<const char*>(trailer.data()), kMapTrailerSize, error))
        return false;
    if (!d_->file.commit()) {
        d_->failed = true;
        if (error)
            *error = platform::cannotWriteText(d_->file.fileName(), d_->file.errorString());
        return false;
    }
    return true;
}

} // namespace geo
