// The georeference from two points, the point dialog's values as a position,
// and the position readout.
#include "mapmaker/georef.h"

#include <gtest/gtest.h>

namespace {

using mapmaker::FixedPoint;

FixedPoint at(int column, int row, double lat, double lon) {
    return FixedPoint{column, row, geo::TLocation::fromDegrees(lat, lon)};
}

TEST(Georeference, TwoPointsExtrapolatedToTheEdges) {
    const auto g = mapmaker::georeferenceFromTwoPoints(at(100, 50, 35, -118),
                                                       at(300, 250, 34, -117), 400, 300);
    ASSERT_TRUE(g);
    EXPECT_DOUBLE_EQ(g->xScale, 0.005);
    EXPECT_DOUBLE_EQ(g->yScale, -0.005);
    EXPECT_DOUBLE_EQ(g->edges.x1, -118.5);
    EXPECT_DOUBLE_EQ(g->edges.x2, -116.5);
    EXPECT_DOUBLE_EQ(g->edges.y2, 35.25);
    EXPECT_DOUBLE_EQ(g->edges.y1, 33.75);
    EXPECT_DOUBLE_EQ(g->longitudeAt(100), -118);
    EXPECT_DOUBLE_EQ(g->latitudeAt(250), 34);
    // The points may be given in either order, and south-up works out too.
    const auto swapped = mapmaker::georeferenceFromTwoPoints(at(300, 250, 34, -117),
                                                             at(100, 50, 35, -118), 400, 300);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->edges, g->edges);
}

TEST(Georeference, SameColumnOrRowIsRefused) {
    QString error;
    EXPECT_FALSE(mapmaker::georeferenceFromTwoPoints(at(100, 50, 35, -118), at(100, 250, 34, -117),
                                                     400, 300, &error));
    EXPECT_TRUE(error.contains("column")) << error.toStdString();
    EXPECT_FALSE(mapmaker::georeferenceFromTwoPoints(at(100, 50, 35, -118), at(300, 50, 34, -117),
                                                     400, 300, &error));
    EXPECT_TRUE(error.contains("row")) << error.toStdString();
    // The same longitude or latitude: a map the console could not place.
    EXPECT_FALSE(mapmaker::georeferenceFromTwoPoints(at(100, 50, 35, -118), at(300, 250, 34, -118),
                                                     400, 300, &error));
    EXPECT_TRUE(error.contains("same longitude")) << error.toStdString();
    EXPECT_FALSE(mapmaker::georeferenceFromTwoPoints(at(100, 50, 34, -118), at(300, 250, 34, -117),
                                                     400, 300, &error));
    EXPECT_TRUE(error.contains("same latitude")) << error.toStdString();
}

TEST(PointEntry, BothLayoutsAndDirections) {
    using mapmaker::AngleEntry;
    // Minutes layout: 12.5 minutes are 12 minutes 30 seconds.
    auto loc =
        mapmaker::locationFromEntry(AngleEntry{1, 33, 12.5, 99}, AngleEntry{1, 117, 0.25, 0}, true);
    EXPECT_EQ(loc.Latitude.Degrees, 33);
    EXPECT_EQ(loc.Latitude.Minutes, 12);
    EXPECT_DOUBLE_EQ(loc.Latitude.Seconds, 30);
    EXPECT_TRUE(loc.Latitude.South);
    EXPECT_TRUE(loc.Latitude.DecimalMinutes);
    EXPECT_TRUE(loc.Longitude.West);
    EXPECT_DOUBLE_EQ(loc.Longitude.Seconds, 15);
    // Seconds layout: minutes truncated, seconds as typed; no direction = N and E.
    loc = mapmaker::locationFromEntry(AngleEntry{-1, 45, 7.9, 12.5}, AngleEntry{-1, 8, 3, 0.5},
                                      false);
    EXPECT_EQ(loc.Latitude.Minutes, 7);
    EXPECT_DOUBLE_EQ(loc.Latitude.Seconds, 12.5);
    EXPECT_FALSE(loc.Latitude.South);
    EXPECT_FALSE(loc.Longitude.West);
    EXPECT_FALSE(loc.Latitude.DecimalMinutes);
    EXPECT_NEAR(loc.Longitude.ToDegrees(), 8 + 3 / 60.0 + 0.5 / 3600, 1e-12);
    loc = mapmaker::locationFromEntry(AngleEntry{0, 1, 0, 0}, AngleEntry{0, 2, 0, 0}, false);
    EXPECT_DOUBLE_EQ(loc.Latitude.ToDegrees(), 1);
    EXPECT_DOUBLE_EQ(loc.Longitude.ToDegrees(), 2);
}

TEST(Readout, LatitudeTwoBlanksLongitude) {
    const auto g = mapmaker::georeferenceFromTwoPoints(at(100, 50, 35, -118),
                                                       at(300, 250, 34, -117), 400, 300);
    ASSERT_TRUE(g);
    EXPECT_EQ(mapmaker::positionText(*g, 100, 50, false),
              "N35\xB0 00' 00.0\"  W 118\xB0 00' 00.0\"");
    EXPECT_EQ(mapmaker::positionText(*g, 200, 150, true), "N34\xB0 30.000'  W 117\xB0 30.000'");
}

} // namespace
