#include "posest/geofix.h"

#include <GeographicLib/Geodesic.hpp>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using posest::TGeoEntry;
using posest::TGeoEstimator;
using posest::TGeoFailure;
using posest::TGeoFix;

constexpr double kPi = 3.14159265358979323846;

const GeographicLib::Geodesic& G() {
    return GeographicLib::Geodesic::WGS84();
}

struct P {
    double lat, lon;
};

double Azimuth(P from, P to) {
    double azi1, azi2;
    G().Inverse(from.lat, from.lon, to.lat, to.lon, azi1, azi2);
    return azi1 < 0 ? azi1 + 360 : azi1;
}

double Distance(P a, P b) {
    double s;
    G().Inverse(a.lat, a.lon, b.lat, b.lon, s);
    return s;
}

std::vector<TGeoEntry> Exact(const std::vector<P>& sites, P tx) {
    std::vector<TGeoEntry> out;
    for (const P& s : sites)
        out.push_back({s.lat, s.lon, Azimuth(s, tx), true});
    return out;
}

// Fisher information by central differences of the azimuths (independent of the estimator's
// reduced-length derivative), as a covariance in m^2.
void NumericCovariance(const std::vector<P>& sites, P tx, double sigmaDeg, double& cee, double& cen,
                       double& cnn) {
    double jee = 0, jen = 0, jnn = 0;
    const double h = 1.0; // metres
    for (const P& s : sites) {
        auto at = [&](double az) {
            P q;
            G().Direct(tx.lat, tx.lon, az, h, q.lat, q.lon);
            return q;
        };
        auto diff = [](double a, double b) { return std::remainder(a - b, 360.0) * kPi / 180; };
        const double gE = diff(Azimuth(s, at(90)), Azimuth(s, at(270))) / (2 * h);
        const double gN = diff(Azimuth(s, at(0)), Azimuth(s, at(180))) / (2 * h);
        jee += gE * gE;
        jen += gE * gN;
        jnn += gN * gN;
    }
    const double s2 = std::pow(sigmaDeg * kPi / 180, 2);
    const double det = jee * jnn - jen * jen;
    cee = s2 * jnn / det;
    cen = -s2 * jen / det;
    cnn = s2 * jee / det;
}

struct Geometry {
    std::string name;
    std::vector<P> sites;
    P tx;
};

const std::vector<Geometry> kGeometries = {
    {"demo network",
     {{47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}},
     {47.50, -122.30}},
    {"two sites", {{34.2, -117.9}, {34.2, -117.1}}, {34.6, -117.5}},
    {"far north", {{70.0, 20.0}, {70.5, 24.0}, {69.5, 23.0}}, {70.1, 22.0}},
    {"southern", {{-33.5, 151.0}, {-34.2, 151.3}, {-33.9, 150.4}}, {-33.8, 151.0}},
    {"across 180", {{10.0, 179.8}, {10.3, -179.7}, {9.7, -179.9}}, {10.05, 179.95}},
    {"long baselines", {{40.0, -5.0}, {48.0, 2.0}, {44.0, 8.0}}, {44.0, 1.0}},
};

TEST(GeoFix, ExactBearingsGiveTheTransmitterAndTheFisherEllipse) {
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(g.name);
        TGeoEstimator est;
        est.WholeDegrees = false;
        const TGeoFix fix = est.Estimate(Exact(g.sites, g.tx));
        ASSERT_TRUE(fix.Valid);
        EXPECT_EQ(fix.Failure, TGeoFailure::None);
        EXPECT_LT(Distance({fix.Latitude, fix.Longitude}, g.tx), 0.05);
        EXPECT_EQ(fix.Used, static_cast<int>(g.sites.size()));
        for (const auto& b : fix.Bearings)
            EXPECT_NEAR(b.Residual, 0, 1e-6);

        double cee, cen, cnn;
        NumericCovariance(g.sites, g.tx, 2.0, cee, cen, cnn);
        EXPECT_NEAR(fix.CovEE / cee, 1, 1e-3);
        EXPECT_NEAR(fix.CovNN / cnn, 1, 1e-3);
        EXPECT_NEAR(fix.CovEN, cen, 1e-3 * std::sqrt(cee * cnn));
        // Semi-axes: 95% of the eigenvalues.
        const double tr = cee + cnn, det = cee * cnn - cen * cen;
        const double l1 = tr / 2 + std::sqrt(tr * tr / 4 - det);
        EXPECT_NEAR(fix.SemiMajor, std::sqrt(5.991 * l1), 1e-3 * fix.SemiMajor);
        EXPECT_NEAR(fix.SemiMajor * fix.SemiMinor, 5.9915 * std::sqrt(det),
                    1e-3 * fix.SemiMajor * fix.SemiMinor);
    }
}

