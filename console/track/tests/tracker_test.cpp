#include "track/tracker.h"

#include <GeographicLib/Geodesic.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using track::TBearing;
using track::TBearingOutcome;
using track::TNewTrackReason;
using track::TTracker;

const GeographicLib::Geodesic& G() {
    return GeographicLib::Geodesic::WGS84();
}

struct P {
    double lat, lon;
};

// The demo network.
const std::vector<std::pair<std::string, P>> kSites = {{"North", {47.80, -122.30}},
                                                       {"East", {47.45, -121.85}},
                                                       {"South", {47.15, -122.45}},
                                                       {"West", {47.55, -122.75}}};
const P kStart{47.50, -122.30};

double Distance(P a, P b) {
    double s;
    G().Inverse(a.lat, a.lon, b.lat, b.lon, s);
    return s;
}

// A path: legs of (seconds, course, km/h) from kStart; still after the last leg.
struct Leg {
    double seconds, course, kmh;
};

P Along(const std::vector<Leg>& legs, double t, P from = kStart) {
    P p = from;
    for (const Leg& l : legs) {
        const double dt = std::min(t, l.seconds);
        G().Direct(p.lat, p.lon, l.course, l.kmh / 3.6 * dt, p.lat, p.lon);
        t -= dt;
        if (t <= 0)
            break;
    }
    return p;
}

// Bearings of a transmitter: each site in turn, one every `step` seconds, with whole-degree
// reports of a bearing with Gaussian noise.
class Feed {
public:
    using Sites = std::vector<std::pair<std::string, P>>;
    explicit Feed(std::function<P(double)> path, Sites sites = kSites, unsigned seed = 7)
        : path_(std::move(path)), sites_(std::move(sites)), noise_(0, 2.0), rng_(seed) {}
    TBearing At(double t, int site, double extra = 0) {
        const P tx = path_(t);
        const P s = sites_[static_cast<std::size_t>(site)].second;
        double azi1, azi2;
        G().Inverse(s.lat, s.lon, tx.lat, tx.lon, azi1, azi2);
        double b = std::lround(azi1 + noise_(rng_) + extra);
        b = std::fmod(b + 720, 360);
        return {t, s.lat, s.lon, b, channel, sites_[static_cast<std::size_t>(site)].first};
    }
    // Feeds [from, to) and returns the outcomes.
    std::vector<TBearingOutcome> Run(TTracker& tracker, double from, double to, double step = 0.5) {
        std::vector<TBearingOutcome> out;
        for (double t = from; t < to - 1e-9; t += step)
            out.push_back(tracker.Add(At(t, next_++ % static_cast<int>(sites_.size()))));
        return out;
    }
    int channel = 1;

private:
    std::function<P(double)> path_;
    Sites sites_;
    std::normal_distribution<double> noise_;
    std::mt19937_64 rng_;
    int next_ = 0;
};

bool Inside(const track::TTrackState& st, P truth) {
    double s, a1, a2;
    G().Inverse(st.Latitude, st.Longitude, truth.lat, truth.lon, s, a1, a2);
    const double kDeg = 3.14159265358979323846 / 180;
    const double e = s * std::sin(a1 * kDeg), n = s * std::cos(a1 * kDeg);
    const double det = st.CovEE * st.CovNN - st.CovEN * st.CovEN;
    return (st.CovNN * e * e - 2 * st.CovEN * e * n + st.CovEE * n * n) / det <= TTracker::kChi2_95;
}

struct MotionCase {
    const char* name;
    std::vector<Leg> legs;
    double until;     // seconds of bearings
    double maxError;  // metres
    double speedKmh;  // truth at the end
    double speedTol;  // km/h
    double course;    // truth at the end (ignored when still)
    double courseTol; // degrees
};

class TrackerMotion : public testing::TestWithParam<MotionCase> {};

