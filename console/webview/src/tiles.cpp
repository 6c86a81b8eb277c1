#include "webview/tiles.h"

#include "geo/mapsource.h"

#include <QBuffer>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace webview {

namespace {

constexpr int kMaxZoom = 22;

// Longitude of the west edge of tile column x at zoom z (x may be fractional).
double TileLongitude(double x, int z) {
    return x / std::ldexp(1.0, z) * 360.0 - 180.0;
}

// Latitude of the north edge of tile row y at zoom z (y may be fractional).
double TileLatitude(double y, int z) {
    const double n = std::numbers::pi * (1.0 - 2.0 * y / std::ldexp(1.0, z));
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

} // namespace

TMapTiles::TMapTiles(QImage picture, const geo::MAPCOORD& edges) : edges_(edges) {
    if (picture.isNull())
        return;
    auto image = std::make_shared<const QImage>(std::move(picture));
    rows_ = geo::PictureRows::of(*image);
    keep_ = std::move(image);
}

TMapTiles::TMapTiles(std::shared_ptr<const geo::MapSource> map, const geo::MAPCOORD& edges)
    : edges_(edges) {
    if (!map)
        return;
    rows_ = map->rows();
    keep_ = std::move(map);
}

int TMapTiles::NativeZoom() const {
    if (!HasMap())
        return 0;
    const double degreesPerPixel = std::abs(edges_.x2 - edges_.x1) / rows_.width;
    const double z = std::log2(360.0 / (kTileSize * degreesPerPixel));
    return std::clamp(static_cast<int>(std::ceil(z)), 0, kMaxZoom);
}

QImage TMapTiles::Tile(int z, int x, int y) const {
    if (!HasMap() || z < 0 || z > kMaxZoom)
        return {};
    const int n = 1 << z;
    if (x < 0 || y < 0 || x >= n || y >= n)
        return {};
    const double west = TileLongitude(x, z), east = TileLongitude(x + 1, z);
    const double north = TileLatitude(y, z), south = TileLatitude(y + 1, z);
    const double left = std::min(edges_.x1, edges_.x2), right = std::max(edges_.x1, edges_.x2);
    const double bottom = std::min(edges_.y1, edges_.y2), top = std::max(edges_.y1, edges_.y2);
    if (east <= left || west >= right || north <= bottom || south >= top)
        return {};
    const int w = rows_.width, h = rows_.height;
    const double xScale = w / (edges_.x2 - edges_.x1);
    const double yScale = h / (edges_.y2 - edges_.y1);
    // The tile columns on the picture and the picture column under each.
    std::vector<int> tileColumns, columns;
    for (int i = 0; i < kTileSize; ++i) {
        const double lon = TileLongitude(x + (i + 0.5) / kTileSize, z);
        const double px = std::floor((lon - edges_.x1) * xScale);
        if (px >= 0 && px < w) {
            tileColumns.push_back(i);
            columns.push_back(static_cast<int>(px));
        }
    }
    std::vector<QRgb> row;
    QImage tile(kTileSize, kTileSize, QImage::Format_ARGB32);
    tile.fill(Qt::transparent);
    for (int j = 0; j < kTileSize; ++j) {
        const double lat = TileLatitude(y + (j + 0.5) / kTileSize, z);
        const double py = std::floor((edges_.y2 - lat) * yScale);
        if (py < 0 || py >= h)
            continue;
        const QRgb* src = geo::sourceRow(rows_, static_cast<int>(py), columns, row);
        auto* dst = reinterpret_cast<QRgb*>(tile.scanLine(j));
        for (std::size_t k = 0; k < tileColumns.size(); ++k)
            dst[tileColumns[k]] = src[k];
    }
    return tile;
}

QByteArray TMapTiles::TilePng(int z, int x, int y) const {
    const QImage tile = Tile(z, x, y);
    if (tile.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return bytes;
}

QJsonObject TMapTiles::Description() const {
    if (!HasMap())
        return {};
    const double left = std::min(edges_.x1, edges_.x2), right = std::max(edges_.x1, edges_.x2);
    const double bottom = std::min(edges_.y1, edges_.y2), top = std::max(edges_.y1, edges_.y2);
    return {{"bounds", QJsonArray{QJsonArray{bottom, left}, QJsonArray{top, right}}},
            {"native_zoom", NativeZoom()}};
}

} // namespace webview
