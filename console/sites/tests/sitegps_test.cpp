// Sites that move: the track of positions with their times, gpsd's address and reports, and
// the fix that places each bearing where its site was when the bearing came.
#include "sites/sitegps.h"
#include "sites/sites.h"

#include "platform/tickcount.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using sites::TPositionTrack;

struct TrackCase {
    const char* what;
    std::uint32_t tick;
    bool found;
    double lat, lon;
};

TEST(PositionTrackTest, PositionAtATimeIsInterpolatedOrTheNearestWithinReach) {
    // Ticks near the counter's wrap: the arithmetic must hold across it.
    constexpr std::uint32_t t0 = 0xFFFFF000u;
    TPositionTrack track;
    track.Add(t0, 47.0, 179.9);
    track.Add(t0 + 1000, 47.1, -179.9);  // across the date line
    track.Add(t0 + 2000, 47.2, -179.9);  // the counter wraps in between
    track.Add(t0 + 30000, 48.0, -179.0); // after a gap too long to interpolate over
    const TrackCase cases[] = {
        {"on a position", t0 + 1000, true, 47.1, -179.9},
        {"half way, across the date line", t0 + 500, true, 47.05, 180.0},
        {"a quarter of the way, across the wrap", t0 + 1250, true, 47.125, -179.9},
        {"before the first, within reach", t0 - 2500, true, 47.0, 179.9},
        {"before the first, out of reach", t0 - 3500, false, 0, 0},
        {"in a long gap, near its start", t0 + 4500, true, 47.2, -179.9},
        {"in a long gap, far from both ends", t0 + 15000, false, 0, 0},
        {"in a long gap, near its end", t0 + 28000, true, 48.0, -179.0},
        {"after the last, out of reach", t0 + 34000, false, 0, 0},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = track.At(c.tick);
        ASSERT_EQ(at.has_value(), c.found);
        if (!at)
            continue;
        EXPECT_NEAR(at->Latitude.ToDegrees(), c.lat, 1e-6);
        // 180 and -180 are the same meridian.
        EXPECT_NEAR(std::remainder(at->Longitude.ToDegrees() - c.lon, 360.0), 0, 1e-6);
    }
    // A clock that stepped back starts the track again.
    track.Add(t0 - 100000, 10.0, 10.0);
    EXPECT_EQ(track.Fixes().size(), 1u);
}

