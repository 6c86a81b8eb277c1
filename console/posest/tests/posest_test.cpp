// The position estimate over bearings in pixels: seed, refinement, failure rules, ellipse,
// warm start and drawing.
#include "posest/posest.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using posest::TPixelBearing;
using posest::TPosEst;

TPixelBearing At(int x, int y, int bearing, bool takesPart = true) {
    return {x, y, bearing, takesPart};
}

// Two sites 200 pixels apart on one row, bearings 45 and 315: the lines cross 100 pixels above
// the middle, at (200, 400).
const std::vector<TPixelBearing> kCrossing = {At(100, 500, 45), At(300, 500, 315)};

TEST(PosEst, InitialStateAndReset) {
    TPosEst e;
    EXPECT_FALSE(e.Valid);
    EXPECT_EQ(e.X, 1);
    EXPECT_EQ(e.Y, 1);
    EXPECT_EQ(e.StdDev, 2.0);
    EXPECT_EQ(e.LastCount, 0);
    e.StdDev = 3;
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    e.Reset();
    EXPECT_FALSE(e.Valid);
    EXPECT_EQ(e.X, 1);
    EXPECT_EQ(e.Y, 1);
    EXPECT_EQ(e.SemiMajor, 0);
    EXPECT_EQ(e.SemiMinor, 0);
    EXPECT_EQ(e.Angle, 0);
    EXPECT_EQ(e.StdDev, 3); // kept
    EXPECT_EQ(e.LastCount, 2);
}

TEST(PosEst, TwoCrossingBearings) {
    TPosEst e;
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    EXPECT_NEAR(e.X, 200, 1);
    EXPECT_NEAR(e.Y, 400, 1);
    EXPECT_LE(e.Iterations(), 3);
    // Perpendicular lines at 141 pixels each: both semi-axes are sqrt(5.99) * 141 * sigma with
    // sigma = 2 degrees (the bearings agree exactly, so the assumed agreement governs).
    const double expected = std::sqrt(5.99) * std::hypot(100, 100) * 2 * M_PI / 180;
    EXPECT_NEAR(e.SemiMajor, expected, 0.03 * expected);
    EXPECT_NEAR(e.SemiMinor, expected, 0.03 * expected);
    EXPECT_GT(e.SemiMinor, TPosEst::kMinDrawnAxis);
}

