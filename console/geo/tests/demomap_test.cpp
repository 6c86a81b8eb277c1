// The demo map built with the suite: its georeference is the demo area and
// its pixels cover equal ground distances across and down.
#include "geo/mapfile.h"
#include "geo/maptransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DemoMap, GeoreferenceAndAspect) {
    QString error;
    auto map = geo::readMapFile(QStringLiteral(DF_DEMO_MAP_PATH), &error);
    ASSERT_TRUE(map) << error.toStdString();
    EXPECT_EQ(map->coord, (geo::MAPCOORD{-123.0, 47.0, -121.5, 48.0}));

    const QSize size = map->picture.size();
    const double midLat = (map->coord.y1 + map->coord.y2) / 2 * M_PI / 180;
    const double ground =
        (map->coord.x2 - map->coord.x1) * std::cos(midLat) / (map->coord.y2 - map->coord.y1);
    EXPECT_NEAR(double(size.width()) / size.height(), ground, 0.001);
    EXPECT_GE(size.height(), 1000);

    // The demo sites fall on the map, where the transform puts them.
    geo::TMapTransform t;
    t.SetSize(size.width(), size.height());
    t.SetMapCoordinates(map->coord);
    t.CalcTransformParms();
    const std::pair<double, double> sites[] = {
        {47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}};
    for (auto [lat, lon] : sites) {
        int x, y;
        t.MapToScreen(geo::TLocation::fromDegrees(lat, lon), x, y);
        EXPECT_GT(x, 0);
        EXPECT_LT(x, size.width());
        EXPECT_GT(y, 0);
        EXPECT_LT(y, size.height());
    }
}

} // namespace
