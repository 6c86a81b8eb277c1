#pragma once
// What the field view shows, taken from the live site collection on the user-interface thread
// (a copy of a few values per site: cheap enough for every repaint), and its text for the
// page, made on the server's thread.
//
// The bearings and the fix are the exports' (fixexport::FromSites): a bearing of 0 or more of
// every enabled site and virtual site, marked rejected when the fix left it out. The snapshot
// adds what the console's picture shows of each: the site's colour and line width, and a
// dimmed line (drawn gray, as on the console).
//
// The page's text is one JSON object:
//   {"seq": n, "time": "2026-12-24T06:15:42.123Z", "channel": "...",
//    "sites": [{"name", "lat", "lon", "colour": "#rrggbb", "width", "virtual",
//               "bearing" (null without), "signal", "dimmed", "rejected",
//               "line": [[lat, lon], ...] (only with a bearing)}],
//    "fix": null or {"lat", "lon", "semi_major_m", "semi_minor_m", "major_azimuth_deg",
//                    "used", "ellipse": [[lat, lon], ...]},
//    "track": [[lat, lon], ...]}
// Names are converted from Windows-1252. Latitude and longitude of the fix are written in
// full precision, every other position to 7 decimals.
#include "fixexport/exportdata.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <string>
#include <vector>

namespace sites {
class TSites;
}

namespace webview {

struct TViewSite {
    std::string Name; // Windows-1252
    double Latitude = 0;
    double Longitude = 0;
    std::uint32_t Colour = 0; // sites::TColor
    int LineWidth = 1;
    bool Virtual = false;
    int Bearing = -1; // -1: none shown
    int Signal = 0;
    bool Dimmed = false;
    bool Rejected = false;
};

struct TTrackPoint {
    double Latitude = 0;
    double Longitude = 0;
};

struct TViewSnapshot {
    std::uint64_t Seq = 0;
    QDateTime Time;
    std::string Channel; // Windows-1252
    std::vector<TViewSite> Sites;
    std::optional<fixexport::TExportFix> Fix;
    // The transmitter's track, oldest first; empty while the console keeps none.
    std::vector<TTrackPoint> Track;
    double LineLength = 50000; // metres of each bearing line
};

// Every enabled site and virtual site (in the estimate's order) with its bearing as the
// console shows it, and the collection's fix on the ellipsoid when valid.
TViewSnapshot TakeSnapshot(const sites::TSites& sites, const QDateTime& now,
                           const std::string& channel = {});

// The page's JSON text of a snapshot.
QByteArray SnapshotJson(const TViewSnapshot& snapshot);

} // namespace webview