TEST(GeoFix, EllipseLiesAlongTheRangeWhenTheSitesLookFromOneSide) {
    // Two sites 40 km apart east-west, the transmitter 60 km north: the fix is poorest along
    // north-south.
    TGeoEstimator est;
    const TGeoFix fix = est.Estimate(Exact({{45.0, 10.0}, {45.0, 10.5}}, {45.54, 10.25}));
    ASSERT_TRUE(fix.Valid);
    EXPECT_GT(fix.SemiMajor, 2 * fix.SemiMinor);
    EXPECT_TRUE(fix.MajorAzimuth < 3 || fix.MajorAzimuth > 177) << fix.MajorAzimuth;

    // The whole-degree variance is part of sigma; without it the axes scale with StdDev.
    est.WholeDegrees = false;
    const TGeoFix a = est.Estimate(Exact({{45.0, 10.0}, {45.0, 10.5}}, {45.54, 10.25}));
    est.StdDev = 4.0;
    const TGeoFix b = est.Estimate(Exact({{45.0, 10.0}, {45.0, 10.5}}, {45.54, 10.25}));
    EXPECT_NEAR(b.SemiMajor / a.SemiMajor, 2.0, 1e-6);
    EXPECT_NEAR(b.SemiMinor / a.SemiMinor, 2.0, 1e-6);
    EXPECT_NEAR(fix.SemiMajor / a.SemiMajor, std::sqrt(1 + 1.0 / 48), 1e-6);
}

