// The collection's fix on the ellipsoid, bad bearings left out of the fix that is drawn (dashed
// line, one event-log line per change), and the site names on the map.
#include "qtwait.h"
#include "sites/sites.h"
#include "sites/statusline.h"
#include "sitestestsupport.h"

#include "dfproto/bearing.h"

#include <GeographicLib/Geodesic.hpp>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sites::TSite;
using sites::TSites;

constexpr double kLat = 47.50, kLon = -122.30; // the transmitter

struct SiteSpec {
    const char* name;
    std::uint8_t address;
    double lat, lon;
};
// The demo network with a fifth site north-east: with five sites a reflected bearing can be
// told from the others (with the four of a cross it cannot, see the estimator's notes).
constexpr SiteSpec kSpecs[] = {{"North", 1, 47.80, -122.30},
                               {"East", 2, 47.45, -121.85},
                               {"South", 3, 47.15, -122.45},
                               {"West", 4, 47.55, -122.75},
                               {"Ridge", 5, 47.75, -121.95}};

// The whole-degree bearing a DF unit at the site reports for the transmitter.
int TrueBearing(const SiteSpec& s) {
    double azi1 = 0, azi2 = 0;
    GeographicLib::Geodesic::WGS84().Inverse(s.lat, s.lon, kLat, kLon, azi1, azi2);
    const int b = static_cast<int>(std::lround(azi1));
    return (b + 360) % 360;
}

using sitestest::EventLog;

class SitesFixTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.SetSize(1013, 1000);
        map.SetMapCoordinates({-123.0, 47.0, -121.5, 48.0});
        map.CalcTransformParms();
        sites.EventLog = &log;
        sites.OnRepaint = [this](const QRegion& r) { repainted += r; };
        for (const SiteSpec& spec : kSpecs) {
            auto s = std::make_unique<TSite>(geo::TLocation::fromDegrees(spec.lat, spec.lon));
            s->SetName(spec.name);
            s->SetDFAddress(spec.address);
            // Colours apart from black, which the names' text and the fix marker use.
            s->SetColour(sites::kSiteColours[list.size() + 1].Value);
            list.push_back(&sites.AddSite(std::move(s)));
        }
        sites.SetMap(&map);
        sites.SetShowPosition(true);
        sites.SetShowEllipse(true);
    }
    void bearing(std::size_t site, int degrees) {
        const auto b = dfproto::EncodeBearing(degrees, 5).value();
        const std::uint8_t frame[] = {kSpecs[site].address, b[0], b[1]};
        bool gotIt = false;
        sites.BrgRcvd(&cmd, frame, 3, gotIt);
        ASSERT_TRUE(gotIt);
    }
    // Every site's true bearing, East's turned by `eastError` degrees.
    void allBearings(int eastError) {
        for (std::size_t i = 0; i < std::size(kSpecs); ++i)
            bearing(i, (TrueBearing(kSpecs[i]) + (i == 1 ? eastError : 0) + 360) % 360);
    }
    double pixelFixErrorKm() const {
        const geo::TLocation at = map.ScreenToMap(QPoint(sites.PosEst().X, sites.PosEst().Y));
        return Km(at.Latitude.ToDegrees(), at.Longitude.ToDegrees());
    }
    static double Km(double lat, double lon) {
        double s12 = 0;
        GeographicLib::Geodesic::WGS84().Inverse(lat, lon, kLat, kLon, s12);
        return s12 / 1000;
    }
    QImage paint() const {
        QImage img(map.Width(), map.Height(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        sites.Paint(p);
        return img;
    }

    geo::TMapTransform map;
    EventLog log;
    TSites sites;
    pollcom::TSerialCommand cmd{"Poll"};
    std::vector<TSite*> list;
    QRegion repainted;
};

// Fraction of the pixels along a site's bearing line (past its marker) in the site's colour.
double LineCover(const QImage& img, const TSite& s) {
    const QColor colour = sites::ToQColor(s.Colour());
    int on = 0, all = 0;
    for (double t = 0.05; t < 0.95; t += 0.002) {
        const int x = static_cast<int>(s.ScreenX() + t * (s.LineEndX() - s.ScreenX()));
        const int y = static_cast<int>(s.ScreenY() + t * (s.LineEndY() - s.ScreenY()));
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
            continue;
        ++all;
        on += img.pixelColor(x, y) == colour ? 1 : 0;
    }
    return all ? double(on) / all : 0;
}

TEST_F(SitesFixTest, ReflectedBearingIsLeftOutOfEitherFixDrawnDashedAndLoggedOnce) {
    // Without rejection the turned bearing pulls both fixes away.
    allBearings(25);
    ASSERT_TRUE(sites.PosEst().Valid);
    const double pulled = pixelFixErrorKm();
    EXPECT_GT(pulled, 2.0);
    ASSERT_TRUE(sites.GeoFix().Valid);
    EXPECT_GT(Km(sites.GeoFix().Latitude, sites.GeoFix().Longitude), 2.0);
    EXPECT_FALSE(list[1]->Rejected());
    EXPECT_TRUE(log.lines.empty());

    // With it, East is left out of the pixel estimate as well as of the fix on the ellipsoid.
    sites.SetRejectBadBearings(true);
    EXPECT_TRUE(list[1]->Rejected());
    for (std::size_t i : {0u, 2u, 3u, 4u})
        EXPECT_FALSE(list[i]->Rejected()) << kSpecs[i].name;
    EXPECT_LT(pixelFixErrorKm(), 1.5);
    EXPECT_LT(Km(sites.GeoFix().Latitude, sites.GeoFix().Longitude), 1.5);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("Bearing " + std::to_string((TrueBearing(kSpecs[1]) + 25) % 360) +
                                     "\xB0 of East left out of the fix (off by ",
                                 0),
              0u)
        << log.lines[0];
    // Its line repainted dashed, the others' solid.
    EXPECT_TRUE(repainted.intersects(list[1]->LineArea()));
    const QImage img = paint();
    EXPECT_LT(LineCover(img, *list[1]), 0.8);
    EXPECT_GT(LineCover(img, *list[0]), 0.9);

    // The same bearings again: the set left out is unchanged and nothing more is logged.
    allBearings(25);
    EXPECT_TRUE(list[1]->Rejected());
    EXPECT_EQ(log.lines.size(), 1u);
    // East comes right: back in the fix, solid again, nothing logged.
    bearing(1, TrueBearing(kSpecs[1]));
    EXPECT_FALSE(list[1]->Rejected());
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_GT(LineCover(paint(), *list[1]), 0.9);

    // Off mode clears the marks with the bearings.
    allBearings(25);
    EXPECT_TRUE(list[1]->Rejected());
    sites.Halt();
    EXPECT_FALSE(list[1]->Rejected());
    EXPECT_FALSE(sites.GeoFix().Valid);
}

TEST_F(SitesFixTest, GeodesicFixIsTheOneDrawn) {
    sites.SetGeodesic(true);
    allBearings(0);
    ASSERT_TRUE(sites.GeoFix().Valid);
    EXPECT_LT(Km(sites.GeoFix().Latitude, sites.GeoFix().Longitude), 1.5);
    // The pixel estimate stays reset while the fix on the ellipsoid is drawn.
    EXPECT_FALSE(sites.PosEst().Valid);
    int x = 0, y = 0;
    map.MapToScreen(geo::TLocation::fromDegrees(sites.GeoFix().Latitude, sites.GeoFix().Longitude),
                    x, y);
    EXPECT_TRUE(repainted.contains(QPoint(x, y)));
    const QImage img = paint();
    EXPECT_EQ(img.pixelColor(x, y), QColor(Qt::black));

    // Switched back, the next estimate is the pixel one again.
    sites.SetGeodesic(false);
    EXPECT_TRUE(sites.PosEst().Valid);
    EXPECT_LT(pixelFixErrorKm(), 1.5);
}

