// The tracker measured over the simulator's geometry and transmitter paths.
//
//   track_accuracy [trials] [seed]
//
// Bearings: the sites in turn, one bearing every 0.5 s (each of the demo's four sites every
// 2 s), the true geodesic azimuth from the site to the transmitter at that time plus Gaussian
// noise of sigma = 2 degrees, reported in whole degrees; StdDev 2.0, speed limit 120 km/h.
// Each trial starts a tracker at time 0 and feeds it every bearing of the case.
//
// Per case, over the trials: RMS position error at the evaluation times, against
// - the Cramer-Rao bound of all the bearings in the window: for a still transmitter its
//   position from every bearing so far; for a moving one its position and velocity now from
//   every bearing since the start or the last turn, the motion being known to be straight
//   (J = sum h h^T / sigma^2 with h = (g, g (t_i - t)), g the geodesic azimuth's gradient at
//   the true position of bearing i; bound = sqrt of the trace of the position block of J^-1);
// - the per-fix geodesic estimate (TGeoEstimator, the newest bearing of each site) at the
//   same times on the same bearings.
// Coverage: how often the truth lies inside the tracker's 95% region (the ellipse, or the
// likelihood contour when the tracker says the region is not an ellipse), and how often the
// per-fix ellipse holds it; for a moving transmitter, the RMS error of the track's course from
// 200 s on (where a straight track is past its first minutes); and the tracker's coverage and
// still model's weight a minute at a time, to see where in a track the region misses.
#include "track/tracker.h"

#include "posest/geofix.h"
#include "sim/world.h"

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Geodesic.hpp>

#include "benchutil.h"
#include "platform/commandline.h"

#include <climits>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kSigmaDeg = 2.0;
constexpr double kStep = 0.5;
// The course is compared from here on (seconds), once a moving track is known to move.
constexpr double kCourseFrom = 200;

const GeographicLib::Geodesic& G() {
    return GeographicLib::Geodesic::WGS84();
}

struct LatLon {
    double lat, lon;
};

const std::vector<LatLon> kDemo = {
    {47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}};
const LatLon kTx{47.50, -122.30};

struct Case {
    std::string label;
    std::vector<LatLon> sites;
    std::function<LatLon(double)> path;
    double duration = 60;
    bool still = false;
    std::vector<double> turns; // times of the path's turns
    double evalFrom = 0;       // evaluation at every second from here to the end
};

// A straight path at `kmh` along `course` from `from`, turning to `course + turn` at `at`.
std::function<LatLon(double)> Straight(LatLon from, double course, double kmh, double at = 1e9,
                                       double turn = 0) {
    return [=](double t) {
        LatLon p;
        const double v = kmh / 3.6;
        G().Direct(from.lat, from.lon, course, v * std::min(t, at), p.lat, p.lon);
        if (t > at)
            G().Direct(p.lat, p.lon, course + turn, v * (t - at), p.lat, p.lon);
        return p;
    };
}

// The gradient of the geodesic azimuth from a site with respect to a move of the far end
// (radians per metre, east and north).
void Gradient(LatLon s, LatLon p, double& ge, double& gn) {
    double s12, a1, a2, m12;
    G().Inverse(s.lat, s.lon, p.lat, p.lon, s12, a1, a2, m12);
    ge = std::cos(a2 * kDeg) / m12;
    gn = -std::sin(a2 * kDeg) / m12;
}

// Bound on the position at time t of a transmitter moving straight (or still, dims 2) from
// the bearings (site index, time) of the window. The variance includes whole-degree reports.
double BoundMetres(const Case& c, const std::vector<std::pair<int, double>>& window, double t,
                   bool still) {
    const double var = (kSigmaDeg * kSigmaDeg + 1.0 / 12) * kDeg * kDeg;
    const int n = still ? 2 : 4;
    double J[4][4] = {};
    for (const auto& [site, ti] : window) {
        double ge, gn;
        Gradient(c.sites[site], c.path(ti), ge, gn);
        const double h[4] = {ge, gn, ge * (ti - t), gn * (ti - t)};
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                J[r][q] += h[r] * h[q] / var;
    }
    // Invert by Gauss-Jordan.
    double A[4][8] = {};
    for (int r = 0; r < n; ++r) {
        for (int q = 0; q < n; ++q)
            A[r][q] = J[r][q];
        A[r][n + r] = 1;
    }
    for (int col = 0; col < n; ++col) {
        int piv = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(A[r][col]) > std::abs(A[piv][col]))
                piv = r;
        std::swap(A[col], A[piv]);
        const double d = A[col][col];
        for (int q = 0; q < 2 * n; ++q)
            A[col][q] /= d;
        for (int r = 0; r < n; ++r)
            if (r != col) {
                const double f = A[r][col];
                for (int q = 0; q < 2 * n; ++q)
                    A[r][q] -= f * A[col][q];
            }
    }
    return std::sqrt(A[0][n + 0] + A[1][n + 1]);
}