TEST(GeoFix, NoFixWithoutACrossingInFront) {
    struct Case {
        std::string name;
        std::vector<TGeoEntry> entries;
        std::optional<TGeoFailure> why; // nothing: any failure
    };
    const std::vector<Case> cases = {
        {"nothing", {}, TGeoFailure::TooFew},
        {"one bearing", {{45, 10, 30, true}}, TGeoFailure::TooFew},
        {"one enabled", {{45, 10, 30, true}, {45, 11, 330, false}}, TGeoFailure::TooFew},
        {"one with a bearing", {{45, 10, 30, true}, {45, 11, -1, true}}, TGeoFailure::TooFew},
        // Both on the same meridian, both looking north: one line.
        {"one line", {{45, 10, 0, true}, {46, 10, 0, true}}, TGeoFailure::Parallel},
        // Looking away from each other: the lines meet only on the far side of the earth.
        {"diverging", {{45, 10, 300, true}, {45, 11, 60, true}}, TGeoFailure::OutOfRange},
        // Two lines cross north of their sites; a third site north of the crossing looks
        // further north, away from it.
        {"one looks away",
         {{45, 10, 45, true}, {45, 10.6, 315, true}, {45.5, 10.3, 0, true}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGeoFix fix = TGeoEstimator().Estimate(c.entries);
        EXPECT_FALSE(fix.Valid);
        EXPECT_NE(fix.Failure, TGeoFailure::None);
        if (c.why) {
            EXPECT_EQ(fix.Failure, *c.why);
        }
        EXPECT_EQ(fix.Bearings.size(), c.entries.size());
    }
}

TEST(GeoFix, ABadBearingIsLeftOutAndNamed) {
    const std::vector<P> sites = {
        {47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}, {47.75, -121.95}};
    const P tx{47.50, -122.30};
    for (std::size_t bad = 0; bad < sites.size(); ++bad) {
        SCOPED_TRACE(bad);
        auto entries = Exact(sites, tx);
        // Small, honest errors on the good ones; a reflection on the bad one.
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i].Bearing += (i == bad) ? 25.0 : (i % 2 ? 1.0 : -1.0);
        TGeoEstimator est;
        const TGeoFix plain = est.Estimate(entries);
        ASSERT_TRUE(plain.Valid);
        EXPECT_TRUE(plain.RejectedIndices().empty());
        est.RejectBadBearings = true;
        const TGeoFix robust = est.Estimate(entries);
        ASSERT_TRUE(robust.Valid);
        EXPECT_EQ(robust.RejectedIndices(), std::vector<int>{static_cast<int>(bad)});
        EXPECT_EQ(robust.Used, 4);
        const auto& b = robust.Bearings[bad];
        EXPECT_GT(std::abs(b.Residual), b.Threshold);
        EXPECT_GE(b.Threshold, TGeoEstimator::kRejectSigmas * est.EffectiveSigma());
        EXPECT_LT(Distance({robust.Latitude, robust.Longitude}, tx),
                  Distance({plain.Latitude, plain.Longitude}, tx) / 3);
    }
}

TEST(GeoFix, AnUncertainChoiceIsReported) {
    // The demo's four sites form a cross: North and South look along nearly one line, so a
    // reflection on either is explained almost as well by the other being wrong.
    const std::vector<P> four = {
        {47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}};
    const P tx{47.50, -122.30};
    TGeoEstimator est;
    est.RejectBadBearings = true;
    auto south = Exact(four, tx);
    south[2].Bearing += 25;
    TGeoFix fix = est.Estimate(south);
    ASSERT_TRUE(fix.Valid);
    EXPECT_EQ(fix.RejectedIndices(), std::vector<int>{2});
    EXPECT_TRUE(fix.Ambiguous);
    EXPECT_TRUE(fix.Bearings[0].Suspect);
    EXPECT_TRUE(fix.Bearings[2].Suspect);
    EXPECT_FALSE(fix.Bearings[1].Suspect);
    const std::vector<std::string> names = {"North", "East", "South", "West"};
    const auto lines = posest::RejectionEventLines(fix, names, south);
    ASSERT_EQ(lines.size(), 2u);
    const std::string start = "Bearing " + std::to_string(std::lround(south[2].Bearing)) +
                              "\xB0 of South left out of the fix (off by 25.0\xB0, limit ";
    EXPECT_EQ(lines[0].substr(0, start.size()), start);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "\xB0)\r\n");
    EXPECT_EQ(lines[1], "Bad bearing uncertain: North or South\r\n");
    const std::vector<std::string> forged = {"North", "East", "South\r\n01/01/26 00:00:00 x",
                                             "West"};
    for (const auto& line : posest::RejectionEventLines(fix, forged, south))
        EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << line;

    auto east = Exact(four, tx);
    east[1].Bearing += 25;
    fix = est.Estimate(east);
    EXPECT_EQ(fix.RejectedIndices(), std::vector<int>{1});
    EXPECT_FALSE(fix.Ambiguous);
    for (const auto& b : fix.Bearings)
        EXPECT_FALSE(b.Suspect);
}

TEST(GeoFix, RejectionKeepsGoodBearingsAndNeedsThreeOthers) {
    const std::vector<P> four = {
        {47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}};
    const P tx{47.50, -122.30};
    TGeoEstimator est;
    est.RejectBadBearings = true;
    // Errors of one to two sigma: nothing is left out.
    auto entries = Exact(four, tx);
    const double errors[] = {2.5, -3.0, 1.5, -2.0};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].Bearing += errors[i];
    TGeoFix fix = est.Estimate(entries);
    ASSERT_TRUE(fix.Valid);
    EXPECT_TRUE(fix.RejectedIndices().empty());
    EXPECT_EQ(fix.Used, 4);

    // Three bearings, one far off: no three others to judge it by, so it stays.
    auto three = Exact({four[0], four[1], four[2]}, tx);
    three[0].Bearing += 25;
    fix = est.Estimate(three);
    EXPECT_TRUE(fix.RejectedIndices().empty());

    // A disabled entry is neither used nor tested.
    auto withDisabled = Exact(four, tx);
    withDisabled[1].Enabled = false;
    withDisabled[1].Bearing += 40;
    fix = est.Estimate(withDisabled);
    ASSERT_TRUE(fix.Valid);
    EXPECT_FALSE(fix.Bearings[1].TakesPart);
    EXPECT_FALSE(fix.Bearings[1].Rejected);
    EXPECT_EQ(fix.Used, 3);
}

