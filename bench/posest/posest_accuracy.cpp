// Accuracy and cost of the position estimate (TPosEst), measured against the Cramer-Rao bound
// of bearing-only localisation.
//
//   posest_accuracy [trials] [seed]
//
// Geometry: the demo scenario's sites (North, East, South, West of sim/scenarios/demo.json) and
// its transmitter at 47.50 N 122.30 W, inside the network, plus the points of its track.
// Bearings: the true bearing plus Gaussian noise of sigma = 2 degrees, reported in whole
// degrees as a DF unit does. Each trial is a fresh estimate (one row: warm start) through
// TPosEst::Estimate on the map given (the sites mapped with the map's transform).
//
// Ground: a local flat earth about the map's middle (east = dlon cos(lat_mid) R, north =
// dlat R, R = 111.195 km a degree), the model the console's own bearing lines use; the square
// map's pixels are square in it. One row uses great-circle bearings instead, to show what the
// flat earth leaves out over this network's size.
//
// Cramer-Rao bound: J = sum u u^T / (sigma^2 r^2) over the sites (u the unit normal of the true
// bearing, r the range), bound = sqrt(trace J^-1), in km. The ratio RMS / bound is the figure;
// whole-degree reporting adds 1/12 deg^2 to the bearing variance, so an efficient estimator
// gives sqrt(1 + 1/48) = 1.010 on top of its own loss.
//
// Coverage: how often the true position lies inside the reported 95% ellipse (in pixels, with
// the truth at its exact, unrounded pixel position).
//
// Cost: microseconds per estimate for 4 and 20 bearings, fresh (seed and refinement) and warm
// (the previous estimate as start, as the console runs after each bearing), with and without
// mapping the locations to pixels.
#include "posest/posest.h"

#include "benchutil.h"
#include "platform/commandline.h"

#include <climits>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kKmPerDeg = 111.195;
constexpr double kSigmaDeg = 2.0;

struct LatLon {
    double lat, lon;
};

// The demo scenario.
const LatLon kNorth{47.80, -122.30}, kEast{47.45, -121.85}, kSouth{47.15, -122.45},
    kWest{47.55, -122.75};
const LatLon kTx{47.50, -122.30};
const std::vector<LatLon> kTrack = {
    {47.52, -122.33}, {47.53, -122.27}, {47.50, -122.24}, {47.47, -122.27}, {47.48, -122.34}};

struct Map {
    std::string name;
    geo::TMapTransform t;
    double midLat() const { return (t.GetY1() + t.GetY2()) / 2; }
    double midLon() const { return (t.GetX1() + t.GetX2()) / 2; }
};

Map MakeMap(std::string name, int w, int h, double x1, double y1, double x2, double y2) {
    Map m{std::move(name), {}};
    m.t.SetSize(w, h);
    m.t.SetMapCoordinates({x1, y1, x2, y2});
    m.t.CalcTransformParms();
    return m;
}

// Flat earth about the map's middle, km.
struct Plane {
    double lat0, lon0, c;
    explicit Plane(const Map& m) : lat0(m.midLat()), lon0(m.midLon()), c(std::cos(lat0 * kDeg)) {}
    void toKm(LatLon p, double& e, double& n) const {
        e = (p.lon - lon0) * c * kKmPerDeg;
        n = (p.lat - lat0) * kKmPerDeg;
    }
    LatLon fromKm(double e, double n) const {
        return {lat0 + n / kKmPerDeg, lon0 + e / (c * kKmPerDeg)};
    }
};

double FlatBearing(const Plane& p, LatLon from, LatLon to) {
    double e1, n1, e2, n2;
    p.toKm(from, e1, n1);
    p.toKm(to, e2, n2);
    double b = std::atan2(e2 - e1, n2 - n1) / kDeg;
    return b < 0 ? b + 360 : b;
}

