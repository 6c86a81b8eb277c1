#pragma once
// The console's map picture as the page's base layer: square tiles of the Web Mercator grid
// (the one the browser's map works in), cut from the picture on request. The picture is
// georeferenced linearly in degrees (x1..x2 longitude, y1..y2 latitude); each tile pixel takes
// the picture pixel under its centre (nearest neighbour), pixels off the picture are
// transparent.
#include "geo/mapfile.h"
#include "geo/mapsampler.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>

#include <memory>

namespace geo {
class MapSource;
}

namespace webview {

inline constexpr int kTileSize = 256;

class TMapTiles {
public:
    TMapTiles() = default;
    // The picture is shared, not copied: the console never draws into its map picture.
    TMapTiles(QImage picture, const geo::MAPCOORD& edges);
    // A map file opened for the view alone: its rows are read in place, as the tiles need
    // them, so a map of any size costs only what the viewers look at.
    TMapTiles(std::shared_ptr<const geo::MapSource> map, const geo::MAPCOORD& edges);

    bool HasMap() const { return !rows_.isNull() && edges_.x2 != edges_.x1; }
    // The zoom level whose tiles show the picture's pixels about one to one.
    int NativeZoom() const;
    // The tile (z, x, y) as a picture; a null image for a tile outside the grid or off the map.
    QImage Tile(int z, int x, int y) const;
    // The same as a PNG file.
    QByteArray TilePng(int z, int x, int y) const;
    // {"bounds": [[south, west], [north, east]], "native_zoom": n} or {} without a map.
    QJsonObject Description() const;

private:
    std::shared_ptr<const void> keep_; // what holds the rows
    geo::PictureRows rows_;
    geo::MAPCOORD edges_;
};

} // namespace webview