TEST_P(TrackerMotion, FollowsTheTransmitter) {
    const MotionCase& c = GetParam();
    Feed feed([&](double t) { return Along(c.legs, t); });
    TTracker tracker;
    int gated = 0;
    for (const TBearingOutcome& o : feed.Run(tracker, 0, c.until))
        gated += o.Outcome == TBearingOutcome::Gated;
    const track::TTrackState st = tracker.State();
    ASSERT_TRUE(st.Valid);
    EXPECT_EQ(tracker.Finished().size(), 0u) << "one track throughout";
    const P truth = Along(c.legs, st.Time);
    EXPECT_LT(Distance({st.Latitude, st.Longitude}, truth), c.maxError);
    EXPECT_TRUE(Inside(st, truth));
    EXPECT_NEAR(st.SpeedKmh(), c.speedKmh, c.speedTol);
    if (c.speedKmh > 0) {
        EXPECT_LT(std::abs(std::remainder(st.Course - c.course, 360.0)), c.courseTol);
        EXPECT_LT(st.StillProbability, 0.2);
    } else {
        EXPECT_GT(st.StillProbability, 0.5);
    }
    EXPECT_LE(gated, 2) << "false gating";
    // The prediction moves on along the course.
    const track::TTrackState ahead = tracker.PredictAt(st.Time + 10);
    EXPECT_NEAR(Distance({st.Latitude, st.Longitude}, {ahead.Latitude, ahead.Longitude}),
                st.Speed * 10, 1.0);
    EXPECT_GE(ahead.SemiMajor, st.SemiMajor);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TrackerMotion,
    testing::Values(MotionCase{"still", {}, 60, 350, 0, 3, 0, 0},
                    MotionCase{"straight", {{900, 60, 30}}, 600, 500, 30, 8, 60, 25},
                    MotionCase{"turn", {{90, 0, 60}, {900, 90, 60}}, 400, 500, 60, 15, 90, 15}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Tracker, StillTrackNarrowsLikeABatchOfAllItsBearings) {
    // Twice the bearings, half the variance: the ellipse's area halves (from three minutes
    // on, when the bearings have ruled out the moving models, whose spread widens it before).
    Feed feed([](double) { return kStart; });
    TTracker tracker;
    feed.Run(tracker, 0, 180);
    const track::TTrackState at180 = tracker.State();
    feed.Run(tracker, 180, 360);
    const track::TTrackState at360 = tracker.State();
    const double ratio = at360.SemiMajor * at360.SemiMinor / (at180.SemiMajor * at180.SemiMinor);
    EXPECT_NEAR(ratio, 0.5, 0.08);
}

TEST(Tracker, ReflectedBearingIsGatedAndReported) {
    Feed feed([](double) { return kStart; });
    TTracker tracker;
    feed.Run(tracker, 0, 40);
    const track::TTrackState before = tracker.State();
    const TBearing reflected = feed.At(40, 1, 25);
    const TBearingOutcome o = tracker.Add(reflected);
    EXPECT_EQ(o.Outcome, TBearingOutcome::Gated);
    EXPECT_NEAR(o.Residual, 25, 4);
    EXPECT_LT(o.Threshold, 15);
    const track::TTrackState after = tracker.State();
    EXPECT_EQ(after.Latitude, before.Latitude);
    EXPECT_EQ(after.Gated, before.Gated + 1);
    const std::string line = track::GatedEventLine(reflected, o);
    EXPECT_EQ(line.rfind("Bearing " + std::to_string(static_cast<int>(reflected.Bearing)) +
                             "\xB0 of East left out of the track (off by ",
                         0),
              0u)
        << line;
    // The next clean bearings go on with the same track.
    for (const TBearingOutcome& n : feed.Run(tracker, 40.5, 50))
        EXPECT_EQ(n.Outcome, TBearingOutcome::Accepted);
    EXPECT_EQ(tracker.Finished().size(), 0u);
}

struct NewTrackCase {
    const char* name;
    // Applied at 60 s, after a minute of a still transmitter's bearings; then bearings go on
    // from `resume` seconds for 30 s.
    std::function<void(TTracker&, Feed&)> act;
    double resume;
    TNewTrackReason expected;
};

class TrackerNewTrack : public testing::TestWithParam<NewTrackCase> {};

TEST_P(TrackerNewTrack, StartsANewTrack) {
    const NewTrackCase& c = GetParam();
    P where = kStart;
    Feed feed([&](double) { return where; });
    TTracker tracker;
    feed.Run(tracker, 0, 60);
    const int first = tracker.State().TrackId;
    if (std::string(c.name) == "jump")
        G().Direct(kStart.lat, kStart.lon, 45, 15000, where.lat, where.lon);
    c.act(tracker, feed);
    TNewTrackReason seen = TNewTrackReason::None;
    for (const TBearingOutcome& o : feed.Run(tracker, c.resume, c.resume + 30))
        if (o.NewTrack != TNewTrackReason::None)
            seen = o.NewTrack;
    EXPECT_EQ(seen, c.expected);
    const track::TTrackState st = tracker.State();
    ASSERT_TRUE(st.Valid);
    if (c.expected == TNewTrackReason::None) {
        EXPECT_EQ(st.TrackId, first);
        EXPECT_TRUE(tracker.Finished().empty());
    } else {
        EXPECT_NE(st.TrackId, first);
        ASSERT_EQ(tracker.Finished().size(), 1u);
        EXPECT_EQ(tracker.Finished()[0].TrackId, first);
        EXPECT_GE(tracker.Finished()[0].Points.size(), 50u);
    }
    EXPECT_LT(Distance({st.Latitude, st.Longitude}, where), 1500);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TrackerNewTrack,
    testing::Values(NewTrackCase{"short_gap", [](TTracker&, Feed&) {}, 150, TNewTrackReason::None},
                    NewTrackCase{"long_gap", [](TTracker&, Feed&) {}, 200, TNewTrackReason::Gap},
                    NewTrackCase{"channel", [](TTracker&, Feed& f) { f.channel = 2; }, 60,
                                 TNewTrackReason::Channel},
                    NewTrackCase{"jump", [](TTracker&, Feed&) {}, 60, TNewTrackReason::Jump},
                    NewTrackCase{"operator", [](TTracker& tr, Feed&) { tr.NewTrack(); }, 60,
                                 TNewTrackReason::Operator}),
    [](const auto& param) { return std::string(param.param.name); });

// Whether a point lies inside a closed outline (in a gnomonic-free sense: by the winding of
// the outline's azimuths seen from the point).
bool Encloses(const std::vector<track::TLatLon>& outline, P p) {
    double turn = 0;
    for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
        double a, b, a2;
        G().Inverse(p.lat, p.lon, outline[i].Latitude, outline[i].Longitude, a, a2);
        G().Inverse(p.lat, p.lon, outline[i + 1].Latitude, outline[i + 1].Longitude, b, a2);
        turn += std::remainder(b - a, 360.0);
    }
    return std::abs(turn) > 180;
}