double GreatCircleBearing(LatLon from, LatLon to) {
    const double f1 = from.lat * kDeg, f2 = to.lat * kDeg, dl = (to.lon - from.lon) * kDeg;
    double b =
        std::atan2(std::sin(dl) * std::cos(f2),
                   std::cos(f1) * std::sin(f2) - std::sin(f1) * std::cos(f2) * std::cos(dl)) /
        kDeg;
    return b < 0 ? b + 360 : b;
}

// sqrt(trace(J^-1)) in km.
double CramerRao(const Plane& p, const std::vector<LatLon>& sites, LatLon tx, double sigmaDeg) {
    double j11 = 0, j12 = 0, j22 = 0;
    const double s2 = std::pow(sigmaDeg * kDeg, 2);
    double et, nt;
    p.toKm(tx, et, nt);
    for (const auto& s : sites) {
        double e, n;
        p.toKm(s, e, n);
        const double de = et - e, dn = nt - n;
        const double r2 = de * de + dn * dn;
        // Unit normal of the bearing direction (de, dn) / r.
        const double ue = -dn / std::sqrt(r2), un = de / std::sqrt(r2);
        j11 += ue * ue / (s2 * r2);
        j12 += ue * un / (s2 * r2);
        j22 += un * un / (s2 * r2);
    }
    const double det = j11 * j22 - j12 * j12;
    return std::sqrt((j11 + j22) / det);
}

struct Options {
    int reflected = -1; // index of the site whose bearing is reflected
    double reflectDeg = 25;
    bool greatCircle = false;
    bool warm = false; // each estimate starts from the previous one, as in the console
};

struct Result {
    int trials = 0, failures = 0, covered = 0;
    double sumSq = 0, sumE = 0, sumN = 0, crb = 0, sumMajor = 0, sumMinor = 0, passes = 0;
    double rms() const { return std::sqrt(sumSq / (trials - failures)); }
};

Result Run(const Map& map, const std::vector<LatLon>& sites, LatLon tx, int trials,
           std::mt19937_64& rng, const Options& o) {
    const Plane plane(map);
    std::normal_distribution<double> noise(0, kSigmaDeg);
    std::vector<double> truth;
    for (const auto& s : sites)
        truth.push_back(o.greatCircle ? GreatCircleBearing(s, tx) : FlatBearing(plane, s, tx));
    std::vector<posest::TPosEntry> entries;
    for (const auto& s : sites)
        entries.push_back({geo::TLocation::fromDegrees(s.lat, s.lon), 0, true});
    // The truth at its exact pixel.
    const double txX = map.t.XScaleFactor() * tx.lon + map.t.XIntercept();
    const double txY = map.t.YScaleFactor() * tx.lat + map.t.YIntercept();
    double et, nt;
    plane.toKm(tx, et, nt);

    Result r;
    r.trials = trials;
    r.crb = CramerRao(plane, sites, tx, kSigmaDeg);
    posest::TPosEst est;
    for (int t = 0; t < trials; ++t) {
        for (std::size_t i = 0; i < sites.size(); ++i) {
            double b = truth[i] + noise(rng);
            if (static_cast<int>(i) == o.reflected)
                b += o.reflectDeg;
            int whole = static_cast<int>(std::lround(b)) % 360;
            if (whole < 0)
                whole += 360;
            entries[i].Bearing = whole;
        }
        if (!o.warm)
            est.Reset();
        if (!est.Estimate(entries, map.t)) {
            ++r.failures;
            continue;
        }
        r.passes += est.Iterations();
        const geo::TLocation at = map.t.ScreenToMap(QPoint(est.X, est.Y));
        double e, n;
        plane.toKm({at.Latitude.ToDegrees(), at.Longitude.ToDegrees()}, e, n);
        r.sumSq += (e - et) * (e - et) + (n - nt) * (n - nt);
        r.sumE += e - et;
        r.sumN += n - nt;
        r.sumMajor += est.SemiMajor;
        r.sumMinor += est.SemiMinor;
        const double dx = txX - est.X, dy = txY - est.Y;
        const double ca = std::cos(est.Angle), sa = std::sin(est.Angle);
        const double u = dx * ca - dy * sa, w = dx * sa + dy * ca;
        if (est.SemiMajor > 0 && est.SemiMinor > 0 &&
            std::pow(u / est.SemiMajor, 2) + std::pow(w / est.SemiMinor, 2) <= 1)
            ++r.covered;
    }
    return r;
}