// New bearings from a network of many sites: at most one fix per interval, however many
// bearings come, and the last fix takes in every bearing that came meanwhile.
TEST_F(SitesFixTest, NewBearingsAreFixedAtMostOncePerIntervalAndNoneIsLeftOut) {
    sites.SetGeodesic(true);
    int estimates = 0;
    sites.OnEstimate = [&] { ++estimates; };
    QElapsedTimer clock;
    clock.start();
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < std::size(kSpecs); ++i) {
            const int error = round == kRounds - 1 ? 0 : 20; // only the last round is true
            sites.SetBearing(*list[i], (TrueBearing(kSpecs[i]) + error) % 360, 5);
            sites.EstimateSoon();
        }
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(estimates, elapsed / sites::kEstimateIntervalMs + 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sites.EstimatePending(); }, 5000));
    ASSERT_TRUE(sites.GeoFix().Valid);
    EXPECT_LT(Km(sites.GeoFix().Latitude, sites.GeoFix().Longitude), 1.5);
}

// Without a screen the status line tells the fix although the map is set to draw neither the
// position nor the ellipse (both are off by default), whichever estimator the map uses.
TEST_F(SitesFixTest, HeadlessStatusLineTellsTheFixWhateverIsDrawn) {
    sites.SetShowPosition(false);
    sites.SetShowEllipse(false);
    for (const bool geodesic : {false, true}) {
        SCOPED_TRACE(geodesic ? "geodesic" : "map pixels");
        sites.SetGeodesic(geodesic);
        allBearings(0);
        const std::string line = sites::HeadlessStatusLine(sites);
        EXPECT_NE(line.find("North " + std::to_string(TrueBearing(kSpecs[0])) + " deg S"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(" fix 47.49"), std::string::npos) << line;
        EXPECT_NE(line.find("95% ellipse"), std::string::npos) << line;
        sites.Halt();
        EXPECT_NE(sites::HeadlessStatusLine(sites).find("no fix"), std::string::npos);
    }
}

TEST_F(SitesFixTest, NamesBesideMarkersAndAtLineEnds) {
    bearing(0, 180);
    TSite& north = *list[0];
    EXPECT_TRUE(north.MarkerNameBox().isValid());
    const QRect markerBox = north.MarkerNameBox();
    const QRect endBox = north.LineNameBox();
    ASSERT_FALSE(endBox.isEmpty());
    // Inside the picture at the line's end (the line runs south to the bottom edge).
    EXPECT_TRUE(QRect(0, 0, map.Width(), map.Height()).contains(endBox));
    EXPECT_FALSE(north.MarkerArea().contains(markerBox)); // names off: not repainted with it

    repainted = QRegion();
    sites.SetShowNames(true);
    EXPECT_TRUE(repainted.contains(markerBox));
    EXPECT_TRUE(repainted.contains(endBox));
    EXPECT_TRUE(north.MarkerArea().contains(markerBox));
    EXPECT_TRUE(north.LineArea().contains(endBox));

    auto blackIn = [](const QImage& img, const QRect& box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += img.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
        return n;
    };
    const QImage img = paint();
    EXPECT_GT(blackIn(img, markerBox), 10);
    EXPECT_GT(blackIn(img, endBox), 10);
    // A site without a bearing has its name at the marker only.
    EXPECT_TRUE(list[1]->LineNameBox().isEmpty());
    EXPECT_GT(blackIn(img, list[1]->MarkerNameBox()), 10);

    repainted = QRegion();
    sites.SetShowNames(false);
    EXPECT_TRUE(repainted.contains(endBox));
    EXPECT_EQ(blackIn(paint(), endBox), 0);
}

} // namespace
