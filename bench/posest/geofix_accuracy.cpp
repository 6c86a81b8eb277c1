// The three position estimates side by side: the pixel estimate TPosEst (baseline), the
// geodesic maximum-likelihood fix (geodesic) and the same with bad-bearing rejection
// (robust), measured against the Cramer-Rao bound on the ellipsoid.
//
//   geofix_accuracy [trials] [seed]
//
// Geometry: the demo scenario's sites North, East, South, West and its transmitter at
// 47.50 N 122.30 W, on the square-pixel demo map frame (2027 x 2000 px over 47-48 N,
// 123-121.5 W) and, moved unchanged on the ground, on the stretched map (1000 x 800 px over
// 1 x 1 degree at 34.5 N). Bearings: the true geodesic azimuth from each site (what a DF unit
// measures) plus Gaussian noise of sigma = 2 degrees, reported in whole degrees; StdDev 2.0.
// "reflected": one site's bearing turned by +25 degrees (one case per site). Rows "4 on one
// side": four sites 35 km from the transmitter at azimuths 0, 45, 90, 135 degrees from it.
//
// Cramer-Rao bound: J = sum g g^T / sigma^2 with g the gradient of each site's geodesic
// azimuth with respect to the transmitter's position (1/m12 across the geodesic), bound =
// sqrt(trace J^-1) in km. For the reflected cases the bound shown is that of the three clean
// sites (the best any estimator can do once it leaves the bad one out). Whole-degree reports
// add 1/12 deg^2, so an efficient estimator shows 1.010.
//
// Coverage: how often the truth lies inside the reported 95% ellipse (the baseline's in
// pixels with the truth at its exact pixel; the geodesic ones in metres at the fix).
// Rejections: how often the reflected bearing was left out (reflected cases), or how often any
// bearing was (clean cases, false rejections).
#include "posest/geofix.h"
#include "posest/posest.h"

#include <GeographicLib/Geodesic.hpp>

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
constexpr double kSigmaDeg = 2.0;
constexpr double kChi2_95 = 5.991464547107979;

const GeographicLib::Geodesic& G() {
    return GeographicLib::Geodesic::WGS84();
}

struct LatLon {
    double lat, lon;
};

const LatLon kNorth{47.80, -122.30}, kEast{47.45, -121.85}, kSouth{47.15, -122.45},
    kWest{47.55, -122.75};
const LatLon kTx{47.50, -122.30};
// A fifth site (not in the demo scenario), north-east, for the rows with more redundancy.
const LatLon kNorthEast{47.75, -121.95};
// A network on one side of the transmitter, as along a coast or a ridge: four sites 35 km
// from it at azimuths 0, 45, 90 and 135 degrees (seen from the transmitter), so that no two
// look along one line through it.
const double kOneSideAzimuths[] = {0, 45, 90, 135};

geo::TMapTransform MakeMap(int w, int h, double x1, double y1, double x2, double y2) {
    geo::TMapTransform t;
    t.SetSize(w, h);
    t.SetMapCoordinates({x1, y1, x2, y2});
    t.CalcTransformParms();
    return t;
}

double Azimuth(LatLon from, LatLon to) {
    double a1, a2;
    G().Inverse(from.lat, from.lon, to.lat, to.lon, a1, a2);
    return a1;
}

// The point at the same distance and azimuth from `to` as `p` is from `from`.
LatLon Moved(LatLon p, LatLon from, LatLon to) {
    double s, a1, a2;
    G().Inverse(from.lat, from.lon, p.lat, p.lon, s, a1, a2);
    LatLon q;
    G().Direct(to.lat, to.lon, a1, s, q.lat, q.lon);
    return q;
}

double CramerRaoKm(const std::vector<LatLon>& sites, LatLon tx) {
    double jee = 0, jen = 0, jnn = 0;
    const double s2 = std::pow(kSigmaDeg * kDeg, 2);
    for (const LatLon& s : sites) {
        double s12, a1, a2, m12;
        G().Inverse(s.lat, s.lon, tx.lat, tx.lon, s12, a1, a2, m12);
        const double gE = std::cos(a2 * kDeg) / m12, gN = -std::sin(a2 * kDeg) / m12;
        jee += gE * gE / s2;
        jen += gE * gN / s2;
        jnn += gN * gN / s2;
    }
    return std::sqrt((jee + jnn) / (jee * jnn - jen * jen)) / 1000;
}

enum class Kind { Baseline, Geodesic, Robust };
const char* Name(Kind k) {
    return k == Kind::Baseline ? "baseline" : k == Kind::Geodesic ? "geodesic" : "robust";
}

struct Case {
    std::string label;
    const geo::TMapTransform* map;
    std::vector<LatLon> sites;
    LatLon tx;
    int reflected = -1;
};

struct Tally {
    int trials = 0, failures = 0, covered = 0, rejectedBad = 0, rejectedAny = 0, ambiguous = 0;
    double sumSq = 0;
    double rmsKm() const { return std::sqrt(sumSq / std::max(1, trials - failures)); }
    double coverage() const { return 100.0 * covered / std::max(1, trials - failures); }
};

