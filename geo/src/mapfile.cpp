#include "geo/mapfile.h"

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

std::optional<MapPicture> parseMapFile(ByteSource& source, QString* error) {
    MapPicture map;
    map.picture = readBitmap(source, error);
    if (map.picture.isNull())
        return std::nullopt;
    uint8_t t[32];
    if (source.size() < kMapTrailerSize ||
        !source.readAt(source.size() - kMapTrailerSize, t, sizeof t)) {
        if (error)
            *error = QStringLiteral("The file is too short to hold a map georeference.");
        return std::nullopt;
    }
    map.coord = decodeMapTrailer(t);
    if (!isUsableGeoreference(map.coord)) {
        if (error)
            *error = QStringLiteral("The map file has no usable georeference "
                                    "(its edges are %1, %2, %3, %4).")
                         .arg(map.coord.x1)
                         .arg(map.coord.y1)
                         .arg(map.coord.x2)
                         .arg(map.coord.y2);
        return std::nullopt;
    }
    return map;
}

std::optional<MapPicture> readMapFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QFileInfo(path).fileName(), file.errorString());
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

} // namespace geo