// A small network and a transmitter ten times its size away.
Feed::Sites SmallNetwork() {
    Feed::Sites small;
    for (int i = 0; i < 4; ++i) {
        P s;
        G().Direct(kStart.lat, kStart.lon, 90.0 * i, 7500, s.lat, s.lon);
        small.push_back({"S" + std::to_string(i), s});
    }
    return small;
}

// -2 log-likelihood of a still transmitter at p, up to a constant, from the bearings' mean per
// site (the bearings of one site differ only by their noise).
struct StillLikelihood {
    struct Site {
        P at;
        double n = 0, mean = 0, ref = 0;
    };
    std::vector<Site> sites;
    double variance = 0; // deg^2
    void Add(const TBearing& b) {
        for (Site& s : sites)
            if (s.at.lat == b.Latitude && s.at.lon == b.Longitude) {
                s.n += 1;
                s.mean += (std::remainder(b.Bearing - s.ref, 360.0) - s.mean) / s.n;
                return;
            }
        sites.push_back({{b.Latitude, b.Longitude}, 1, 0, b.Bearing});
    }
    double Cost(P p) const {
        double c = 0;
        for (const Site& s : sites) {
            double azi1, azi2;
            G().Inverse(s.at.lat, s.at.lon, p.lat, p.lon, azi1, azi2);
            const double r = std::remainder(s.ref + s.mean - azi1, 360.0);
            c += s.n * r * r / variance;
        }
        return c;
    }
};