TEST(GpsdProtocolTest, AddressesAndReports) {
    struct AddressCase {
        const char* text;
        const char* host; // null: refused
        int port;
    };
    const AddressCase addresses[] = {
        {"localhost:2947", "localhost", 2947},
        {"10.0.0.7:1", "10.0.0.7", 1},
        {"[::1]:2947", "::1", 2947},
        {"::1:2947", nullptr, 0},
        {"localhost", nullptr, 0},
        {":2947", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:29x7", nullptr, 0},
    };
    for (const AddressCase& c : addresses) {
        SCOPED_TRACE(c.text);
        const auto a = sites::ParseGpsdAddress(c.text);
        ASSERT_EQ(a.has_value(), c.host != nullptr);
        if (a) {
            EXPECT_EQ(a->host, c.host);
            EXPECT_EQ(a->port, c.port);
        }
    }

    struct ReportCase {
        const char* line;
        bool report;
        bool fix;
    };
    const ReportCase reports[] = {
        {R"({"class":"TPV","mode":3,"lat":47.5,"lon":-122.3,"time":"2027-01-02T12:00:01.000Z"})",
         true, true},
        {R"({"class":"TPV","mode":2,"lat":47.5,"lon":-122.3})", true, true},
        {R"({"class":"TPV","mode":1,"lat":47.5,"lon":-122.3})", true, false},
        {R"({"class":"TPV","mode":0})", true, false},
        {R"({"class":"TPV","mode":3,"lat":147.5,"lon":-122.3})", true, false},
        {R"({"class":"TPV","mode":3,"lat":"47.5","lon":-122.3})", true, false},
        {R"({"class":"SKY","satellites":[]})", false, false},
        {R"({"class":"TPV","mode":3,"lat":47.5,"lon")", false, false},
        {"", false, false},
    };
    for (const ReportCase& c : reports) {
        SCOPED_TRACE(c.line);
        const auto r = sites::ParseGpsdLine(c.line);
        ASSERT_EQ(r.has_value(), c.report);
        if (r)
            EXPECT_EQ(r->HasFix(), c.fix);
    }
}

// Two sites: North fixed, East in a vehicle. The transmitter lies where North's bearing
// crosses the one East measured from where it then was.
class MovingSiteFixTest : public ::testing::Test {
protected:
    static constexpr double kTxLat = 47.50, kTxLon = -122.30;
    static int TrueBearing(double lat, double lon) {
        double azi1 = 0, azi2 = 0;
        GeographicLib::Geodesic::WGS84().Inverse(lat, lon, kTxLat, kTxLon, azi1, azi2);
        return (static_cast<int>(std::lround(azi1)) + 360) % 360;
    }
    static double KmFromTransmitter(const posest::TGeoFix& fix) {
        double s12 = 0;
        GeographicLib::Geodesic::WGS84().Inverse(fix.Latitude, fix.Longitude, kTxLat, kTxLon, s12);
        return s12 / 1000;
    }
    void SetUp() override {
        auto n = std::make_unique<sites::TSite>(geo::TLocation::fromDegrees(47.80, -122.30));
        n->SetName("North");
        north = &sites.AddSite(std::move(n));
        auto e = std::make_unique<sites::TSite>(geo::TLocation::fromDegrees(47.45, -121.85));
        e->SetName("East");
        east = &sites.AddSite(std::move(e));
    }
    sites::TSites sites;
    sites::TSite* north = nullptr;
    sites::TSite* east = nullptr;
};

TEST_F(MovingSiteFixTest, EachBearingIsPlacedWhereItsSiteWasWhenItCame) {
    // East drives from (47.45, -121.85); it measures there, then moves 20 km on.
    const std::uint32_t now = platform::tickCount();
    east->MoveTo(now - 1000, geo::TLocation::fromDegrees(47.45, -121.85));
    sites.SetBearing(*north, TrueBearing(47.80, -122.30), 5);
    sites.SetBearing(*east, TrueBearing(47.45, -121.85), 5);
    sites.EstimatePosition();
    ASSERT_TRUE(sites.GeoFix().Valid);
    EXPECT_LT(KmFromTransmitter(sites.GeoFix()), 1.0);
    ASSERT_TRUE(east->BearingOrigin());

    east->MoveTo(east->BearingTime() + 15000, geo::TLocation::fromDegrees(47.60, -121.70));
    EXPECT_NEAR(east->Location().Latitude.ToDegrees(), 47.60, 1e-9);
    sites.EstimatePosition();
    ASSERT_TRUE(sites.GeoFix().Valid);
    EXPECT_LT(KmFromTransmitter(sites.GeoFix()), 1.0);
    // The line still starts where the bearing was measured; the marker is at the new place.
    EXPECT_NEAR(east->BearingOrigin()->Latitude.ToDegrees(), 47.45, 1e-9);
}

TEST_F(MovingSiteFixTest, ASiteWaitingForItsGpsGivesNoBearingToTheFix) {
    // gpsd is set but has reported nothing: the stored position is no position to measure
    // from, so the fix has only North's bearing.
    east->SetGpsd("127.0.0.1:1");
    sites.SetBearing(*north, TrueBearing(47.80, -122.30), 5);
    sites.SetBearing(*east, TrueBearing(47.45, -121.85), 5);
    sites.EstimatePosition();
    EXPECT_FALSE(east->PositionCurrent());
    EXPECT_FALSE(sites.GeoFix().Valid);
    EXPECT_EQ(sites.GeoFix().Failure, posest::TGeoFailure::TooFew);
}

} // namespace
