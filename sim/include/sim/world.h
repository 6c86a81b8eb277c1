#pragma once
// The simulated radio world: transmitters that move and key on and off, the
// great-circle geometry between a DF site and a transmitter, and the random
// numbers that make noise repeatable from a seed.
#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

struct GeoPoint {
    double lat = 0; // degrees, north positive
    double lon = 0; // degrees, east positive
};

// Initial great-circle bearing from `from` to `to`, degrees 0 <= b < 360.
double initialBearingDeg(GeoPoint from, GeoPoint to);
// Great-circle distance in kilometres (mean earth radius).
double distanceKm(GeoPoint a, GeoPoint b);

// Repeatable random numbers: mt19937_64 (fully specified by the standard) and
// our own transforms, so a seed gives the same run with any standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed = 1) : engine_(seed) {}
    double uniform();               // [0, 1)
    double gaussian(double stddev); // mean 0
    int below(int n);               // 0..n-1
    bool chance(double p) { return p >= 1.0 || (p > 0.0 && uniform() < p); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(engine_() & 0xFF); }

private:
    std::mt19937_64 engine_;
    std::optional<double> spare_;
};

struct TransmitterSpec {
    std::string name = "TX";
    GeoPoint position;           // fixed position, or the start when `track` is empty
    std::vector<GeoPoint> track; // waypoints visited in a loop at `speedKmh`
    double speedKmh = 0;
    double frequencyMHz = 145.5;
    double bandwidthKHz = 16; // heard within +/- half of this
    double s9DistanceKm = 10; // distance at which the signal reads S9
    double dutyPeriodS = 0;   // 0: keyed all the time
    double dutyOn = 1.0;      // keyed fraction of each period
    double dutyPhaseS = 0;
};

// What a receiver at a place hears.
struct Reception {
    const TransmitterSpec* transmitter = nullptr;
    double trueBearingDeg = 0;
    double distanceKm = 0;
    double strengthS = 0; // S units, 9 at s9DistanceKm, 1 S unit per 6 dB of path loss; may
                          // exceed 9 close in and drop below 0 far away
};

// Position and keying of a transmitter at world time t (seconds).
GeoPoint transmitterPosition(const TransmitterSpec& tx, double t);
bool transmitterKeyed(const TransmitterSpec& tx, double t);
double strengthAt(const TransmitterSpec& tx, double km);

// The world clock: seconds since the simulator started, or a time frozen by a test.
class WorldClock {
public:
    WorldClock();
    double seconds() const;      // world time
    double realMs() const;       // steady milliseconds since start (pacing, timers)
    void freeze(double seconds); // world time stops at `seconds`
    void unfreeze();

private:
    std::int64_t startNs_;
    std::atomic<bool> frozen_{false};
    std::atomic<double> frozenAt_{0};
};

class World {
public:
    World(std::vector<TransmitterSpec> transmitters, WorldClock& clock)
        : transmitters_(std::move(transmitters)), clock_(clock) {}
    // The strongest keyed transmitter within its bandwidth of `tunedMHz` (any transmitter when
    // tunedMHz is empty: a unit without a receiver listens wideband).
    std::optional<Reception> receive(GeoPoint at, std::optional<double> tunedMHz) const;
    const std::vector<TransmitterSpec>& transmitters() const { return transmitters_; }
    const WorldClock& clock() const { return clock_; }

private:
    std::vector<TransmitterSpec> transmitters_;
    WorldClock& clock_;
};

} // namespace sim