TEST(Tracker, RegionIsTheLikelihoodContourWhereTheEllipseWouldNotDo) {
    struct Case {
        const char* name;
        Feed::Sites sites;
        P tx;
        bool elliptic;
    };
    // A network 15 km across, and a transmitter 150 km from it.
    const Feed::Sites small = SmallNetwork();
    P far;
    G().Direct(kStart.lat, kStart.lon, 30, 150e3, far.lat, far.lon);
    const std::vector<Case> cases = {{"inside the demo network", kSites, kStart, true},
                                     {"150 km from a 15 km network", small, far, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed([&](double) { return c.tx; }, c.sites);
        TTracker tracker;
        feed.Run(tracker, 0, 120);
        const track::TTrackRegion region = tracker.Region();
        ASSERT_TRUE(region.Valid);
        EXPECT_EQ(region.Elliptic, c.elliptic);
        EXPECT_FALSE(region.Open);
        ASSERT_GE(region.Outline.size(), 60u);
        EXPECT_TRUE(Encloses(region.Outline, c.tx));
        // The contour runs along the 95% level of the likelihood: much longer in range than
        // across it, and not the covariance ellipse.
        if (!c.elliptic) {
            const track::TTrackState st = tracker.State();
            double far1 = 0;
            for (const auto& q : region.Outline)
                far1 = std::max(far1,
                                Distance({st.Latitude, st.Longitude}, {q.Latitude, q.Longitude}));
            EXPECT_GT(far1, 5 * st.SemiMinor);
        }
    }
}

TEST(Tracker, ContourHoldsTheWholeLikelihoodRegionFarBeyondTheNetwork) {
    // Far beyond a small network the 95% likelihood region is long and curved along the range:
    // the contour must hold all of it, its far end and the inside of its curve included.
    const Feed::Sites small = SmallNetwork();
    P far;
    G().Direct(kStart.lat, kStart.lon, 30, 150e3, far.lat, far.lon);
    for (unsigned seed : {7u, 11u}) {
        SCOPED_TRACE(seed);
        Feed feed([&](double) { return far; }, small, seed);
        TTracker tracker;
        StillLikelihood like;
        like.variance = 4.0 + TTracker::kWholeDegreeVariance;
        for (int k = 0; k < 120; ++k) {
            const TBearing b = feed.At(0.5 * k, k % 4);
            like.Add(b);
            tracker.Add(b);
        }
        const track::TTrackRegion region = tracker.Region();
        ASSERT_TRUE(region.Valid);
        ASSERT_FALSE(region.Elliptic);
        // The likelihood over azimuth and range from the network's centre, about the truth.
        std::vector<std::pair<P, double>> grid;
        double best = 1e300;
        for (int i = 0; i <= 60; ++i)
            for (int j = 0; j <= 60; ++j) {
                P q;
                G().Direct(kStart.lat, kStart.lon, 30 - 3 + 0.1 * i, 60e3 + 6e3 * j, q.lat, q.lon);
                const double c = like.Cost(q);
                grid.push_back({q, c});
                best = std::min(best, c);
            }
        int inside = 0;
        for (const auto& [q, c] : grid) {
            if (c - best > 0.9 * TTracker::kChi2_95)
                continue;
            ++inside;
            EXPECT_TRUE(Encloses(region.Outline, q))
                << q.lat << " " << q.lon << ", " << Distance(q, far) / 1000 << " km from the truth";
        }
        EXPECT_GT(inside, 20);
    }
}

TEST(Tracker, StillTrackStandsWithTheRegionOfTheFitOfAllItsBearings) {
    // Five minutes of a still transmitter: the track stands, and its region is the ellipse of
    // the bound of all the bearings (their Fisher information at the truth), not widened by
    // the moving models the bearings have all but ruled out.
    Feed feed([](double) { return kStart; });
    TTracker tracker;
    feed.Run(tracker, 0, 300);
    const track::TTrackState st = tracker.State();
    ASSERT_TRUE(st.Valid);
    EXPECT_EQ(st.Speed, 0);
    const double kDeg = 3.14159265358979323846 / 180;
    const double var = (4.0 + TTracker::kWholeDegreeVariance) * kDeg * kDeg;
    double jee = 0, jen = 0, jnn = 0;
    for (int k = 0; k < 600; ++k) {
        const P s = kSites[static_cast<std::size_t>(k % 4)].second;
        double s12, a1, a2, m12;
        G().Inverse(s.lat, s.lon, kStart.lat, kStart.lon, s12, a1, a2, m12);
        const double he = std::cos(a2 * kDeg) / m12, hn = -std::sin(a2 * kDeg) / m12;
        jee += he * he / var;
        jen += he * hn / var;
        jnn += hn * hn / var;
    }
    const double boundArea = TTracker::kChi2_95 / std::sqrt(jee * jnn - jen * jen);
    EXPECT_NEAR(st.SemiMajor * st.SemiMinor / boundArea, 1.0, 0.15);
}

TEST(Tracker, EventLines) {
    EXPECT_EQ(track::NewTrackEventLine(3, TNewTrackReason::Channel),
              "New track 3: channel change\r\n");
    EXPECT_EQ(track::RegionEventLine(3),
              "Track 3 region is not an ellipse: drawn as its likelihood contour\r\n");
    TBearing b{0, 0, 0, 359.6, 1, "Nor\r\nth"};
    TBearingOutcome o;
    o.Residual = -25.04;
    o.Threshold = 9.61;
    EXPECT_EQ(
        track::GatedEventLine(b, o),
        "Bearing 0\xB0 of Nor  th left out of the track (off by 25.0\xB0, limit 9.6\xB0)\r\n");
}

} // namespace
