#include "sim/world.h"

#include <gtest/gtest.h>

namespace {

TEST(WorldTest, greatCircleBearingAndDistanceMatchKnownValues) {
    struct Case {
        sim::GeoPoint from, to;
        double bearing, km;
    } cases[] = {
        {{0, 0}, {1, 0}, 0.0, 111.195},
        {{0, 0}, {0, 1}, 90.0, 111.195},
        {{0, 0}, {-1, 0}, 180.0, 111.195},
        {{0, 0}, {0, -1}, 270.0, 111.195},
        // From "North" (47.80 N 122.30 W) due south to 47.50 N: 180 degrees, 33.4 km.
        {{47.80, -122.30}, {47.50, -122.30}, 180.0, 33.358},
        // The initial bearing of a great circle east at 47.5 N turns north of 90.
        {{47.5, -122.75}, {47.5, -121.85}, 89.668, 67.58},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(sim::initialBearingDeg(c.from, c.to), c.bearing, 0.01);
        EXPECT_NEAR(sim::distanceKm(c.from, c.to), c.km, 0.05);
    }
}

TEST(WorldTest, movingTransmitterFollowsItsTrackAndKeysOnItsDutyCycle) {
    sim::TransmitterSpec tx;
    tx.track = {{0, 0}, {0, 1}};
    tx.speedKmh = 111.195; // one degree of longitude per hour
    EXPECT_NEAR(sim::transmitterPosition(tx, 1800).lon, 0.5, 1e-3);
    EXPECT_NEAR(sim::transmitterPosition(tx, 3600 + 1800).lon, 0.5, 1e-3); // on the way back
    EXPECT_NEAR(sim::transmitterPosition(tx, 7200).lon, 0.0, 1e-3);

    tx.dutyPeriodS = 10;
    tx.dutyOn = 0.7;
    EXPECT_TRUE(sim::transmitterKeyed(tx, 0));
    EXPECT_TRUE(sim::transmitterKeyed(tx, 6.9));
    EXPECT_FALSE(sim::transmitterKeyed(tx, 7.1));
    EXPECT_TRUE(sim::transmitterKeyed(tx, 10.1));
}

TEST(WorldTest, strongestKeyedTransmitterWithinBandwidthIsHeard) {
    sim::WorldClock clock;
    clock.freeze(0);
    sim::TransmitterSpec near, far, silent;
    near.position = {0, 0.1};
    near.frequencyMHz = 145.5;
    far.position = {0.5, 0};
    far.frequencyMHz = 145.5;
    silent.position = {0, 0.01};
    silent.frequencyMHz = 145.5;
    silent.dutyOn = 0;
    sim::World world({far, near, silent}, clock);
    auto r = world.receive({0, 0}, 145.5);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->trueBearingDeg, 90, 0.01);
    // 8 kHz off is still inside a 16 kHz channel; 9 kHz is not.
    EXPECT_TRUE(world.receive({0, 0}, 145.508));
    EXPECT_FALSE(world.receive({0, 0}, 145.509));
    // Twice the distance is 6 dB, one S unit, weaker.
    sim::TransmitterSpec a;
    EXPECT_NEAR(sim::strengthAt(a, a.s9DistanceKm), 9.0, 1e-9);
    EXPECT_NEAR(sim::strengthAt(a, 2 * a.s9DistanceKm), 9.0 - 20 * std::log10(2.0) / 6, 1e-9);
}

TEST(WorldTest, sameSeedGivesSameNoise) {
    sim::Rng a(42), b(42), c(43);
    double sa = 0, sc = 0;
    for (int i = 0; i < 100; ++i) {
        const double x = a.gaussian(2.0);
        EXPECT_EQ(x, b.gaussian(2.0));
        sa += x;
        sc += c.gaussian(2.0);
    }
    EXPECT_NE(sa, sc);
}

} // namespace
