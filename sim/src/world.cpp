#include "sim/world.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace sim {

namespace {
constexpr double kEarthRadiusKm = 6371.0088;
double rad(double d) {
    return d * std::numbers::pi / 180.0;
}
double deg(double r) {
    return r * 180.0 / std::numbers::pi;
}
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

double initialBearingDeg(GeoPoint from, GeoPoint to) {
    const double p1 = rad(from.lat), p2 = rad(to.lat), dl = rad(to.lon - from.lon);
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    double b = deg(std::atan2(y, x));
    b = std::fmod(b + 360.0, 360.0);
    return b >= 360.0 ? 0.0 : b;
}

double distanceKm(GeoPoint a, GeoPoint b) {
    const double p1 = rad(a.lat), p2 = rad(b.lat);
    const double dp = p2 - p1, dl = rad(b.lon - a.lon);
    const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

double Rng::uniform() {
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

double Rng::gaussian(double stddev) {
    if (stddev <= 0)
        return 0;
    if (spare_) {
        const double v = *spare_;
        spare_.reset();
        return v * stddev;
    }
    // Marsaglia's polar method.
    double u, v, s;
    do {
        u = 2 * uniform() - 1;
        v = 2 * uniform() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double m = std::sqrt(-2 * std::log(s) / s);
    spare_ = v * m;
    return u * m * stddev;
}

int Rng::below(int n) {
    return n <= 1 ? 0 : static_cast<int>(uniform() * n);
}

GeoPoint transmitterPosition(const TransmitterSpec& tx, double t) {
    if (tx.track.size() < 2 || tx.speedKmh <= 0)
        return tx.track.empty() ? tx.position : tx.track.front();
    // Total loop length, then walk the legs.
    double loop = 0;
    const size_t n = tx.track.size();
    for (size_t i = 0; i < n; ++i)
        loop += distanceKm(tx.track[i], tx.track[(i + 1) % n]);
    if (loop <= 0)
        return tx.track.front();
    double s = std::fmod(tx.speedKmh * std::max(0.0, t) / 3600.0, loop);
    for (size_t i = 0; i < n; ++i) {
        const GeoPoint a = tx.track[i], b = tx.track[(i + 1) % n];
        const double leg = distanceKm(a, b);
        if (s <= leg && leg > 0) {
            const double f = s / leg;
            return {a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f};
        }
        s -= leg;
    }
    return tx.track.front();
}

bool transmitterKeyed(const TransmitterSpec& tx, double t) {
    if (tx.dutyPeriodS <= 0)
        return tx.dutyOn > 0;
    double phase = std::fmod(t + tx.dutyPhaseS, tx.dutyPeriodS);
    if (phase < 0)
        phase += tx.dutyPeriodS;
    return phase < tx.dutyOn * tx.dutyPeriodS;
}

double strengthAt(const TransmitterSpec& tx, double km) {
    const double d = std::max(km, 0.01);
    return 9.0 - 20.0 * std::log10(d / std::max(tx.s9DistanceKm, 0.01)) / 6.0;
}

WorldClock::WorldClock() : startNs_(steadyNs()) {}

double WorldClock::realMs() const {
    return static_cast<double>(steadyNs() - startNs_) / 1e6;
}

double WorldClock::seconds() const {
    if (frozen_.load())
        return frozenAt_.load();
    return realMs() / 1000.0;
}

void WorldClock::freeze(double s) {
    frozenAt_.store(s);
    frozen_.store(true);
}

void WorldClock::unfreeze() {
    frozen_.store(false);
}

std::optional<Reception> World::receive(GeoPoint at, std::optional<double> tunedMHz) const {
    const double t = clock_.seconds();
    std::optional<Reception> best;
    for (const auto& tx : transmitters_) {
        if (!transmitterKeyed(tx, t))
            continue;
        if (tunedMHz &&
            std::fabs(*tunedMHz - tx.frequencyMHz) * 1000.0 > tx.bandwidthKHz / 2 + 1e-9)
            continue;
        const GeoPoint p = transmitterPosition(tx, t);
        Reception r;
        r.transmitter = &tx;
        r.distanceKm = distanceKm(at, p);
        r.trueBearingDeg = initialBearingDeg(at, p);
        r.strengthS = strengthAt(tx, r.distanceKm);
        if (!best || r.strengthS > best->strengthS)
            best = r;
    }
    return best;
}

} // namespace sim
