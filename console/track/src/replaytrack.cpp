#include "track/replaytrack.h"

namespace track {

TReplayTrack::TReplayTrack(TTrackOptions options) : tracker_(std::move(options)) {}

void TReplayTrack::Add(std::int64_t record, const TBearing& bearing) {
    if (!kept_.empty() && record == kept_.back().record)
        return; // shown again
    if (!kept_.empty() && record < kept_.back().record) {
        while (!kept_.empty() && kept_.back().record >= record)
            kept_.pop_back();
        kept_.push_back({record, bearing});
        tracker_ = TTracker(tracker_.Options());
        unsettled_ = true;
        return;
    }
    Settle();
    kept_.push_back({record, bearing});
    tracker_.Add(bearing);
}

void TReplayTrack::Settle() {
    if (!unsettled_)
        return;
    unsettled_ = false;
    tracker_ = TTracker(tracker_.Options());
    for (const Kept& k : kept_)
        tracker_.Add(k.bearing);
}

} // namespace track
