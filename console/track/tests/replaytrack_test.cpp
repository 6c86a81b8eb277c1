#include "track/replaytrack.h"

#include <GeographicLib/Geodesic.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using track::TBearing;
using track::TReplayTrack;
using track::TTracker;

struct Site {
    const char* name;
    double lat, lon;
};
const Site kSites[] = {
    {"North", 47.80, -122.30}, {"East", 47.45, -121.85}, {"South", 47.15, -122.45}};

// A recording of a transmitter driving east at 60 km/h: a bearing every 0.4 s from each site in
// turn, in whole degrees with a fixed pattern of errors, and after a silence of five minutes
// (a new track) the same again.
std::vector<TBearing> Recording() {
    const auto& g = GeographicLib::Geodesic::WGS84();
    std::vector<TBearing> out;
    for (int i = 0; i < 240; ++i) {
        const double t = 1000 + 0.4 * i + (i >= 120 ? 300 : 0);
        double lat, lon;
        g.Direct(47.50, -122.30, 90, 60 / 3.6 * t, lat, lon);
        const Site& s = kSites[i % 3];
        double azi1, azi2;
        g.Inverse(s.lat, s.lon, lat, lon, azi1, azi2);
        const double b = std::fmod(std::lround(azi1 + ((i * 7) % 5 - 2) * 0.8) + 720.0, 360.0);
        out.push_back({t, s.lat, s.lon, b, 1, s.name});
    }
    return out;
}

// The track a straight play of the records [0, end) makes.
TTracker Straight(const std::vector<TBearing>& records, std::size_t end) {
    TTracker t;
    for (std::size_t i = 0; i < end; ++i)
        t.Add(records[i]);
    return t;
}

void ExpectSame(const TTracker& got, const TTracker& want) {
    const auto a = got.State(), b = want.State();
    ASSERT_EQ(a.Valid, b.Valid);
    EXPECT_EQ(a.TrackId, b.TrackId);
    EXPECT_EQ(a.Accepted, b.Accepted);
    EXPECT_EQ(a.Gated, b.Gated);
    EXPECT_EQ(a.Latitude, b.Latitude);
    EXPECT_EQ(a.Longitude, b.Longitude);
    EXPECT_EQ(a.Speed, b.Speed);
    EXPECT_EQ(a.SemiMajor, b.SemiMajor);
    auto sameTrail = [](const track::TTrackHistory& x, const track::TTrackHistory& y) {
        EXPECT_EQ(x.TrackId, y.TrackId);
        ASSERT_EQ(x.Points.size(), y.Points.size());
        for (std::size_t i = 0; i < x.Points.size(); ++i) {
            EXPECT_EQ(x.Points[i].Time, y.Points[i].Time) << i;
            EXPECT_EQ(x.Points[i].Latitude, y.Points[i].Latitude) << i;
            EXPECT_EQ(x.Points[i].Longitude, y.Points[i].Longitude) << i;
        }
    };
    ASSERT_EQ(got.Finished().size(), want.Finished().size());
    for (std::size_t i = 0; i < got.Finished().size(); ++i)
        sameTrail(got.Finished()[i], want.Finished()[i]);
    sameTrail(got.Current(), want.Current());
}

// However the replay moves through the recording, the track is the one a straight play to the
// record shown last makes.
TEST(ReplayTrack, IsTheTrackOfAStraightPlayToTheRecordShown) {
    const std::vector<TBearing> rec = Recording();
    const int n = static_cast<int>(rec.size());
    ASSERT_GT(Straight(rec, rec.size()).Finished().size(), 0u) << "the recording has two tracks";
    struct Move {
        int from, to; // records shown in turn, from `from` to `to` (either way), inclusive
        bool settle;  // the replay stops afterwards
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
    } const cases[] = {
        {"straight through", {{0, n - 1, false}}},
        {"the last record shown again", {{0, n - 1, false}, {n - 1, n - 1, false}}},
        {"rewound to the start and played again",
         {{0, n - 1, false}, {n - 2, 0, true}, {1, n - 1, false}}},
        {"rewound and played on without a stop",
         {{0, n - 1, false}, {n - 2, 0, false}, {1, n - 1, false}}},
        {"a step back", {{0, 99, false}, {98, 98, true}}},
        {"the position bar moved back into the first track", {{0, n - 1, false}, {40, 40, true}}},
        {"moved back, then played to the end",
         {{0, 180, false}, {60, 60, true}, {61, n - 1, false}}},
    };
    // Without checkpoints (the recording is shorter than the default spacing), and with
    // checkpoints in both tracks, one on the track's last bearing before the silence.
    for (const std::size_t every :
         {TReplayTrack::kCheckpointEvery, std::size_t(7), std::size_t(40)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", a checkpoint every " + std::to_string(every));
            TReplayTrack replay({}, every);
            int last = 0;
            for (const Move& m : c.moves) {
                const int step = m.to >= m.from ? 1 : -1;
                for (int i = m.from; i != m.to + step; i += step)
                    replay.Add(i, rec[static_cast<std::size_t>(i)]);
                if (m.settle)
                    replay.Settle();
                last = m.to;
            }
            replay.Settle();
            ExpectSame(replay.Tracker(), Straight(rec, static_cast<std::size_t>(last) + 1));
        }
}

// While the replay runs backwards nothing of the later records stays in the track.
TEST(ReplayTrack, GoingBackEmptiesTheTrackUntilItSettles) {
    const std::vector<TBearing> rec = Recording();
    TReplayTrack replay;
    for (int i = 0; i < 100; ++i)
        replay.Add(i, rec[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(replay.Tracker().State().Valid);
    replay.Add(98, rec[98]);
    EXPECT_TRUE(replay.Unsettled());
    EXPECT_FALSE(replay.Tracker().State().Valid);
    EXPECT_TRUE(replay.Tracker().Current().Points.empty());
    replay.Settle();
    EXPECT_FALSE(replay.Unsettled());
    ExpectSame(replay.Tracker(), Straight(rec, 99));
}

} // namespace