TEST(GeoFix, DrawnThroughTheMapTransform) {
    // 1000 x 800 pixels over 1 x 1 degree at 34.5 N: a pixel is 91.7 m across, 139 m down.
    geo::TMapTransform map;
    map.SetSize(1000, 800);
    map.SetMapCoordinates({-118.0, 34.0, -117.0, 35.0});
    map.CalcTransformParms();
    // A fix with a circle of 5 km on the ground.
    TGeoFix fix;
    fix.Valid = true;
    fix.Failure = TGeoFailure::None;
    fix.Latitude = 34.5;
    fix.Longitude = -117.5;
    fix.SemiMajor = fix.SemiMinor = 5000;
    const QPolygon poly = posest::EllipsePixels(fix, map);
    ASSERT_EQ(poly.size(), 73);
    EXPECT_EQ(poly.front(), poly.back());
    const QRect box = poly.boundingRect();
    double mPerPxX, mPerPxY;
    {
        double s;
        G().Inverse(34.5, -117.5, 34.5, -117.5 + 1.0 / 1000, s);
        mPerPxX = s;
        G().Inverse(34.5, -117.5, 34.5 - 1.0 / 800, -117.5, s);
        mPerPxY = s;
    }
    EXPECT_NEAR(box.width(), 10000 / mPerPxX, 2.0);
    EXPECT_NEAR(box.height(), 10000 / mPerPxY, 2.0);

    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        posest::PaintGeoFix(p, map, fix, false);
    }
    EXPECT_EQ(image.pixelColor(500, 400), QColor(Qt::black)); // the marker
    const QPoint east = poly[0].x() > poly[18].x() ? poly[0] : poly[18];
    EXPECT_EQ(image.pixelColor(east), QColor(Qt::black));               // on the outline
    EXPECT_EQ(image.pixelColor(500 + 20, 400 - 20), QColor(Qt::white)); // inside, clear
    EXPECT_TRUE(posest::GeoFixArea(map, fix, false).contains(box));

    // Far off a deeply zoomed map: held within range, no overflow in the repaint area.
    geo::TMapTransform deep;
    deep.SetSize(geo::kMaxMapExtent, geo::kMaxMapExtent);
    deep.SetMapCoordinates({-117.501, 34.499, -117.5, 34.5});
    deep.CalcTransformParms();
    posest::TGeoFix far = fix;
    far.Latitude = -60;
    far.Longitude = 100;
    far.SemiMajor = far.SemiMinor = 500e3;
    const QRect farArea = posest::GeoFixArea(deep, far, true);
    EXPECT_FALSE(farArea.isEmpty());
    EXPECT_LE(std::abs(farArea.left()), (1 << 24) + 200);
    {
        QPainter p(&image);
        posest::PaintGeoFix(p, deep, far, true);
    }

    // Not valid: nothing drawn, nothing to repaint.
    fix.Valid = false;
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    {
        QPainter p(&blank);
        posest::PaintGeoFix(p, map, fix, false);
    }
    EXPECT_EQ(blank.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_TRUE(posest::GeoFixArea(map, fix, false).isEmpty());
    EXPECT_TRUE(posest::EllipseOutline(fix).empty());
}

TEST(GeoFix, EntriesOfThePixelEstimateKeepTheirOrder) {
    std::vector<posest::TPosEntry> entries = {
        {geo::TLocation::fromDegrees(47.8, -122.3), 170, true},
        {geo::TLocation::fromDegrees(47.45, -121.85), -1, true},
        {geo::TLocation::fromDegrees(47.15, -122.45), 20, false},
    };
    const auto geo = posest::GeoEntries(entries);
    ASSERT_EQ(geo.size(), 3u);
    EXPECT_NEAR(geo[0].Latitude, 47.8, 1e-9);
    EXPECT_NEAR(geo[0].Longitude, -122.3, 1e-9);
    EXPECT_EQ(geo[0].Bearing, 170);
    EXPECT_EQ(geo[1].Bearing, -1);
    EXPECT_FALSE(geo[2].Enabled);
}

} // namespace
