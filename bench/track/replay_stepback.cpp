// replay_stepback [hours]: what a step back costs in a replay's track. A recording of four
// sites taking turns, a bearing every half second, of the given length (default 24 hours), is
// replayed into a TReplayTrack; then the replay steps back twenty records one at a time, each
// step made again at once as a single step back is. Measured with the checkpoints the console
// uses and without any (the track remade from the first bearing), in the same run.
#include "track/replaytrack.h"

#include "benchutil.h"

#include <GeographicLib/Geodesic.hpp>

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

std::vector<track::TBearing> Recording(int bearings) {
    const auto& g = GeographicLib::Geodesic::WGS84();
    struct Site {
        double lat, lon;
    } const sites[] = {{47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.50, -122.80}};
    std::vector<track::TBearing> out;
    out.reserve(static_cast<std::size_t>(bearings));
    for (int i = 0; i < bearings; ++i) {
        const Site& s = sites[i % 4];
        double azi1, azi2;
        g.Inverse(s.lat, s.lon, 47.5, -122.3, azi1, azi2);
        // Whole degrees with a fixed pattern of errors of up to 1.6 degrees.
        const double b = std::fmod(std::lround(azi1 + ((i * 7) % 5 - 2) * 0.8) + 720.0, 360.0);
        out.push_back({1000 + 0.5 * i, s.lat, s.lon, b, 1, "Site"});
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("replay_stepback",
                              "What a step back costs in the track of a long replay, with the "
                              "tracker's checkpoints and without.");
    cmd.addPositional("hours", "Length of the recording (default 24).", platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    QCoreApplication app(argc, argv);
    const auto hours = benchutil::positionalInt(cmd, "hours", 24, 1, 24 * 30);
    if (!hours)
        return 2;
    const int n = static_cast<int>(*hours * 3600 * 2);
    const std::vector<track::TBearing> rec = Recording(n);
    const std::size_t never = rec.size() + 1;
    for (const std::size_t every : {never, track::TReplayTrack::kCheckpointEvery}) {
        track::TReplayTrack replay({}, every);
        for (int i = 0; i < n; ++i)
            replay.Add(i, rec[static_cast<std::size_t>(i)]);
        double worst = 0, sum = 0;
        constexpr int kSteps = 20;
        for (int k = n - 2; k > n - 2 - kSteps; --k) {
            const auto t0 = std::chrono::steady_clock::now();
            replay.Add(k, rec[static_cast<std::size_t>(k)]);
            replay.Settle();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            worst = std::max(worst, ms);
            sum += ms;
        }
        std::printf("%-30s %d bearings: a step back takes %.1f ms (worst %.1f ms)\n",
                    every == never ? "remade from the first bearing" : "from the latest checkpoint",
                    n, sum / kSteps, worst);
    }
    return 0;
}
