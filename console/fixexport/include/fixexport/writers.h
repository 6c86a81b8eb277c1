#pragma once
// The export files, each built by one pure function from a TExportSet (texts in UTF-8, names
// converted from Windows-1252; times in UTC, ISO 8601 with milliseconds and "Z"):
//
//   KML      (OGC KML 2.2)  a Document with the folders "Bearings" (a Placemark per bearing:
//            TimeStamp, style "#bearing" or "#rejected", ExtendedData site / bearing /
//            strength / channel / rejected, a tessellated LineString from the site) and
//            "Fixes" (a Placemark per fix: TimeStamp, ExtendedData of the ellipse, a Data
//            element "used" per site in the fix and "rejected" per site left out, a
//            MultiGeometry of the Point and the ellipse Polygon).
//   GeoJSON  (RFC 7946)     a FeatureCollection: a LineString Feature per bearing (properties
//            kind "bearing", site, bearing, strength, channel, rejected (true or false), time),
//            a Point per fix (kind "fix", semi_major_m, semi_minor_m, major_azimuth_deg, used
//            and rejectedSites (lists of names), time, channel) and a Polygon per ellipse
//            (kind "ellipse", time).
//   CSV      (RFC 4180)     one header line and a line per bearing and per fix:
//            kind,time,site,latitude,longitude,bearing,strength,channel,rejected,
//            semi_major_m,semi_minor_m,major_azimuth_deg,used
//            (on a fix line, rejected and used are lists of names written as JSON arrays of
//            strings, so that any name reads back whole)
//
// Tracks, where the style asks for them (off by default: the files are then exactly as
// without), follow the fixes: in KML a folder "Tracks" with a Placemark per track (TimeSpan,
// style "#track", ExtendedData track / channel, a gx:Track of its times and positions); in
// GeoJSON a LineString Feature per track (properties kind "track", track, channel, time of its
// first point, and the arrays times, course_deg, speed_kmh with one entry per position); in
// CSV a line per track point of kind "track" (bearing: the course, rounded; the point's
// ellipse in the ellipse columns) and two more columns on every line, track and speed_kmh.
// A track of fewer than two points is no line and is left out.
//
// Geometry: a bearing line follows the geodesic from its site for LineLength metres; the
// ellipse is the estimate's outline (EllipseOutline), counter-clockwise and closed.
// Positions are written as longitude, latitude (both formats' order) to 7 decimals. In GeoJSON
// a line or an ellipse that crosses 180 degrees is cut there into a MultiLineString or a
// MultiPolygon whose parts each stay on one side (longitudes within -180..180).
#include "fixexport/exportdata.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace fixexport {

struct TExportStyle {
    std::string Name = "Azimark"; // the KML document's name (UTF-8)
    double LineLength = 50000;    // metres of each bearing line
    // Points along each line (the geodesic, tessellated). Three keep a 50 km line within some
    // 15 m of the geodesic on any map (bearings are good to a degree or two, 1 km there), and
    // a day of bearings in a size a map program still opens.
    int LinePoints = 3;
    int EllipsePoints = 73; // points of each ellipse ring (closed)
    bool Tracks = false;    // write the tracks handed to the writer
};

// The points of a bearing line: the site first, then along the geodesic.
std::vector<posest::TGeoPoint> BearingLine(const TExportBearing& bearing,
                                           const TExportStyle& style);
// The ellipse ring, counter-clockwise (seen from above), first point repeated at the end.
std::vector<posest::TGeoPoint> EllipseRing(const posest::TGeoFix& fix, const TExportStyle& style);

enum class TExportFormat { Kml, GeoJson, Csv };

// Writes one export file while its bearings and fixes come, without the whole document in
// memory: the text goes to `out` in blocks as it is made. Every format lists the bearings
// before the fixes, so the fixes' text waits in a spool (memory, then a temporary file past a
// few megabytes) until Finish writes it after the last bearing and closes the document.
// Nothing is written to `out` after a write to it failed; Finish then says why.
class TExportWriter {
public:
    TExportWriter(TExportFormat format, QIODevice& out, TExportStyle style = {});
    ~TExportWriter();
    TExportWriter(const TExportWriter&) = delete;
    TExportWriter& operator=(const TExportWriter&) = delete;

    void Bearing(const TExportBearing& bearing);
    void Fix(const TExportFix& fix);
    // A whole track, written after the fixes (held in memory until Finish: a day's track at a
    // point a second is a few megabytes). Passed over unless the style asks for tracks.
    void Track(const TExportTrack& track);
    // The fixes after the bearings, the document's end, everything handed to `out`.
    bool Finish(QString* why = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The whole file of a set at once, through the same writer.
QByteArray ToKml(const TExportSet& set, const TExportStyle& style = {});
QByteArray ToGeoJson(const TExportSet& set, const TExportStyle& style = {});
QByteArray ToCsv(const TExportSet& set, const TExportStyle& style = {});

// "2026-12-24T06:15:42.123Z".
QString IsoTime(const QDateTime& when);

// Writes the bytes to a temporary file beside `path` and renames it into place, so that a
// failure never leaves half a file. False (with the reason in `why`) when it cannot.
bool SaveExport(const QString& path, const QByteArray& bytes, QString* why = nullptr);
// The same for a file made by a writer: `fill` hands the writer its bearings and fixes (and
// returns false to give up, with nothing written); the file replaces `path` only once whole.
bool SaveExport(const QString& path, TExportFormat format,
                const std::function<bool(TExportWriter&)>& fill, const TExportStyle& style = {},
                QString* why = nullptr);

} // namespace fixexport
