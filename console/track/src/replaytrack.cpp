#include "track/replaytrack.h"

#include <algorithm>

namespace track {

TReplayTrack::TReplayTrack(TTrackOptions options, std::size_t checkpointEvery)
    : tracker_(options), empty_(options), every_(std::max<std::size_t>(checkpointEvery, 1)) {}

void TReplayTrack::Add(std::int64_t record, const TBearing& bearing) {
    if (!kept_.empty() && record == kept_.back().record)
        return; // shown again
    if (!kept_.empty() && record < kept_.back().record) {
        if (!unsettled_)
            taken_ = kept_.size();
        while (!kept_.empty() && kept_.back().record >= record)
            kept_.pop_back();
        taken_ = std::min(taken_, kept_.size());
        kept_.push_back({record, bearing});
        unsettled_ = true;
        return;
    }
    Settle();
    kept_.push_back({record, bearing});
    Take(kept_.size() - 1);
}

// The bearing kept at `index`, to the tracker, which has taken those before it.
void TReplayTrack::Take(std::size_t index) {
    tracker_.Add(kept_[index].bearing);
    if ((index + 1) % every_ == 0)
        checkpoints_.push_back(tracker_.Checkpoint());
}

void TReplayTrack::Settle() {
    if (!unsettled_)
        return;
    unsettled_ = false;
    // tracker_ holds the first taken_ bearings (its trails reach that far): back to the last
    // checkpoint within them, or to the start, and on from there.
    const std::size_t usable = std::min(taken_ / every_, checkpoints_.size());
    checkpoints_.resize(usable);
    std::size_t from = 0;
    if (usable) {
        tracker_.Restore(checkpoints_.back());
        from = usable * every_;
    } else {
        tracker_ = TTracker(tracker_.Options());
    }
    for (std::size_t i = from; i < kept_.size(); ++i)
        Take(i);
}

} // namespace track
