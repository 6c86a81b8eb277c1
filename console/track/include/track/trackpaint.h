#pragma once
// Drawing a track on the map (through the site overlay's painter, after the fix) and its line
// for the status bar.
#include "track/tracker.h"

#include <string>

class QPainter;

namespace geo {
class TMapTransform;
}

namespace track {

// What of the track is drawn; nothing by default.
struct TTrackView {
    bool Trail = false;      // the fading trail of positions and the current one
    bool Region = false;     // the current 95% region (dashed where it is the contour)
    bool Arrow = false;      // course and speed: an arrow to where a minute takes it
    bool Prediction = false; // the position PredictSeconds ahead of the newest bearing
    double TrailSeconds = 600;
    double PredictSeconds = 10;
    bool Any() const { return Trail || Region || Arrow || Prediction; }
};

// Draws the tracker's current track in map-control pixels.
void PaintTrack(QPainter& canvas, const geo::TMapTransform& map, const TTracker& tracker,
                const TTrackView& view);

// The status bar's text of a track (Windows-1252), e.g. "Track 3: 60\xB0 30 km/h", or
// "Track 3: still" while its speed is within its own 95% error of none; empty for no track.
std::string TrackStatusText(const TTrackState& state);

} // namespace track