TEST(PosEst, FailureRules) {
    struct Case {
        const char* what;
        std::vector<TPixelBearing> entries;
    } cases[] = {
        {"one taking-part bearing", {At(100, 500, 45), At(300, 500, 315, false)}},
        {"no bearing at all", {}},
        {"parallel lines (det exactly 0)", {At(100, 500, 90), At(100, 300, 90)}},
        {"crossing left of the map", {At(50, 500, 270), At(50, 300, 225)}},
        {"crossing above the map", {At(100, 50, 0), At(300, 50, 315)}},
        {"crossing past 32767", {At(32000, 500, 90), At(32000, 300, 100)}},
        // Two lines one degree apart from sites 10 pixels apart: the crossing is 570 pixels
        // away and the ellipse's long axis far beyond 1000 pixels.
        {"ellipse axis over 1000 pixels", {At(1000, 30000, 0), At(1010, 30000, 359)}},
        // Bearings that disagree badly: the refinement settles only after 25 passes.
        {"no convergence in 21 passes",
         {At(3784, 4862, 241), At(5320, 3841, 228), At(5120, 3361, 40)}},
        // Three of five bearings point away from the point where all five lines meet: the mean
        // residual is past 90 degrees.
        {"no agreement",
         {At(100, 500, 45), At(300, 500, 315), At(200, 100, 0), At(200, 50, 0), At(200, 700, 180)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPosEst e;
        EXPECT_FALSE(e.EstimatePixels(c.entries));
        EXPECT_FALSE(e.Valid);
    }
}

TEST(PosEst, EntryAtTheCurrentPointEndsTheEstimate) {
    // A warm start exactly on the pixel of a taking-part site: the zero distance ends it.
    const std::vector<TPixelBearing> three = {At(100, 500, 45), At(300, 500, 315),
                                              At(200, 400, 10)};
    TPosEst e;
    e.Valid = true;
    e.LastCount = 3;
    e.X = 200;
    e.Y = 400;
    EXPECT_FALSE(e.EstimatePixels(three));
    EXPECT_FALSE(e.Valid);
    EXPECT_EQ(e.Iterations(), 0);
}

TEST(PosEst, ParallelLinesKeepThePreviousPoint) {
    TPosEst e;
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    const int x = e.X, y = e.Y;
    const std::vector<TPixelBearing> parallel = {At(100, 500, 90), At(100, 300, 90), At(0, 0, -1)};
    EXPECT_FALSE(e.EstimatePixels(parallel));
    EXPECT_EQ(e.X, x);
    EXPECT_EQ(e.Y, y);
}

TEST(PosEst, NoAgreementMeansNoEllipse) {
    TPosEst e;
    EXPECT_FALSE(e.EstimatePixels(std::vector<TPixelBearing>{
        At(100, 500, 45), At(300, 500, 315), At(200, 100, 0), At(200, 50, 0), At(200, 700, 180)}));
    EXPECT_TRUE(e.NoAgreement());
    EXPECT_EQ(e.SemiMajor, 0);
    EXPECT_EQ(e.SemiMinor, 0);
}

TEST(PosEst, AssumedUncertaintyScalesTheEllipse) {
    // Four bearings that meet in one point agree better than any assumed uncertainty, so the
    // axes follow StdDev: twice the deviation, about twice the axes.
    const std::vector<TPixelBearing> four = {At(100, 500, 45), At(300, 500, 315), At(200, 100, 180),
                                             At(500, 400, 270)};
    TPosEst two, four_;
    four_.StdDev = 4.0;
    ASSERT_TRUE(two.EstimatePixels(four));
    ASSERT_TRUE(four_.EstimatePixels(four));
    EXPECT_NEAR(four_.SemiMajor / two.SemiMajor, 2.0, 0.05);
    EXPECT_NEAR(four_.SemiMinor / two.SemiMinor, 2.0, 0.05);
}

TEST(PosEst, DisagreeingBearingsWidenTheEllipse) {
    // A fourth bearing 20 degrees off: the observed agreement is worse than the assumed one and
    // takes over.
    const std::vector<TPixelBearing> good = {At(100, 500, 45), At(300, 500, 315), At(200, 100, 180),
                                             At(500, 400, 270)};
    std::vector<TPixelBearing> bad = good;
    bad[3].Bearing = 290;
    TPosEst a, b;
    ASSERT_TRUE(a.EstimatePixels(good));
    ASSERT_TRUE(b.EstimatePixels(bad));
    EXPECT_GT(b.SemiMajor, 1.5 * a.SemiMajor);
}

TEST(PosEst, WarmStartAndFreshSeed) {
    TPosEst e;
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    // Same number of entries: starts from the previous point and is there at once.
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    EXPECT_EQ(e.Iterations(), 1);
    // A warm start from a point far off still iterates to the answer.
    e.X = 260;
    e.Y = 330;
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    EXPECT_NEAR(e.X, 200, 1);
    EXPECT_NEAR(e.Y, 400, 1);
    EXPECT_GT(e.Iterations(), 1);
    // Another number of entries seeds afresh, whatever the previous point.
    e.X = 30000;
    e.Y = 30000;
    std::vector<TPixelBearing> three = kCrossing;
    three.push_back(At(0, 0, -1));
    ASSERT_TRUE(e.EstimatePixels(three));
    EXPECT_EQ(e.LastCount, 3);
    EXPECT_NEAR(e.X, 200, 1);
    EXPECT_NEAR(e.Y, 400, 1);
}

TEST(PosEst, EstimateMapsEntriesAndCountsThemAll) {
    geo::TMapTransform map;
    map.SetSize(1000, 800);
    map.SetMapCoordinates({-118, 34, -117, 35});
    map.CalcTransformParms();
    // Pixel (100, 500) and (300, 500) are 34.375 N and 117.9 / 117.7 W.
    std::vector<posest::TPosEntry> entries = {
        {geo::TLocation::fromDegrees(34.375, -117.9), 45, true},
        {geo::TLocation::fromDegrees(34.375, -117.7), 315, true},
        {geo::TLocation::fromDegrees(34.5, -117.5), 200, false}, // disabled
        {geo::TLocation::fromDegrees(34.6, -117.2), -1, true},   // no bearing
    };
    TPosEst e;
    ASSERT_TRUE(e.Estimate(entries, map));
    EXPECT_EQ(e.LastCount, 4);
    EXPECT_NEAR(e.X, 200, 1);
    EXPECT_NEAR(e.Y, 400, 1);
}

TEST(PosEst, EllipseOutline) {
    TPosEst e;
    e.Valid = true;
    e.X = 200;
    e.Y = 300;
    e.SemiMajor = 50;
    e.SemiMinor = 20;
    e.Angle = M_PI / 2; // the long axis runs up and down
    const QPolygon p = e.EllipsePoints();
    ASSERT_EQ(p.size(), TPosEst::kEllipsePoints);
    EXPECT_EQ(p.first(), p.last());
    EXPECT_EQ(p[0], QPoint(200, 250)); // t = 0: SemiMajor along (cos A, -sin A)
    // Truncation toward zero, not rounding: 200 + 20 sin(88 deg) = 219.98 -> 219.
    EXPECT_EQ(p[11].x(), 219);

    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        e.PaintEllipse(painter);
    }
    EXPECT_EQ(img.pixelColor(200, 250), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(200, 300), QColor(Qt::white)); // the inside is not filled
    EXPECT_TRUE(e.EllipseBand().contains(QPoint(200, 250)));
    EXPECT_FALSE(e.EllipseBand().contains(QPoint(200, 300)));

    // Axes of 5 pixels or less are not drawn.
    e.SemiMinor = 5;
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        e.PaintEllipse(painter);
    }
    EXPECT_EQ(img.pixelColor(200, 250), QColor(Qt::white));
    EXPECT_TRUE(e.EllipseBand().isEmpty());
}