void Print(const char* label, const Map& map, const Result& r) {
    const int ok = r.trials - r.failures;
    const double kmPerPx = kKmPerDeg * (map.t.GetY2() - map.t.GetY1()) / map.t.Height();
    std::printf("%-44s %7.3f %7.3f %6.3f %6.2f%% %5d %7.3f %7.3f %6.1f %6.1f %5.2f\n", label,
                r.rms(), r.crb, r.rms() / r.crb, 100.0 * r.covered / ok, r.failures, r.sumE / ok,
                r.sumN / ok, r.sumMajor / ok * kmPerPx, r.sumMinor / ok * kmPerPx, r.passes / ok);
}

void Header() {
    std::printf("%-44s %7s %7s %6s %7s %5s %7s %7s %6s %6s %5s\n", "case", "rms km", "crb km",
                "ratio", "cover", "fail", "bias E", "bias N", "a km", "b km", "pass");
}

// ---- cost ----

double MicrosPerEstimate(const Map& map, int n, bool warm, bool mapped, std::mt19937_64& rng) {
    // n sites on a ring of 30 km around the transmitter.
    const Plane plane(map);
    double et, nt;
    plane.toKm(kTx, et, nt);
    std::vector<LatLon> sites;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n + 0.3;
        sites.push_back(plane.fromKm(et + 30 * std::sin(a), nt + 30 * std::cos(a)));
    }
    std::normal_distribution<double> noise(0, kSigmaDeg);
    constexpr int kSets = 64;
    std::vector<std::vector<posest::TPosEntry>> located(kSets);
    std::vector<std::vector<posest::TPixelBearing>> pixels(kSets);
    for (int k = 0; k < kSets; ++k) {
        for (const auto& s : sites) {
            int b = static_cast<int>(std::lround(FlatBearing(plane, s, kTx) + noise(rng))) % 360;
            b = b < 0 ? b + 360 : b;
            located[k].push_back({geo::TLocation::fromDegrees(s.lat, s.lon), b, true});
            posest::TPixelBearing p;
            map.t.MapToScreen(located[k].back().Location, p.sx, p.sy);
            p.Bearing = b;
            p.TakesPart = true;
            pixels[k].push_back(p);
        }
    }
    posest::TPosEst est;
    const int reps = 200000 / n + 2000;
    int valid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        if (!warm)
            est.Reset();
        const int k = i % kSets;
        valid += mapped ? est.Estimate(located[k], map.t) : est.EstimatePixels(pixels[k]);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (valid < reps * 9 / 10)
        std::fprintf(stderr, "warning: only %d of %d estimates valid\n", valid, reps);
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "posest_accuracy",
        "Accuracy and cost of the pixel position estimate against the Cramer-Rao bound.");
    cmd.addPositional("trials", "Trials a case (default 20000, at least 100).",
                      platform::Arity::Optional);
    cmd.addPositional("seed", "Seed of the noise (default 2024).", platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    QCoreApplication app(argc, argv);
    const auto trialsGiven = benchutil::positionalInt(cmd, "trials", 20000, 100, 100000000);
    const auto seedGiven = benchutil::positionalInt(cmd, "seed", 2024, 0, LLONG_MAX);

    if (!trialsGiven || !seedGiven)
        return 2;
    const int trials = static_cast<int>(*trialsGiven);
    const unsigned long long seed = static_cast<unsigned long long>(*seedGiven);
    std::mt19937_64 rng(seed);

    // The demo map: 47..48 N, 123..121.5 W, pixels square on the ground at 47.5 N
    // (2027 / 2000 = 1.5 cos 47.5 deg within 0.02%), 55.6 m a pixel.
    const Map square = MakeMap("square", 2027, 2000, -123.0, 47.0, -121.5, 48.0);
    // The stretched map: 1000 x 800 pixels over 1 x 1 degree at 34.5 N: a pixel is 91.7 m
    // across and 139 m down. The demo network is moved there unchanged on the ground.
    const Map stretched = MakeMap("stretched", 1000, 800, -118.0, 34.0, -117.0, 35.0);
    auto moved = [&](const std::vector<LatLon>& pts) {
        const Plane from(square), to(stretched);
        std::vector<LatLon> out;
        for (const auto& p : pts) {
            double e, n, et, nt;
            from.toKm(p, e, n);
            from.toKm(kTx, et, nt);
            double ce, cn;
            to.toKm({34.5, -117.5}, ce, cn);
            out.push_back(to.fromKm(ce + e - et, cn + n - nt));
        }
        return out;
    };

    const std::vector<LatLon> three = {kNorth, kEast, kSouth};
    const std::vector<LatLon> four = {kNorth, kEast, kSouth, kWest};

    std::printf("TPosEst accuracy: %d trials a case, sigma %.1f deg, whole-degree bearings, "
                "seed %llu\n\n",
                trials, kSigmaDeg, seed);
    Header();
    Print("square map, 3 sites (N, E, S)", square, Run(square, three, kTx, trials, rng, {}));
    Print("square map, 4 sites", square, Run(square, four, kTx, trials, rng, {}));
    for (std::size_t i = 0; i < kTrack.size(); ++i) {
        char label[64];
        std::snprintf(label, sizeof label, "square map, 4 sites, track point %zu", i + 1);
        Print(label, square, Run(square, four, kTrack[i], trials, rng, {}));
    }
    Options warm;
    warm.warm = true;
    Print("square map, 4 sites, warm start", square, Run(square, four, kTx, trials, rng, warm));
    Options gc;
    gc.greatCircle = true;
    Print("square map, 4 sites, great-circle bearings", square,
          Run(square, four, kTx, trials, rng, gc));
    Print("stretched map, 3 sites", stretched,
          Run(stretched, moved(three), moved({kTx})[0], trials, rng, {}));
    Print("stretched map, 4 sites", stretched,
          Run(stretched, moved(four), moved({kTx})[0], trials, rng, {}));
    for (int k = 0; k < 4; ++k) {
        Options o;
        o.reflected = k;
        const char* names[] = {"North", "East", "South", "West"};
        char label[64];
        std::snprintf(label, sizeof label, "square map, 4 sites, %s +25 deg", names[k]);
        Print(label, square, Run(square, four, kTx, trials, rng, o));
    }
    std::printf("\n(rms/crb in km on the ground; cover: truth inside the 95%% ellipse of the "
                "valid estimates; fail: no valid estimate; a, b: mean semi-axes; pass: mean "
                "refinement passes)\n\n");

    std::printf("TPosEst cost, microseconds per estimate\n");
    std::printf("%-10s %12s %12s %12s %12s\n", "bearings", "fresh px", "warm px", "fresh map",
                "warm map");
    for (int n : {4, 20}) {
        std::printf("%-10d %12.3f %12.3f %12.3f %12.3f\n", n,
                    MicrosPerEstimate(square, n, false, false, rng),
                    MicrosPerEstimate(square, n, true, false, rng),
                    MicrosPerEstimate(square, n, false, true, rng),
                    MicrosPerEstimate(square, n, true, true, rng));
    }
    std::printf("(px: bearings already in pixels; map: the sites' locations mapped to pixels "
                "first, as TSites::EstimatePosition does)\n");
    return 0;
}