Tally Run(const Case& c, Kind kind, int trials, std::mt19937_64& rng) {
    std::normal_distribution<double> noise(0, kSigmaDeg);
    std::vector<double> truth;
    for (const LatLon& s : c.sites)
        truth.push_back(Azimuth(s, c.tx));
    std::vector<posest::TPosEntry> entries;
    for (const LatLon& s : c.sites)
        entries.push_back({geo::TLocation::fromDegrees(s.lat, s.lon), 0, true});
    const double txX = c.map->XScaleFactor() * c.tx.lon + c.map->XIntercept();
    const double txY = c.map->YScaleFactor() * c.tx.lat + c.map->YIntercept();

    posest::TPosEst pixel;
    posest::TGeoEstimator geodesic;
    geodesic.RejectBadBearings = kind == Kind::Robust;
    Tally t;
    t.trials = trials;
    for (int n = 0; n < trials; ++n) {
        for (std::size_t i = 0; i < c.sites.size(); ++i) {
            double b = truth[i] + noise(rng) + (static_cast<int>(i) == c.reflected ? 25.0 : 0.0);
            int whole = static_cast<int>(std::lround(b)) % 360;
            entries[i].Bearing = whole < 0 ? whole + 360 : whole;
        }
        LatLon at;
        bool inside = false;
        if (kind == Kind::Baseline) {
            pixel.Reset();
            if (!pixel.Estimate(entries, *c.map)) {
                ++t.failures;
                continue;
            }
            const geo::TLocation loc = c.map->ScreenToMap(QPoint(pixel.X, pixel.Y));
            at = {loc.Latitude.ToDegrees(), loc.Longitude.ToDegrees()};
            const double dx = txX - pixel.X, dy = txY - pixel.Y;
            const double ca = std::cos(pixel.Angle), sa = std::sin(pixel.Angle);
            const double u = dx * ca - dy * sa, w = dx * sa + dy * ca;
            inside = pixel.SemiMajor > 0 && pixel.SemiMinor > 0 &&
                     std::pow(u / pixel.SemiMajor, 2) + std::pow(w / pixel.SemiMinor, 2) <= 1;
        } else {
            const posest::TGeoFix fix = geodesic.Estimate(posest::GeoEntries(entries));
            if (!fix.Valid) {
                ++t.failures;
                continue;
            }
            at = {fix.Latitude, fix.Longitude};
            double s, a1, a2;
            G().Inverse(fix.Latitude, fix.Longitude, c.tx.lat, c.tx.lon, s, a1, a2);
            const double e = s * std::sin(a1 * kDeg), nn = s * std::cos(a1 * kDeg);
            const double det = fix.CovEE * fix.CovNN - fix.CovEN * fix.CovEN;
            const double d2 =
                (fix.CovNN * e * e - 2 * fix.CovEN * e * nn + fix.CovEE * nn * nn) / det;
            inside = d2 <= kChi2_95;
            const auto rej = fix.RejectedIndices();
            t.rejectedAny += !rej.empty();
            t.ambiguous += fix.Ambiguous;
            t.rejectedBad +=
                c.reflected >= 0 && std::find(rej.begin(), rej.end(), c.reflected) != rej.end();
        }
        double s;
        G().Inverse(at.lat, at.lon, c.tx.lat, c.tx.lon, s);
        t.sumSq += (s / 1000) * (s / 1000);
        t.covered += inside;
    }
    return t;
}

// ---- cost ----