TEST(PosEst, MarkerAndText) {
    geo::TMapTransform map;
    map.SetSize(1000, 800);
    map.SetMapCoordinates({-118, 34, -117, 35});
    map.CalcTransformParms();
    TPosEst e;
    ASSERT_TRUE(e.EstimatePixels(kCrossing));
    QImage img(1000, 800, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        e.PaintPosition(painter, map, false);
    }
    // The 16 x 16 black square from (X - 8, Y - 8).
    EXPECT_EQ(img.pixelColor(e.X - 8, e.Y - 8), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(e.X + 7, e.Y + 7), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(e.X + 9, e.Y - 9), QColor(Qt::white));
    // White text on black below the marker, inside the text area.
    const QRect text = e.TextArea(map, false);
    EXPECT_GE(text.top(), e.Y + 8);
    bool white = false, black = false;
    for (int x = text.left(); x <= text.right(); ++x)
        for (int y = text.top(); y <= text.bottom(); ++y) {
            white |= img.pixelColor(x, y) == QColor(Qt::white);
            black |= img.pixelColor(x, y) == QColor(Qt::black);
        }
    EXPECT_TRUE(white && black);
    EXPECT_TRUE(e.MarkerArea().contains(QRect(e.X - 8, e.Y - 8, 16, 16)));

    // Not valid: nothing drawn.
    e.Valid = false;
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        e.PaintPosition(painter, map, false);
    }
    EXPECT_EQ(img.pixelColor(e.X, e.Y), QColor(Qt::white));
}

} // namespace
