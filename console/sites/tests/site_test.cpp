// The site model: bearing line ends, marker, drawing, the up/down state and the firmware check.
#include "sites/site.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sites::TDisplayState;
using sites::TSite;

constexpr double kDeg = M_PI / 180;

// A 200 x 200 map from -1 to 1 in both directions: 100 pixels a degree, (100, 100) at 0, 0.
geo::TMapTransform SquareMap() {
    geo::TMapTransform m;
    m.SetSize(200, 200);
    m.SetMapCoordinates({-1, -1, 1, 1});
    m.CalcTransformParms();
    return m;
}

TEST(SiteLine, EndsAtTheMapEdge) {
    const double k1 = std::cos(1 * kDeg); // the top and bottom edges lie at 1 degree
    struct Case {
        int bearing;
        double lat0, lon0;
        double lat, lon;
    } cases[] = {
        // Exact directions.
        {0, 0.2, 0.3, 1, 0.3},
        {180, 0.2, 0.3, -1, 0.3},
        {90, 0.2, 0.3, 0.2, 1},
        {270, 0.2, 0.3, 0.2, -1},
        // Diagonals from the centre: the top/bottom crossing longitude 1/cos(1 deg) lies past
        // the side, so each leaves through the side, scaled by the middle latitude (0).
        {45, 0, 0, 1 / std::tan(45 * kDeg), 1},
        {135, 0, 0, -1 / std::tan(45 * kDeg), 1},
        {225, 0, 0, -1 / std::tan(45 * kDeg), -1},
        {315, 0, 0, 1 / std::tan(45 * kDeg), -1},
        // Through the top or bottom edge, scaled by that edge's latitude.
        {30, 0, 0, 1, std::tan(30 * kDeg) / k1},
        {150, 0, 0, -1, std::tan(30 * kDeg) / k1},
        {210, 0, 0, -1, -std::tan(30 * kDeg) / k1},
        {330, 0, 0, 1, -std::tan(30 * kDeg) / k1},
        {1, 0, 0, 1, std::tan(1 * kDeg) / k1},
        {359, 0, 0, 1, -std::tan(1 * kDeg) / k1},
        // From a site outside the picture, the same formulas.
        {10, 0, -1.5, 1, -1.5 + std::tan(10 * kDeg) / k1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bearing " << c.bearing);
        const auto end = TSite::BearingLineEnd(c.bearing, c.lat0, c.lon0, -1, -1, 1, 1);
        ASSERT_TRUE(end);
        EXPECT_NEAR(end->Latitude, c.lat, 1e-12);
        EXPECT_NEAR(end->Longitude, c.lon, 1e-12);
    }
    EXPECT_FALSE(TSite::BearingLineEnd(360, 0, 0, -1, -1, 1, 1));
    EXPECT_FALSE(TSite::BearingLineEnd(-1, 0, 0, -1, -1, 1, 1));
}

TEST(SiteLine, SideCrossingUsesTheMiddleLatitude) {
    // A map from 40 to 50 north: leaving through the right edge scales by cos(45 deg).
    const auto end = TSite::BearingLineEnd(80, 45, 0, -1, 40, 1, 50);
    ASSERT_TRUE(end);
    EXPECT_DOUBLE_EQ(end->Longitude, 1);
    EXPECT_NEAR(end->Latitude, 45 + std::cos(45 * kDeg) * 1 / std::tan(80 * kDeg), 1e-12);
}

TEST(Site, DefaultsAndLocate) {
    const geo::TMapTransform map = SquareMap();
    TSite s(geo::TLocation::fromDegrees(0.5, -0.5));
    EXPECT_EQ(s.Bearing(), -1);
    EXPECT_EQ(s.Signal(), -1);
    EXPECT_EQ(s.RXType(), sites::rxICOM);
    EXPECT_EQ(s.LineWidth(), 4);
    EXPECT_EQ(s.MarkerSize(), 10);
    EXPECT_EQ(s.Colour(), sites::kBlack);
    EXPECT_TRUE(s.NoBearing());
    EXPECT_EQ(s.DisplayState(), TDisplayState::None);
    EXPECT_EQ(s.LineEndX(), -1);
    EXPECT_EQ(s.LineEndY(), -1);
    EXPECT_FALSE(s.IPEnabled());
    s.LocateSite(map);
    EXPECT_EQ(s.ScreenX(), 50);
    EXPECT_EQ(s.ScreenY(), 50);
    // 2h + 1 = 11 pixels, centred.
    EXPECT_EQ(s.MarkerRect(), QRect(45, 45, 11, 11));
    EXPECT_EQ(s.MarkerArea(), QRect(43, 43, 15, 15));
}

TEST(Site, BearingStateAndUpDown) {
    const geo::TMapTransform map = SquareMap();
    TSite s;
    s.LocateSite(map);
    s.SetBearingLine(90, map);
    EXPECT_EQ(s.Bearing(), 90);
    EXPECT_EQ(s.DisplayState(), TDisplayState::Fresh);
    EXPECT_EQ(s.LineEndX(), 200);
    EXPECT_EQ(s.LineEndY(), 100);
    // A negative bearing is stored and changes nothing else.
    s.SetBearingLine(-1, map);
    EXPECT_EQ(s.Bearing(), -1);
    EXPECT_EQ(s.DisplayState(), TDisplayState::Fresh);
    EXPECT_EQ(s.LineEndX(), 200);
    s.SetBearingLine(0, map);
    s.MarkDown();
    EXPECT_TRUE(s.IsDown());
    EXPECT_FALSE(s.NoBearing());
    s.MarkUp();
    EXPECT_EQ(s.Bearing(), -1);
    s.SetBearingLine(0, map);
    s.SetDisplayState(TDisplayState::Dimmed);
    EXPECT_EQ(s.Bearing(), 0);
    s.SetDisplayState(TDisplayState::None);
    EXPECT_EQ(s.Bearing(), -1);
    s.SetBearingLine(0, map);
    s.ClearBearing();
    EXPECT_EQ(s.Bearing(), -1);
    EXPECT_EQ(s.LineEndX(), -1);
    EXPECT_EQ(s.LineEndY(), -1);
    s.SetFrequencyConfirmed(true);
    s.SetCheckCount(3);
    s.SetFrequencyConfirmed(false);
    EXPECT_EQ(s.CheckCount(), 0);
}

QImage Paint(const TSite& s, bool showBearing) {
    QImage img(201, 201, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    s.PaintSite(p, showBearing);
    return img;
}

TEST(Site, Drawing) {
    const geo::TMapTransform map = SquareMap();
    TSite s;
    s.SetColour(0x0000FF); // red
    s.LocateSite(map);
    s.SetBearingLine(90, map);
    const QColor red(255, 0, 0), gray(128, 128, 128), white(Qt::white);

    QImage img = Paint(s, true);
    EXPECT_EQ(img.pixelColor(100, 100), red); // marker
    EXPECT_EQ(img.pixelColor(150, 100), red); // line
    EXPECT_EQ(img.pixelColor(150, 98), red);  // 4 pixels wide
    EXPECT_EQ(img.pixelColor(150, 90), white);
    EXPECT_TRUE(s.LineArea().contains(QPoint(150, 100)));
    EXPECT_TRUE(s.LineArea().contains(QPoint(200, 104))); // the pen's end

    // Bearing lines off: the marker still shows.
    img = Paint(s, false);
    EXPECT_EQ(img.pixelColor(100, 100), red);
    EXPECT_EQ(img.pixelColor(150, 100), white);

    s.SetDisplayState(TDisplayState::Dimmed);
    img = Paint(s, true);
    EXPECT_EQ(img.pixelColor(150, 100), gray);
    EXPECT_EQ(img.pixelColor(100, 104), red); // the line runs over the marker

    // A disabled site shows neither marker nor line, even with a bearing.
    s.SetEnabled(false);
    img = Paint(s, true);
    EXPECT_EQ(img.pixelColor(100, 100), white);
    EXPECT_EQ(img.pixelColor(150, 100), white);
    s.SetEnabled(true);

    // A negative end column suppresses the line: a site left of the picture, bearing 10.
    TSite outside(geo::TLocation::fromDegrees(0, -1.5));
    outside.LocateSite(map);
    outside.SetBearingLine(10, map);
    EXPECT_LT(outside.LineEndX(), 0);
    EXPECT_TRUE(outside.LineArea().isEmpty());
    img = Paint(outside, true);
    for (int x = 0; x < 201; ++x)
        for (int y = 0; y < 201; ++y)
            ASSERT_EQ(img.pixelColor(x, y), white) << x << "," << y;
}

TEST(Site, FirmwareSupportsReceiver) {
    struct Case {
        int rxType;
        const char* version;
        bool supported;
    } cases[] = {
        {sites::rxAOR5000, "", true},      {sites::rxAOR5000, "4.22", false},
        {sites::rxAOR5000, "4.23", true},  {sites::rxAOR5000, "5.00", true},
        {sites::rxAOR5000, "x.yz", false}, {sites::rxICOM, "4.10", true},
        {sites::rxAOR8600, "4.10", true},  {sites::rxNone, "3.00", true},
    };
    for (const auto& c : cases) {
        TSite s;
        s.SetRXType(c.rxType);
        s.SetSWVersion(c.version);
        EXPECT_EQ(s.FirmwareSupportsReceiver(), c.supported) << c.rxType << " " << c.version;
    }
}

TEST(Colours, NamesAndValues) {
    EXPECT_EQ(sites::ColourFromName("Black"), 0x000000u);
    EXPECT_EQ(sites::ColourFromName("Teal"), 0x808000u);
    EXPECT_FALSE(sites::ColourFromName("teal"));
    EXPECT_EQ(sites::ColourFromName("Aqua"), 0xFFFF00u);
    EXPECT_FALSE(sites::ColourFromName("Magenta"));
    EXPECT_EQ(sites::ColourIndex(0xFF0000), 2); // Blue
    EXPECT_EQ(sites::ColourIndex(0x123456), -1);
    EXPECT_EQ(sites::ToQColor(0x0000FF), QColor(255, 0, 0));
}

} // namespace
