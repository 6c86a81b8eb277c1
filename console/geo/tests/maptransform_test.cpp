#include "geo/mapsampler.h"
#include "geo/maptransform.h"

#include <gtest/gtest.h>

using namespace geo;

namespace {

// The 1000 x 800 map from -118 to -117 east-west and 34 to 35 north-south.
class Transform : public ::testing::Test {
protected:
    TMapTransform t;
    void SetUp() override {
        t.SetSize(1000, 800);
        t.SetMapCoordinates({-118, 34, -117, 35});
        t.CalcTransformParms();
    }
    QPoint screen(double lat, double lon) const {
        int x, y;
        t.MapToScreen(TLocation::fromDegrees(lat, lon), x, y);
        return {x, y};
    }
};

TEST_F(Transform, DerivedValues) {
    EXPECT_DOUBLE_EQ(t.XScaleFactor(), 1000);
    EXPECT_DOUBLE_EQ(t.YScaleFactor(), -800);
    EXPECT_DOUBLE_EQ(t.XIntercept(), 118000);
    EXPECT_DOUBLE_EQ(t.YIntercept(), 28000);
    EXPECT_EQ(t.GetX1(), -118);
    EXPECT_EQ(t.GetY1(), 34);
    EXPECT_EQ(t.GetX2(), -117);
    EXPECT_EQ(t.GetY2(), 35);
}

TEST_F(Transform, MapToScreen) {
    struct Case {
        double lat, lon;
        QPoint expected;
    } cases[] = {
        {34.5, -117.5, {500, 400}},
        {35, -118, {0, 0}},
        {34, -117, {1000, 800}},
        {35.5, -118.5, {-500, -400}}, // off the map: returned as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon);
        EXPECT_EQ(screen(c.lat, c.lon), c.expected);
    }
}

TEST(RoundHalfUp, HalvesGoUpForBothSigns) {
    const std::pair<double, int> cases[] = {{2.5, 3},          {-2.5, -2},   {-0.7, -1},
                                            {-1.3, -1},        {0.49999, 0}, {1e300, INT_MAX},
                                            {-1e300, INT_MIN}, {NAN, 0}};
    for (auto [v, r] : cases)
        EXPECT_EQ(roundHalfUp(v), r) << v;
}

TEST_F(Transform, ScreenToMapGivesTheLocationUnderThePixel) {
    const TLocation loc = t.ScreenToMap({250, 600});
    EXPECT_DOUBLE_EQ(loc.Longitude.ToDegrees(), -117.75);
    EXPECT_DOUBLE_EQ(loc.Latitude.ToDegrees(), 34.25);
    EXPECT_TRUE(loc.Longitude.West);
    EXPECT_EQ(screen(loc.Latitude.ToDegrees(), loc.Longitude.ToDegrees()), QPoint(250, 600));
}

TEST_F(Transform, ZoomedSizeCarriesTheTransform) {
    const QPoint before = screen(34.3, -117.6);
    t.SetMapWidth(2000);
    t.SetMapHeight(1600);
    const QPoint after = screen(34.3, -117.6);
    EXPECT_LE(std::abs(after.x() - 2 * before.x()), 1);
    EXPECT_LE(std::abs(after.y() - 2 * before.y()), 1);
    const TLocation loc = t.ScreenToMap(after);
    EXPECT_NEAR(loc.Latitude.ToDegrees(), 34.3, 1.0 / 1600);
    EXPECT_NEAR(loc.Longitude.ToDegrees(), -117.6, 1.0 / 2000);
}

TEST(TransformNoMap, EverythingIsZero) {
    TMapTransform t;
    t.SetSize(300, 200);
    t.CalcTransformParms(); // edges still all zero
    EXPECT_FALSE(t.HasMap());
    int x = 7, y = 7;
    t.MapToScreen(TLocation::fromDegrees(47.5, -122.3), x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(0, 0));
    const TLocation none = t.ScreenToMap({10, 10});
    EXPECT_DOUBLE_EQ(none.Latitude.ToDegrees(), 100);
    EXPECT_DOUBLE_EQ(none.Longitude.ToDegrees(), 190);
    EXPECT_FALSE(none.Longitude.West);
}

TEST(Zoom, SizesTruncateAndTheCentreScrollsToTheMiddle) {
    auto out = zoomStep({1001, 801}, {0, 0}, 0.5, {400, 300});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size, QSize(500, 400));
    auto in = zoomStep(out->size, {0, 0}, 2, {400, 300});
    EXPECT_EQ(in->size, QSize(1000, 800));

    auto step = zoomStep({1000, 800}, {301, 251}, 2, {400, 300});
    EXPECT_EQ(step->centre, QPoint(602, 502));
    EXPECT_EQ(step->scroll, QPoint(402, 352));
    step = zoomStep({1000, 800}, {301, 251}, 0.5, {401, 301});
    EXPECT_EQ(step->centre, QPoint(150, 125));
    EXPECT_EQ(step->scroll, QPoint(-50, -25)); // the scroll area clamps it

    EXPECT_EQ(zoomStep({1000, 800}, {}, 1, {10, 10})->size, QSize(1000, 800));
}

TEST(Zoom, StepsThatWouldBreakTheMapAreRefused) {
    EXPECT_FALSE(zoomStep({1, 50}, {}, 0.5, {10, 10}));
    EXPECT_FALSE(zoomStep({kMaxMapExtent / 2 + 1, 50}, {}, 2, {10, 10}));
    EXPECT_TRUE(zoomStep({kMaxMapExtent / 2, 50}, {}, 2, {10, 10}));
}

TEST(Sampler, StretchedViewIsSampledFromTheSource) {
    QImage src(4, 2, QImage::Format_BGR888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.setPixel(x, y, qRgb(x * 60, y * 100, 7));
    QImage out;
    // Zoomed in twice (16 x 8): each source pixel covers 4 x 4.
    renderStretched(src, {16, 8}, QRect(5, 2, 8, 5), out);
    ASSERT_EQ(out.size(), QSize(8, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out.pixel(x, y), src.pixel((x + 5) / 4, (y + 2) / 4)) << x << "," << y;
    // Zoomed out (2 x 1): every other source pixel.
    renderStretched(src, {2, 1}, QRect(0, 0, 2, 1), out);
    EXPECT_EQ(out.pixel(1, 0), src.pixel(2, 0));
    // Outside the shown map is white; an indexed source works the same.
    renderStretched(src.convertToFormat(QImage::Format_Indexed8), {4, 2}, QRect(3, 1, 3, 3), out);
    EXPECT_EQ(out.pixel(0, 0), src.pixel(3, 1));
    EXPECT_EQ(out.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(0, 2), qRgb(255, 255, 255));
}

} // namespace