double MicrosPerFix(Kind kind, const geo::TMapTransform& map, int n, std::mt19937_64& rng) {
    // n sites on a ring of 30 km around the transmitter.
    std::vector<LatLon> sites;
    for (int i = 0; i < n; ++i) {
        LatLon s;
        G().Direct(kTx.lat, kTx.lon, 360.0 * i / n + 17, 30000, s.lat, s.lon);
        sites.push_back(s);
    }
    std::normal_distribution<double> noise(0, kSigmaDeg);
    constexpr int kSets = 64;
    std::vector<std::vector<posest::TPosEntry>> located(kSets);
    std::vector<std::vector<posest::TGeoEntry>> geoEntries(kSets);
    for (int k = 0; k < kSets; ++k) {
        for (const LatLon& s : sites) {
            int b = static_cast<int>(std::lround(Azimuth(s, kTx) + noise(rng))) % 360;
            b = b < 0 ? b + 360 : b;
            located[k].push_back({geo::TLocation::fromDegrees(s.lat, s.lon), b, true});
        }
        geoEntries[k] = posest::GeoEntries(located[k]);
    }
    posest::TPosEst pixel;
    posest::TGeoEstimator geodesic;
    geodesic.RejectBadBearings = kind == Kind::Robust;
    const int reps = kind == Kind::Baseline ? 200000 / n + 2000 : 20000 / n + 200;
    int valid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        const int k = i % kSets;
        if (kind == Kind::Baseline) {
            pixel.Reset();
            valid += pixel.Estimate(located[k], map);
        } else {
            // From the sites' TLocation, as the console would hand them over.
            valid += geodesic.Estimate(posest::GeoEntries(located[k])).Valid;
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (valid < reps * 9 / 10)
        std::fprintf(stderr, "warning: only %d of %d fixes valid\n", valid, reps);
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "geofix_accuracy",
        "The pixel estimate, the geodesic fix and the geodesic fix with bad-bearing rejection side "
        "by side against the Cramer-Rao bound; then the cost of a fix at 4 and 20 bearings.");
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

    const geo::TMapTransform square = MakeMap(2027, 2000, -123.0, 47.0, -121.5, 48.0);
    const geo::TMapTransform stretched = MakeMap(1000, 800, -118.0, 34.0, -117.0, 35.0);
    const LatLon centre{34.5, -117.5};
    auto moveAll = [&](const std::vector<LatLon>& pts) {
        std::vector<LatLon> out;
        for (const LatLon& p : pts)
            out.push_back(Moved(p, kTx, centre));
        return out;
    };
    const std::vector<LatLon> three = {kNorth, kEast, kSouth};
    const std::vector<LatLon> four = {kNorth, kEast, kSouth, kWest};
    const char* names[] = {"North", "East", "South", "West"};

    std::vector<Case> cases;
    for (int m = 0; m < 2; ++m) {
        const geo::TMapTransform* map = m == 0 ? &square : &stretched;
        const char* mapName = m == 0 ? "square" : "stretched";
        const std::vector<LatLon> s3 = m == 0 ? three : moveAll(three);
        const std::vector<LatLon> s4 = m == 0 ? four : moveAll(four);
        const LatLon tx = m == 0 ? kTx : centre;
        cases.push_back({std::string(mapName) + ", 3 sites", map, s3, tx});
        cases.push_back({std::string(mapName) + ", 4 sites", map, s4, tx});
        for (int k = 0; k < 4; ++k)
            cases.push_back(
                {std::string(mapName) + ", 4 sites, " + names[k] + " +25", map, s4, tx, k});
        if (m == 0) {
            std::vector<LatLon> s5 = four;
            s5.push_back(kNorthEast);
            cases.push_back({"square, 5 sites", map, s5, tx});
            for (int k = 0; k < 4; ++k)
                cases.push_back(
                    {std::string("square, 5 sites, ") + names[k] + " +25", map, s5, tx, k});
            std::vector<LatLon> side;
            for (const double azimuth : kOneSideAzimuths) {
                LatLon p;
                G().Direct(kTx.lat, kTx.lon, azimuth, 35e3, p.lat, p.lon);
                side.push_back(p);
            }
            cases.push_back({"square, 4 on one side", map, side, tx});
            for (int k = 0; k < 4; ++k)
                cases.push_back({"square, 4 on one side, " +
                                     std::to_string(static_cast<int>(kOneSideAzimuths[k])) + " +25",
                                 map, side, tx, k});
        }
    }

    std::printf("Position estimates side by side: %d trials a case, sigma %.1f deg, whole-degree "
                "geodesic bearings, seed %llu\n\n",
                trials, kSigmaDeg, seed);
    std::printf("%-30s %-9s %7s %7s %6s %7s %5s %7s %7s\n", "case", "estimate", "rms km", "crb km",
                "ratio", "cover", "fail", "reject", "ambig");
    for (const Case& c : cases) {
        std::vector<LatLon> clean;
        for (std::size_t i = 0; i < c.sites.size(); ++i)
            if (static_cast<int>(i) != c.reflected)
                clean.push_back(c.sites[i]);
        const double crb = CramerRaoKm(clean, c.tx);
        for (Kind kind : {Kind::Baseline, Kind::Geodesic, Kind::Robust}) {
            const Tally t = Run(c, kind, trials, rng);
            const int ok = std::max(1, t.trials - t.failures);
            char reject[16] = "-", ambig[16] = "-";
            if (kind == Kind::Robust) {
                std::snprintf(reject, sizeof reject, "%.1f%%",
                              100.0 * (c.reflected >= 0 ? t.rejectedBad : t.rejectedAny) / ok);
                std::snprintf(ambig, sizeof ambig, "%.1f%%", 100.0 * t.ambiguous / ok);
            }
            std::printf("%-30s %-9s %7.3f %7.3f %6.3f %6.2f%% %5d %7s %7s\n", c.label.c_str(),
                        Name(kind), t.rmsKm(), crb, t.rmsKm() / crb, t.coverage(), t.failures,
                        reject, ambig);
        }
    }
    std::printf("\n(crb: of the clean sites; ratio: rms / crb; cover: truth inside the 95%% "
                "ellipse of the valid fixes; fail: no valid fix; reject: reflected bearing left "
                "out, or any bearing left out in the clean cases; ambig: rejections reported "
                "as uncertain)\n\n");

    std::printf("Cost, microseconds per fresh fix (sites on a 30 km ring)\n");
    std::printf("%-10s %10s %10s %10s\n", "bearings", "baseline", "geodesic", "robust");
    for (int n : {4, 20})
        std::printf("%-10d %10.2f %10.2f %10.2f\n", n, MicrosPerFix(Kind::Baseline, square, n, rng),
                    MicrosPerFix(Kind::Geodesic, square, n, rng),
                    MicrosPerFix(Kind::Robust, square, n, rng));
    return 0;
}
