#pragma once
// TReplayTrack: the track of a recording as its replay shows it. Each bearing comes with the
// index of its record in the file, and the track is always the one a straight play from the
// file's start to the record shown makes, however the replay got there: a record shown again
// (a step at the file's end) adds nothing, and a record at or before the last one taken means
// the replay went back (rewound, stepped back, its position bar moved back). The bearings from
// that record on are then forgotten and the track is made again from those before it, so the
// same bearings in give the same track out.
//
// Making it again starts from the latest checkpoint of the tracker before the record (one
// every kCheckpointEvery bearings, a few hundred bytes each) and passes over the bearings
// after it only, so a step back in a day-long recording costs what a few thousand bearings
// cost, not the whole day. While the replay runs backwards record by record the track is only
// emptied (nothing of the later records stays drawn) and made again once, by Settle(), when it
// stops going back. Memory: the bearings taken, some 80 bytes each (a day of four sites polled
// every second, 28 MB).
#include "track/tracker.h"

#include <cstdint>
#include <vector>

namespace track {

class TReplayTrack {
public:
    explicit TReplayTrack(TTrackOptions options = {},
                          std::size_t checkpointEvery = kCheckpointEvery);

    // The bearing of the record of index `record`. After a step back the track stays empty
    // until Settle(); a bearing after the last one taken settles it first.
    void Add(std::int64_t record, const TBearing& bearing);
    // Makes the track again from the bearings kept, when a step back has left it empty.
    void Settle();

    // Empty while a step back waits for Settle().
    const TTracker& Tracker() const { return unsettled_ ? empty_ : tracker_; }
    const TTrackOptions& Options() const { return tracker_.Options(); }
    static constexpr std::size_t kCheckpointEvery = 4096;
    // A step back has emptied the track and it waits for Settle().
    bool Unsettled() const { return unsettled_; }

private:
    struct Kept {
        std::int64_t record = 0;
        TBearing bearing;
    };
    TTracker tracker_; // while unsettled: the track before the step back, for its trails
    TTracker empty_;
    std::vector<Kept> kept_;
    // checkpoints_[i] is the tracker after the first (i + 1) * every_ bearings kept.
    std::vector<TTrackerCheckpoint> checkpoints_;
    std::size_t every_;
    std::size_t taken_ = 0; // while unsettled: the first bearings kept that tracker_ has taken
    void Take(std::size_t index);
    bool unsettled_ = false;
};

} // namespace track
