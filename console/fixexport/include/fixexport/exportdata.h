#pragma once
// What the exports share with others: bearings (each a line from its site) and geodesic fixes
// with their 95% ellipses, gathered from the live site collection or from a playback file.
//
// From a playback file the records are replayed in file order through the playback reader of
// the records library: each usable record sets its site's current bearing (records whose site
// index, bearing or time is unusable are passed over, as the replay passes them over), a
// bearing older than the hold time is dropped, a change of channel drops every bearing (they
// belong to another transmitter), and the geodesic estimate runs over the current bearings of
// the sites the header has enabled; valid fixes are kept at the pace of FixInterval. With
// bad-bearing rejection the estimate runs after every record, and a bearing is marked rejected
// when the fix made at its own record left it out.
#include "posest/geofix.h"
#include "track/tracker.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sites {
class TSites;
}

namespace fixexport {

struct TExportBearing {
    QDateTime Time;
    std::string Site;    // the site's name, Windows-1252 bytes
    double Latitude = 0; // of the site, signed decimal degrees
    double Longitude = 0;
    int Bearing = 0; // degrees clockwise from north
    int Strength = 0;
    std::string Channel; // Windows-1252; empty for none
    bool Rejected = false;
};

struct TExportFix {
    QDateTime Time;
    posest::TGeoFix Fix;                // Valid
    std::vector<std::string> UsedSites; // names of the bearings in the fix
    std::vector<std::string> Rejected;  // names of the bearings left out
    std::string Channel;
};

// A point of a transmitter's track.
struct TExportTrackPoint {
    QDateTime Time;
    double Latitude = 0, Longitude = 0;
    double Course = 0; // degrees clockwise from north
    double SpeedKmh = 0;
    double SemiMajor = 0, SemiMinor = 0, MajorAzimuth = 0; // 95% ellipse of the position
};

struct TExportTrack {
    int Id = 0;
    std::string Channel;                   // Windows-1252; empty for none
    std::vector<TExportTrackPoint> Points; // in time order
};

struct TExportSet {
    std::vector<TExportBearing> Bearings;
    std::vector<TExportFix> Fixes;
    std::vector<TExportTrack> Tracks; // written only where the style asks for tracks
};

// A tracker's track for the exports: its times (seconds) counted from `zero`.
TExportTrack ExportTrack(const track::TTrackHistory& track, const QDateTime& zero,
                         const std::string& channel = {});
// The same for a track kept on the recording's clock, as the console's trackers keep theirs:
// seconds of the local days the records are stamped in (records::ToDays times 86400).
TExportTrack ExportRecordedTrack(const track::TTrackHistory& track,
                                 const std::string& channel = {});
// The key a tracker is given for a channel's name: bearings of one name belong together.
int TrackChannelKey(const std::string& name);

// The current bearings of the enabled sites of the live collection (a bearing of 0 or more;
// dimmed ones included), virtual sites named "virtual site 1", "virtual site 2", ..., and,
// when `fix` is valid and made from LiveEntries (the collection's own GeoFix is), that fix
// with the names of the bearings it used and left out.
TExportSet FromSites(const sites::TSites& sites, const posest::TGeoFix* fix, const QDateTime& now,
                     const std::string& channel = {});
// The entries for the geodesic estimate from the live collection: every site in list order,
// then every virtual site (disabled ones and ones without a bearing do not take part), the
// order TSites::EstimatePosition uses.
std::vector<posest::TGeoEntry> LiveEntries(const sites::TSites& sites);

struct TPlaybackExportOptions {
    std::uint32_t HoldTime = 60000; // ms a bearing stays current
    // Recorded time (ms) between the fixes kept: a fix is kept when this much has passed since
    // the last one kept or the channel has changed, and the fix after the last record is kept
    // too. 0 keeps the fix of every record. A day of four sites gives some 350 000 records;
    // a fix of each, with its ellipse, made exports of several gigabytes that no map reads.
    std::uint32_t FixInterval = 10000;
    posest::TGeoEstimator Estimator;
    // With these, the bearings of the sites the header enables are followed by a tracker as
    // the replay window follows them (in file order, at their recorded times and places), and
    // its tracks go to the sink after the last record.
    std::optional<track::TTrackOptions> Tracks;
};

struct TPlaybackExportResult {
    TExportSet Set;
    int Records = 0; // records in the file
    int Skipped = 0; // unusable records, or of a site without a readable position
};

struct TPlaybackCounts {
    int Records = 0; // records in the file
    int Skipped = 0; // unusable records, or of a site without a readable position (a site's
                     // recorded position is used, not skipped)
    long long Bearings = 0;
    long long Fixes = 0;
    long long Tracks = 0; // of two positions or more (the writers leave out shorter ones)
};

// Where a replay of a playback file hands its bearings and fixes, in file order.
struct TPlaybackSink {
    std::function<void(const TExportBearing&)> Bearing;
    std::function<void(const TExportFix&)> Fix;
    std::function<void(const TExportTrack&)> Track; // when the options ask for tracks
};

// Reads the playback file and hands on each bearing and each fix kept as it comes, holding
// nothing but the sites' current bearings: the memory does not grow with the file. Nothing,
// with a reason in `why`, when the file cannot be opened or is no playback file.
std::optional<TPlaybackCounts> ReplayPlayback(const QString& path,
                                              const TPlaybackExportOptions& options,
                                              const TPlaybackSink& sink,
                                              std::string* why = nullptr);

// Reads the playback file and builds the set. Nothing, with a reason in `why`, when the file
// cannot be opened or is no playback file.
std::optional<TPlaybackExportResult> FromPlayback(const QString& path,
                                                  const TPlaybackExportOptions& options,
                                                  std::string* why = nullptr);

} // namespace fixexport
