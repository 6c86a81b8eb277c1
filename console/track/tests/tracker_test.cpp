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
    // Twice the bearings, half the variance: the ellipse's area halves.
    Feed feed([](double) { return kStart; });
    TTracker tracker;
    feed.Run(tracker, 0, 60);
    const track::TTrackState at60 = tracker.State();
    feed.Run(tracker, 60, 120);
    const track::TTrackState at120 = tracker.State();
    const double ratio = at120.SemiMajor * at120.SemiMinor / (at60.SemiMajor * at60.SemiMinor);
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

TEST(Tracker, RegionIsTheLikelihoodContourWhereTheEllipseWouldNotDo) {
    struct Case {
        const char* name;
        Feed::Sites sites;
        P tx;
        bool elliptic;
    };
    // A network 15 km across, and a transmitter 150 km from it.
    Feed::Sites small;
    for (int i = 0; i < 4; ++i) {
        P s;
        G().Direct(kStart.lat, kStart.lon, 90.0 * i, 7500, s.lat, s.lon);
        small.push_back({"S" + std::to_string(i), s});
    }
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