bool InsideEllipse(double lat, double lon, double cee, double cen, double cnn, LatLon truth) {
    double s, a1, a2;
    G().Inverse(lat, lon, truth.lat, truth.lon, s, a1, a2);
    const double e = s * std::sin(a1 * kDeg), n = s * std::cos(a1 * kDeg);
    const double det = cee * cnn - cen * cen;
    return (cnn * e * e - 2 * cen * e * n + cee * n * n) / det <= track::TTracker::kChi2_95;
}

bool InsidePolygon(const std::vector<track::TLatLon>& poly, LatLon truth) {
    static const GeographicLib::AzimuthalEquidistant proj(G());
    bool inside = false;
    std::vector<std::pair<double, double>> xy;
    for (const auto& p : poly) {
        double x, y, azi, rk;
        proj.Forward(truth.lat, truth.lon, p.Latitude, p.Longitude, x, y, azi, rk);
        xy.push_back({x, y});
    }
    for (std::size_t i = 0, j = xy.size() - 1; i < xy.size(); j = i++) {
        const auto [xi, yi] = xy[i];
        const auto [xj, yj] = xy[j];
        if ((yi > 0) != (yj > 0) && 0 < (xj - xi) * (0 - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

struct Tally {
    double sumSqTrack = 0, sumSqFix = 0, sumBoundSq = 0;
    long n = 0, nFix = 0, covered = 0, coveredFix = 0, contour = 0;
    long contourCovered = 0, openRegions = 0;
    long nAfterTurn = 0, coveredAfterTurn = 0;
    std::vector<double> errSqBySecond, countBySecond;
    long gated = 0, bearings = 0, newTracks = 0;
    // A moving transmitter's course error (degrees squared) from kCourseFrom on, outside the
    // 20 s after a turn.
    double sumSqCourse = 0;
    long nCourse = 0;
    // Per minute of the case: evaluations, those whose region held the truth, and the sum of
    // the still model's weight.
    std::vector<double> nByMinute, coveredByMinute, stillByMinute;
};

Tally Run(const Case& c, int trials, std::mt19937_64& rng, bool withFix) {
    std::normal_distribution<double> noise(0, kSigmaDeg);
    Tally t;
    const int seconds = static_cast<int>(c.duration);
    t.errSqBySecond.assign(static_cast<std::size_t>(seconds) + 1, 0);
    t.countBySecond.assign(static_cast<std::size_t>(seconds) + 1, 0);
    for (auto* v : {&t.nByMinute, &t.coveredByMinute, &t.stillByMinute})
        v->assign(static_cast<std::size_t>(seconds) / 60 + 1, 0);
    // The bound depends on the geometry only: once a case.
    std::vector<double> boundAt(static_cast<std::size_t>(seconds) + 1, 0);
    {
        std::vector<std::pair<int, double>> window;
        int k = 0;
        for (double time = 0; time <= c.duration + 1e-9; time += kStep, ++k) {
            double since = 0;
            for (double turn : c.turns)
                if (turn <= time)
                    since = turn;
            window.erase(std::remove_if(window.begin(), window.end(),
                                        [&](const auto& w) { return w.second < since; }),
                         window.end());
            window.push_back({k % static_cast<int>(c.sites.size()), time});
            const double whole = std::round(time);
            if (std::abs(time - whole) < 1e-9 && whole >= c.evalFrom && window.size() >= 8)
                boundAt[static_cast<std::size_t>(whole)] = BoundMetres(c, window, time, c.still);
        }
    }
    for (int trial = 0; trial < trials; ++trial) {
        track::TTracker tracker;
        std::vector<posest::TGeoEntry> newest(c.sites.size());
        for (std::size_t s = 0; s < c.sites.size(); ++s)
            newest[s] = {c.sites[s].lat, c.sites[s].lon, -1, true};
        posest::TGeoEstimator perFix;
        int k = 0;
        for (double time = 0; time <= c.duration + 1e-9; time += kStep, ++k) {
            const int site = k % static_cast<int>(c.sites.size());
            const LatLon tx = c.path(time);
            double a1, a2;
            G().Inverse(c.sites[site].lat, c.sites[site].lon, tx.lat, tx.lon, a1, a2);
            double b = std::fmod(std::round(a1 + noise(rng)) + 720, 360);
            newest[static_cast<std::size_t>(site)].Bearing = b;
            const track::TBearingOutcome o =
                tracker.Add({time, c.sites[site].lat, c.sites[site].lon, b, 1, ""});
            ++t.bearings;
            t.gated += o.Outcome == track::TBearingOutcome::Gated;
            t.newTracks += o.NewTrack != track::TNewTrackReason::None &&
                           o.NewTrack != track::TNewTrackReason::First;
            const double whole = std::round(time);
            if (std::abs(time - whole) > 1e-9 || whole < c.evalFrom)
                continue;
            const track::TTrackState st = tracker.State();
            if (!st.Valid)
                continue;
            double s;
            G().Inverse(st.Latitude, st.Longitude, tx.lat, tx.lon, s);
            const std::size_t sec = static_cast<std::size_t>(whole);
            t.errSqBySecond[sec] += s * s;
            t.countBySecond[sec] += 1;
            bool afterTurn = false;
            for (double turn : c.turns)
                afterTurn = afterTurn || (time >= turn && time < turn + 20);
            // The region is costly only where it is a contour: ask for it on the evaluated
            // seconds, as a window repaint would.
            const track::TTrackRegion region = tracker.Region();
            const bool in = region.Elliptic ? InsideEllipse(st.Latitude, st.Longitude, st.CovEE,
                                                            st.CovEN, st.CovNN, tx)
                                            : InsidePolygon(region.Outline, tx);
            const std::size_t minute = std::min(sec / 60, t.nByMinute.size() - 1);
            t.nByMinute[minute] += 1;
            t.coveredByMinute[minute] += in;
            t.stillByMinute[minute] += st.StillProbability;
            if (afterTurn) {
                ++t.nAfterTurn;
                t.coveredAfterTurn += in;
                continue;
            }
            if (!c.still && time >= kCourseFrom) {
                const LatLon ahead = c.path(time + 1);
                double d, course, a2c;
                G().Inverse(tx.lat, tx.lon, ahead.lat, ahead.lon, d, course, a2c);
                const double off = std::remainder(st.Course - course, 360.0);
                t.sumSqCourse += off * off;
                ++t.nCourse;
            }
            t.sumSqTrack += s * s;
            t.sumBoundSq += boundAt[sec] * boundAt[sec];
            ++t.n;
            t.covered += in;
            t.contour += !region.Elliptic;
            t.contourCovered += !region.Elliptic && in;
            t.openRegions += region.Open;
            if (withFix) {
                const posest::TGeoFix fix = perFix.Estimate(newest);
                if (fix.Valid) {
                    double f;
                    G().Inverse(fix.Latitude, fix.Longitude, tx.lat, tx.lon, f);
                    t.sumSqFix += f * f;
                    ++t.nFix;
                    t.coveredFix += InsideEllipse(fix.Latitude, fix.Longitude, fix.CovEE, fix.CovEN,
                                                  fix.CovNN, tx);
                }
            }
        }
    }
    return t;
}

double MicrosPerBearing(int sites, std::mt19937_64& rng) {
    std::vector<LatLon> ring;
    for (int i = 0; i < sites; ++i) {
        LatLon p;
        G().Direct(kTx.lat, kTx.lon, 360.0 * i / sites + 17, 30000, p.lat, p.lon);
        ring.push_back(p);
    }
    std::normal_distribution<double> noise(0, kSigmaDeg);
    const auto path = Straight(kTx, 60, 30);
    std::vector<track::TBearing> bearings;
    constexpr int kBearings = 20000;
    for (int k = 0; k < kBearings; ++k) {
        const double time = k * 0.1;
        const LatLon s = ring[static_cast<std::size_t>(k % sites)];
        const LatLon tx = path(time);
        double a1, a2;
        G().Inverse(s.lat, s.lon, tx.lat, tx.lon, a1, a2);
        bearings.push_back(
            {time, s.lat, s.lon, std::fmod(std::round(a1 + noise(rng)) + 720, 360), 1, ""});
    }
    track::TTracker tracker;
    const auto t0 = std::chrono::steady_clock::now();
    for (const track::TBearing& b : bearings)
        tracker.Add(b);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / kBearings;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "track_accuracy",
        "The tracker against the Cramer-Rao bound and the per-fix geodesic estimate on the same "
        "bearings, over the simulator's geometry and paths; then its cost per bearing.");
    cmd.addPositional("trials", "Trials a case (default 400, at least 10).",
                      platform::Arity::Optional);
    cmd.addPositional("seed", "Seed of the noise (default 2024).", platform::Arity::Optional);
    cmd.addPositional("case", "Only the cases whose label holds this text.",
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    QCoreApplication app(argc, argv);
    const auto trialsGiven = benchutil::positionalInt(cmd, "trials", 400, 10, 100000000);
    const auto seedGiven = benchutil::positionalInt(cmd, "seed", 2024, 0, LLONG_MAX);
    if (!trialsGiven || !seedGiven)
        return 2;
    const int trials = static_cast<int>(*trialsGiven);
    std::mt19937_64 rng(static_cast<unsigned long long>(*seedGiven));

    // The demo scenario's moving transmitter: its waypoints in a loop at 25 km/h.
    sim::TransmitterSpec wanderer;
    wanderer.track = {
        {47.52, -122.33}, {47.53, -122.27}, {47.50, -122.24}, {47.47, -122.27}, {47.48, -122.34}};
    wanderer.speedKmh = 25;
    // A network 15 km across (four sites on a 7.5 km ring) and a transmitter 150 km from it.
    std::vector<LatLon> small;
    for (int i = 0; i < 4; ++i) {
        LatLon p;
        G().Direct(kTx.lat, kTx.lon, 90.0 * i, 7500, p.lat, p.lon);
        small.push_back(p);
    }
    LatLon far;
    G().Direct(kTx.lat, kTx.lon, 30, 150e3, far.lat, far.lon);

    std::vector<Case> cases;
    cases.push_back(
        {"still, demo cross, 60 s", kDemo, [](double) { return kTx; }, 60, true, {}, 60});
    cases.push_back(
        {"still, demo cross, 10-300 s", kDemo, [](double) { return kTx; }, 300, true, {}, 10});
    cases.push_back(
        {"still, 150 km from 15 km net", small, [=](double) { return far; }, 300, true, {}, 30});
    cases.push_back({"30 km/h straight", kDemo, Straight(kTx, 60, 30), 300, false, {}, 30});
    cases.push_back({"60 km/h, 90 deg turn at 150 s",
                     kDemo,
                     Straight(kTx, 0, 60, 150, 90),
                     300,
                     false,
                     {150},
                     30});
    {
        // The loop's corners as turns (times along the loop).
        std::vector<double> corners;
        double s = 0;
        for (std::size_t i = 0; i + 1 < wanderer.track.size(); ++i) {
            s += sim::distanceKm(wanderer.track[i], wanderer.track[i + 1]);
            corners.push_back(s / wanderer.speedKmh * 3600);
        }
        cases.push_back({"demo Wanderer loop, 25 km/h", kDemo,
                         [wanderer](double time) {
                             const sim::GeoPoint p = sim::transmitterPosition(wanderer, time);
                             return LatLon{p.lat, p.lon};
                         },
                         900, false, corners, 30});
    }

    std::printf("Tracker: %d trials a case, sigma %.1f deg in whole degrees, a bearing every "
                "%.1f s, seed %lld\n\n",
                trials, kSigmaDeg, kStep, *seedGiven);
    std::printf("%-32s %8s %8s %6s %8s %6s %7s %7s %7s %7s %6s\n", "case", "rms m", "crb m",
                "ratio", "fix m", "/fix", "cover", "fixcov", "turn20", "contour", "gated");
    const std::string only = cmd.positional("case").toStdString();
    for (const Case& c : cases) {
        if (!only.empty() && c.label.find(only) == std::string::npos)
            continue;
        const Tally t = Run(c, trials, rng, true);
        const double rms = std::sqrt(t.sumSqTrack / std::max(1L, t.n));
        const double crb = std::sqrt(t.sumBoundSq / std::max(1L, t.n));
        const double fix = std::sqrt(t.sumSqFix / std::max(1L, t.nFix));
        char turn[16] = "-";
        if (t.nAfterTurn)
            std::snprintf(turn, sizeof turn, "%.1f%%", 100.0 * t.coveredAfterTurn / t.nAfterTurn);
        std::printf("%-32s %8.0f %8.0f %6.3f %8.0f %6.3f %6.2f%% %6.2f%% %7s %6.1f%% %5.2f%%\n",
                    c.label.c_str(), rms, crb, rms / crb, fix, rms / fix,
                    100.0 * t.covered / std::max(1L, t.n),
                    100.0 * t.coveredFix / std::max(1L, t.nFix), turn,
                    100.0 * t.contour / std::max(1L, t.n),
                    100.0 * t.gated / std::max(1L, t.bearings));
        if (t.contour)
            std::printf("%-32s contour holds the truth %.2f%% of its evaluations, ellipse %.2f%%; "
                        "%.1f%% open\n",
                        "", 100.0 * t.contourCovered / t.contour,
                        100.0 * (t.covered - t.contourCovered) / std::max(1L, t.n - t.contour),
                        100.0 * t.openRegions / std::max(1L, t.n));
        if (t.nCourse)
            std::printf("%-32s course RMS from %.0f s %.1f deg\n", "", kCourseFrom,
                        std::sqrt(t.sumSqCourse / t.nCourse));
        // How the coverage and the still model's weight go, minute by minute.
        std::string cover = "", still = "";
        for (std::size_t m = 0; m < t.nByMinute.size(); ++m) {
            if (t.nByMinute[m] == 0)
                continue;
            char buf[32];
            std::snprintf(buf, sizeof buf, " %4.0f", 100 * t.coveredByMinute[m] / t.nByMinute[m]);
            cover += buf;
            std::snprintf(buf, sizeof buf, " %4.2f", t.stillByMinute[m] / t.nByMinute[m]);
            still += buf;
        }
        std::printf("%-32s a minute each (the first from %.0f s): cover%%%s\n", "", c.evalFrom,
                    cover.c_str());
        std::printf("%-32s still model's weight%s\n", "", still.c_str());
        if (!c.turns.empty() && c.turns.size() == 1) {
            // Re-convergence: the first second after the turn from which the RMS stays within
            // 1.5 x its level over the 20 s before the turn.
            const std::size_t turnAt = static_cast<std::size_t>(c.turns[0]);
            double before = 0, nb = 0;
            for (std::size_t s = turnAt - 20; s < turnAt; ++s) {
                before += t.errSqBySecond[s];
                nb += t.countBySecond[s];
            }
            const double level = std::sqrt(before / nb);
            std::size_t settled = t.errSqBySecond.size();
            for (std::size_t s = t.errSqBySecond.size() - 1; s > turnAt; --s) {
                const double r = std::sqrt(t.errSqBySecond[s] / std::max(1.0, t.countBySecond[s]));
                if (r > 1.5 * level)
                    break;
                settled = s;
            }
            double peak = 0;
            for (std::size_t s = turnAt; s < settled && s < t.errSqBySecond.size(); ++s)
                peak = std::max(peak,
                                std::sqrt(t.errSqBySecond[s] / std::max(1.0, t.countBySecond[s])));
            std::printf("%-32s before the turn %.0f m; back within 1.5x %.0f s after it (peak "
                        "%.0f m)\n",
                        "", level, static_cast<double>(settled - turnAt), peak);
        }
    }
    std::printf("\n(rms: track error at each evaluated second (outside the 20 s after a turn); "
                "crb: bound of the window's bearings; fix: the per-fix geodesic estimate at the "
                "same times; cover / fixcov: truth inside the track's 95%% region / the fix's "
                "ellipse; turn20: the track's coverage in the 20 s after a turn; contour: "
                "evaluations whose region was the likelihood contour; gated: bearings gated)\n\n");
    std::printf("Cost, microseconds per bearing (30 km/h, sites on a 30 km ring)\n");
    for (int n : {4, 20})
        std::printf("%3d sites %8.2f\n", n, MicrosPerBearing(n, rng));
    return 0;
}
