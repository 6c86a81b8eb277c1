#include "fixexport/writers.h"

#include "platform/cp1252.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include <QBuffer>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fixexport {

namespace {

// A Windows-1252 name as UTF-8.
QByteArray Utf8(const std::string& cp1252) {
    return platform::fromCp1252(cp1252).toUtf8();
}

// Longitude or latitude to 7 decimals (about a centimetre), as every format writes them.
void AppendCoord(QByteArray& out, double v) {
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%.7f", v);
    out.append(buf, n);
}

// The same position as a JSON number: the 7-decimal text without its trailing zeros, which is
// the shortest text that reads back as the rounded value.
void AppendJsonCoord(QByteArray& out, double v) {
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%.7f", v);
    while (n > 0 && buf[n - 1] == '0')
        --n;
    if (n > 0 && buf[n - 1] == '.')
        --n;
    if (n == 2 && buf[0] == '-' && buf[1] == '0')
        n = 1, buf[0] = '0';
    out.append(buf, n);
}

// A double as JSON: the shortest text that reads back as the same value.
void AppendJsonNumber(QByteArray& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<qsizetype>(r.ptr - buf));
}

void AppendInt(QByteArray& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<qsizetype>(r.ptr - buf));
}

void AppendFixed(QByteArray& out, double v, int decimals) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    out.append(buf, n);
}

// A JSON string of UTF-8 text, quotes included.
void AppendJsonString(QByteArray& out, const QByteArray& utf8) {
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// XML character data or an attribute value of UTF-8 text. Characters XML 1.0 cannot carry
// at all (controls other than tab and line ends) become U+FFFD.
void AppendXmlText(QByteArray& out, const QByteArray& utf8) {
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += "\xEF\xBF\xBD";
            else
                out += ch;
        }
    }
}

void AppendXmlElement(QByteArray& out, const char* name, const QByteArray& utf8) {
    out += '<';
    out += name;
    out += '>';
    AppendXmlText(out, utf8);
    out += "</";
    out += name;
    out += '>';
}

// "lon,lat,0 lon,lat,0 ..." for KML.
void AppendKmlCoordinates(QByteArray& out, const std::vector<posest::TGeoPoint>& pts) {
    out += "<coordinates>";
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0)
            out += ' ';
        AppendCoord(out, pts[i].Longitude);
        out += ',';
        AppendCoord(out, pts[i].Latitude);
        out += ",0";
    }
    out += "</coordinates>";
}

// The date and time parts of an instant in UTC, from its milliseconds since 1970 (the civil
// calendar's days from Howard Hinnant's algorithm), to avoid QDateTime's text formatting,
// which a day's export would call a million times.
void AppendIsoTime(QByteArray& out, const QDateTime& when) {
    if (!when.isValid()) {
        out += when.toUTC().toString(Qt::ISODateWithMs).toUtf8();
        return;
    }
    const long long ms = when.toMSecsSinceEpoch();
    long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const long long inDay = ms - days * 86400000;
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++year;
    if (year < 0 || year > 9999) {
        out += when.toUTC().toString(Qt::ISODateWithMs).toUtf8();
        return;
    }
    char buf[32];
    const int n = std::snprintf(
        buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", year, month, day,
        inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
    out.append(buf, n);
}

} // namespace

QString IsoTime(const QDateTime& when) {
    QByteArray out;
    AppendIsoTime(out, when);
    return QString::fromLatin1(out);
}

std::vector<posest::TGeoPoint> BearingLine(const TExportBearing& bearing,
                                           const TExportStyle& style) {
    const auto& g = GeographicLib::Geodesic::WGS84();
    const int n = std::max(2, style.LinePoints);
    std::vector<posest::TGeoPoint> pts;
    pts.reserve(static_cast<std::size_t>(n));
    pts.push_back({bearing.Latitude, bearing.Longitude});
    // One geodesic from the site, its points taken along it (cheaper than a direct problem
    // solved for each point).
    const GeographicLib::GeodesicLine line =
        g.Line(bearing.Latitude, bearing.Longitude, bearing.Bearing,
               GeographicLib::Geodesic::LATITUDE | GeographicLib::Geodesic::LONGITUDE |
                   GeographicLib::Geodesic::DISTANCE_IN);
    for (int i = 1; i < n; ++i) {
        posest::TGeoPoint p;
        line.Position(style.LineLength * i / (n - 1), p.Latitude, p.Longitude);
        pts.push_back(p);
    }
    return pts;
}

std::vector<posest::TGeoPoint> EllipseRing(const posest::TGeoFix& fix, const TExportStyle& style) {
    // EllipseOutline runs clockwise (from the major axis towards the minor axis, which lies 90
    // degrees clockwise of it); both formats ask for counter-clockwise outer rings.
    std::vector<posest::TGeoPoint> ring = posest::EllipseOutline(fix, style.EllipsePoints);
    std::reverse(ring.begin(), ring.end());
    return ring;
}

namespace {

using Points = std::vector<posest::TGeoPoint>;

// Longitudes made continuous along the points: each within 180 degrees of the one before, so
// that a geometry crossing 180 degrees runs past it (to 181, say) instead of jumping.
Points Unwrapped(Points pts) {
    for (std::size_t i = 1; i < pts.size(); ++i) {
        while (pts[i].Longitude - pts[i - 1].Longitude > 180)
            pts[i].Longitude -= 360;
        while (pts[i].Longitude - pts[i - 1].Longitude < -180)
            pts[i].Longitude += 360;
    }
    return pts;
}

// The meridian an unwrapped geometry runs past (180 or -180), or 0 when it stays inside.
double CrossedEdge(const Points& pts) {
    for (const auto& p : pts) {
        if (p.Longitude > 180)
            return 180;
        if (p.Longitude < -180)
            return -180;
    }
    return 0;
}

posest::TGeoPoint AtEdge(const posest::TGeoPoint& a, const posest::TGeoPoint& b, double edge) {
    const double t = (edge - a.Longitude) / (b.Longitude - a.Longitude);
    return {a.Latitude + t * (b.Latitude - a.Latitude), edge};
}

// A piece back into -180..180 (all of it lies on one side of the edge).
Points Normalised(Points piece) {
    double sum = 0;
    for (const auto& p : piece)
        sum += p.Longitude;
    const double mean = piece.empty() ? 0 : sum / static_cast<double>(piece.size());
    const double shift = mean > 180 ? -360 : mean < -180 ? 360 : 0;
    for (auto& p : piece)
        p.Longitude += shift;
    return piece;
}

// A line cut where it crosses 180 degrees, as GeoJSON asks: the pieces meet at the edge.
std::vector<Points> CutLine(const Points& line) {
    const Points u = Unwrapped(line);
    const double edge = CrossedEdge(u);
    if (edge == 0)
        return {line};
    std::vector<Points> pieces;
    Points current;
    for (std::size_t i = 0; i < u.size(); ++i) {
        current.push_back(u[i]);
        if (i + 1 < u.size() && (u[i].Longitude - edge) * (u[i + 1].Longitude - edge) < 0) {
            const posest::TGeoPoint cut = AtEdge(u[i], u[i + 1], edge);
            current.push_back(cut);
            pieces.push_back(Normalised(std::move(current)));
            current = {cut};
        }
    }
    if (current.size() > 1)
        pieces.push_back(Normalised(std::move(current)));
    return pieces;
}

// The part of a closed ring on one side of the meridian `edge` (Sutherland-Hodgman), closed.
Points ClipRing(const Points& ring, double edge, bool west) {
    auto inside = [&](const posest::TGeoPoint& p) {
        return west ? p.Longitude <= edge : p.Longitude >= edge;
    };
    Points out;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[i + 1];
        if (inside(a))
            out.push_back(a);
        if (inside(a) != inside(b))
            out.push_back(AtEdge(a, b, edge));
    }
    if (!out.empty())
        out.push_back(out.front());
    return out;
}

// A closed ring cut where it crosses 180 degrees into the rings on either side.
std::vector<Points> CutRing(const Points& ring) {
    const Points u = Unwrapped(ring);
    const double edge = CrossedEdge(u);
    if (edge == 0)
        return {ring};
    std::vector<Points> rings;
    for (const bool west : {true, false})
        if (Points part = ClipRing(u, edge, west); part.size() >= 4)
            rings.push_back(Normalised(std::move(part)));
    return rings;
}

void AppendJsonLine(QByteArray& out, const Points& pts) {
    out += '[';
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[';
        AppendJsonCoord(out, pts[i].Longitude);
        out += ',';
        AppendJsonCoord(out, pts[i].Latitude);
        out += ']';
    }
    out += ']';
}

void AppendJsonLineGeometry(QByteArray& out, const Points& line) {
    const std::vector<Points> pieces = CutLine(line);
    if (pieces.size() == 1) {
        out += R"({"type":"LineString","coordinates":)";
        AppendJsonLine(out, pieces[0]);
    } else {
        out += R"({"type":"MultiLineString","coordinates":[)";
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                out += ',';
            AppendJsonLine(out, pieces[i]);
        }
        out += ']';
    }
    out += '}';
}

void AppendJsonRingGeometry(QByteArray& out, const Points& ring) {
    const std::vector<Points> rings = CutRing(ring);
    if (rings.size() == 1) {
        out += R"({"type":"Polygon","coordinates":[)";
        AppendJsonLine(out, rings[0]);
        out += ']';
    } else {
        out += R"({"type":"MultiPolygon","coordinates":[)";
        for (std::size_t i = 0; i < rings.size(); ++i) {
            if (i > 0)
                out += ',';
            out += '[';
            AppendJsonLine(out, rings[i]);
            out += ']';
        }
        out += ']';
    }
    out += '}';
}

void AppendJsonNames(QByteArray& out, const std::vector<std::string>& names) {
    out += '[';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendJsonString(out, Utf8(names[i]));
    }
    out += ']';
}

// One CSV field: quoted when it holds a comma, a quote or a line break (quotes doubled).
void AppendCsvField(QByteArray& out, const QByteArray& v) {
    if (!v.contains(',') && !v.contains('"') && !v.contains('\n') && !v.contains('\r')) {
        out += v;
        return;
    }
    out += '"';
    for (const char c : v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A text field (a name) that a spreadsheet would take as a formula, = + - @ first or a tab or
// line break that starts a cell, gets an apostrophe in front: names come from settings and
// playback files that may have been made by someone else, and the file is made to be opened
// in a spreadsheet. Numbers are written by this program and never guarded.
QByteArray CsvText(const QByteArray& v) {
    static const QByteArray starts = QByteArrayLiteral("=+-@\t\r\n");
    if (!v.isEmpty() && starts.contains(v.front()))
        return '\'' + v;
    return v;
}

// A list of names in one field, as a JSON array of strings: any name reads back whole, commas,
// semicolons and quotes included. The field starts with "[", so no spreadsheet runs it.
QByteArray CsvNames(const std::vector<std::string>& names) {
    QByteArray out;
    AppendJsonNames(out, names);
    return out;
}

constexpr char kCsvHeader[] = "kind,time,site,latitude,longitude,bearing,strength,channel,"
                              "rejected,semi_major_m,semi_minor_m,major_azimuth_deg,used\r\n";

constexpr char kCsvTrackColumns[] = ",track,speed_kmh";
constexpr char kKmlTrackStyle[] =
    R"(<Style id="track"><LineStyle><color>ff00a5ff</color><width>3</width></LineStyle></Style>)";
constexpr char kGxNamespace[] = "http://www.google.com/kml/ext/2.2";

constexpr char kKmlStart[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2">)"
    "<Document><name>";
constexpr char kKmlStyles[] =
    "</name>"
    R"(<Style id="bearing"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle>)"
    "<PolyStyle><fill>0</fill></PolyStyle></Style>"
    R"(<Style id="rejected"><LineStyle><color>ff808080</color><width>1</width></LineStyle>)"
    "<PolyStyle><fill>0</fill></PolyStyle></Style>"
    R"(<Style id="fix"><LineStyle><color>ff000000</color><width>3</width></LineStyle>)"
    "<PolyStyle><fill>0</fill></PolyStyle></Style>"
    "<Folder><name>Bearings</name>";

void AppendKmlData(QByteArray& out, const char* name, const QByteArray& utf8) {
    out += R"(<Data name=")";
    out += name;
    out += R"("><value>)";
    AppendXmlText(out, utf8);
    out += "</value></Data>";
}

void AppendKmlTimeStamp(QByteArray& out, const QDateTime& t) {
    out += "<TimeStamp><when>";
    AppendIsoTime(out, t);
    out += "</when></TimeStamp>";
}

QByteArray Fixed(double v, int decimals) {
    QByteArray out;
    AppendFixed(out, v, decimals);
    return out;
}

QByteArray Number(long long v) {
    QByteArray out;
    AppendInt(out, v);
    return out;
}

// Text handed on in blocks of about this size.
constexpr qsizetype kBlock = 256 * 1024;
// Fix text kept in memory up to this size before the spool moves to a temporary file.
constexpr qsizetype kSpoolInMemory = 4 * 1024 * 1024;

} // namespace

struct TExportWriter::Impl {
    TExportFormat format;
    QIODevice& out;
    TExportStyle style;
    QByteArray text;   // made, not yet handed to `out`
    QByteArray spool;  // fix text not yet in the spool file
    QByteArray tracks; // track text, written after the fixes
    std::unique_ptr<QTemporaryFile> spoolFile;
    long long bearings = 0;
    long long fixes = 0;
    long long trackCount = 0;
    QString error;

    Impl(TExportFormat f, QIODevice& o, TExportStyle s) : format(f), out(o), style(std::move(s)) {}

    void Fail(const QString& why) {
        if (error.isEmpty())
            error = why;
    }

    void Hand(QByteArray& bytes, QIODevice& to) {
        if (error.isEmpty() && !bytes.isEmpty() && to.write(bytes) != bytes.size())
            Fail(to.errorString());
        bytes.clear();
    }

    void Flush(bool all) {
        if (all || text.size() >= kBlock)
            Hand(text, out);
        if (spool.size() < (all ? 1 : kSpoolInMemory) || !error.isEmpty())
            return;
        if (!spoolFile) {
            spoolFile = std::make_unique<QTemporaryFile>();
            if (!spoolFile->open()) {
                Fail(QStringLiteral("no temporary file for the fixes: ") +
                     spoolFile->errorString());
                return;
            }
        }
        Hand(spool, *spoolFile);
    }

    void Start() {
        switch (format) {
        case TExportFormat::Kml:
            text += kKmlStart;
            AppendXmlText(text, QByteArray::fromStdString(style.Name));
            text += kKmlStyles;
            if (style.Tracks)
                text += kKmlTrackStyle;
            break;
        case TExportFormat::GeoJson:
            text += R"({"type":"FeatureCollection","features":[)";
            break;
        case TExportFormat::Csv:
            text += kCsvHeader;
            if (style.Tracks)
                text.insert(text.size() - 2, kCsvTrackColumns);
            break;
        }
    }

    // The end of a CSV line, with the track columns (empty) where the file has them.
    const char* CsvEnd() const { return style.Tracks ? ",,\r\n" : "\r\n"; }

    void Track(const TExportTrack& t) {
        if (!style.Tracks || t.Points.size() < 2)
            return;
        QByteArray& o = tracks;
        const QByteArray channel = Utf8(t.Channel);
        const QByteArray name = "Track " + Number(t.Id);
        switch (format) {
        case TExportFormat::Kml:
            o += "<Placemark>";
            AppendXmlElement(o, "name", name);
            o += "<TimeSpan><begin>";
            AppendIsoTime(o, t.Points.front().Time);
            o += "</begin><end>";
            AppendIsoTime(o, t.Points.back().Time);
            o += "</end></TimeSpan><styleUrl>#track</styleUrl><ExtendedData>";
            AppendKmlData(o, "track", Number(t.Id));
            AppendKmlData(o, "channel", channel);
            o += "</ExtendedData><gx:Track xmlns:gx=\"";
            o += kGxNamespace;
            o += "\"><altitudeMode>clampToGround</altitudeMode>";
            for (const TExportTrackPoint& p : t.Points) {
                o += "<when>";
                AppendIsoTime(o, p.Time);
                o += "</when>";
            }
            for (const TExportTrackPoint& p : t.Points) {
                o += "<gx:coord>";
                AppendCoord(o, p.Longitude);
                o += ' ';
                AppendCoord(o, p.Latitude);
                o += " 0</gx:coord>";
            }
            o += "</gx:Track></Placemark>";
            break;
        case TExportFormat::GeoJson: {
            o += R"(,{"type":"Feature","geometry":{"type":"LineString","coordinates":[)";
            for (std::size_t i = 0; i < t.Points.size(); ++i) {
                o += i ? ",[" : "[";
                AppendJsonCoord(o, t.Points[i].Longitude);
                o += ',';
                AppendJsonCoord(o, t.Points[i].Latitude);
                o += ']';
            }
            o += R"(]},"properties":{"kind":"track","track":)";
            AppendInt(o, t.Id);
            o += R"(,"channel":)";
            AppendJsonString(o, channel);
            o += R"(,"time":")";
            AppendIsoTime(o, t.Points.front().Time);
            o += R"(","times":[)";
            for (std::size_t i = 0; i < t.Points.size(); ++i) {
                o += i ? ",\"" : "\"";
                AppendIsoTime(o, t.Points[i].Time);
                o += '"';
            }
            o += R"(],"course_deg":[)";
            for (std::size_t i = 0; i < t.Points.size(); ++i) {
                if (i)
                    o += ',';
                AppendFixed(o, t.Points[i].Course, 1);
            }
            o += R"(],"speed_kmh":[)";
            for (std::size_t i = 0; i < t.Points.size(); ++i) {
                if (i)
                    o += ',';
                AppendFixed(o, t.Points[i].SpeedKmh, 1);
            }
            o += "]}}";
            break;
        }
        case TExportFormat::Csv:
            for (const TExportTrackPoint& p : t.Points) {
                o += "track,";
                AppendIsoTime(o, p.Time);
                o += ',';
                AppendCsvField(o, name);
                o += ',';
                AppendCoord(o, p.Latitude);
                o += ',';
                AppendCoord(o, p.Longitude);
                o += ',';
                AppendInt(o, std::lround(p.Course) % 360);
                o += ",,";
                AppendCsvField(o, CsvText(channel));
                o += ",,";
                AppendFixed(o, p.SemiMajor, 1);
                o += ',';
                AppendFixed(o, p.SemiMinor, 1);
                o += ',';
                AppendFixed(o, p.MajorAzimuth, 1);
                o += ",,";
                AppendInt(o, t.Id);
                o += ',';
                AppendFixed(o, p.SpeedKmh, 1);
                o += "\r\n";
            }
            break;
        }
        ++trackCount;
    }

    void Bearing(const TExportBearing& b) {
        const QByteArray site = Utf8(b.Site);
        const QByteArray channel = Utf8(b.Channel);
        switch (format) {
        case TExportFormat::Kml:
            text += "<Placemark>";
            AppendXmlElement(text, "name", site + ' ' + Number(b.Bearing));
            AppendKmlTimeStamp(text, b.Time);
            text += b.Rejected ? "<styleUrl>#rejected</styleUrl>" : "<styleUrl>#bearing</styleUrl>";
            text += "<ExtendedData>";
            AppendKmlData(text, "site", site);
            AppendKmlData(text, "bearing", Number(b.Bearing));
            AppendKmlData(text, "strength", Number(b.Strength));
            AppendKmlData(text, "channel", channel);
            AppendKmlData(text, "rejected", b.Rejected ? "true" : "false");
            text += "</ExtendedData><LineString><tessellate>1</tessellate>";
            AppendKmlCoordinates(text, BearingLine(b, style));
            text += "</LineString></Placemark>";
            break;
        case TExportFormat::GeoJson:
            if (bearings > 0)
                text += ',';
            text += R"({"type":"Feature","geometry":)";
            AppendJsonLineGeometry(text, BearingLine(b, style));
            text += R"(,"properties":{"kind":"bearing","time":")";
            AppendIsoTime(text, b.Time);
            text += R"(","site":)";
            AppendJsonString(text, site);
            text += R"(,"bearing":)";
            AppendInt(text, b.Bearing);
            text += R"(,"strength":)";
            AppendInt(text, b.Strength);
            text += R"(,"channel":)";
            AppendJsonString(text, channel);
            text += b.Rejected ? R"(,"rejected":true}})" : R"(,"rejected":false}})";
            break;
        case TExportFormat::Csv:
            text += "bearing,";
            AppendIsoTime(text, b.Time);
            text += ',';
            AppendCsvField(text, CsvText(site));
            text += ',';
            AppendCoord(text, b.Latitude);
            text += ',';
            AppendCoord(text, b.Longitude);
            text += ',';
            AppendInt(text, b.Bearing);
            text += ',';
            AppendInt(text, b.Strength);
            text += ',';
            AppendCsvField(text, CsvText(channel));
            text += b.Rejected ? ",1,,,," : ",0,,,,";
            text += CsvEnd();
            break;
        }
        ++bearings;
        Flush(false);
    }

    void Fix(const TExportFix& f) {
        QByteArray& o = spool;
        const QByteArray channel = Utf8(f.Channel);
        switch (format) {
        case TExportFormat::Kml:
            o += "<Placemark><name>Fix ";
            AppendIsoTime(o, f.Time);
            o += "</name>";
            AppendKmlTimeStamp(o, f.Time);
            o += "<styleUrl>#fix</styleUrl><ExtendedData>";
            AppendKmlData(o, "semi_major_m", Fixed(f.Fix.SemiMajor, 1));
            AppendKmlData(o, "semi_minor_m", Fixed(f.Fix.SemiMinor, 1));
            AppendKmlData(o, "major_azimuth_deg", Fixed(f.Fix.MajorAzimuth, 1));
            // One element a name, so that a name with commas in it reads back as one name.
            for (const std::string& name : f.UsedSites)
                AppendKmlData(o, "used", Utf8(name));
            for (const std::string& name : f.Rejected)
                AppendKmlData(o, "rejected", Utf8(name));
            AppendKmlData(o, "channel", channel);
            o += "</ExtendedData><MultiGeometry><Point>";
            AppendKmlCoordinates(o, {{f.Fix.Latitude, f.Fix.Longitude}});
            o += "</Point><Polygon><tessellate>1</tessellate><outerBoundaryIs><LinearRing>";
            AppendKmlCoordinates(o, EllipseRing(f.Fix, style));
            o += "</LinearRing></outerBoundaryIs></Polygon></MultiGeometry></Placemark>";
            break;
        case TExportFormat::GeoJson:
            // Each fix starts with a comma; Finish drops the first one when no bearing came.
            o += R"(,{"type":"Feature","geometry":{"type":"Point","coordinates":[)";
            AppendJsonCoord(o, f.Fix.Longitude);
            o += ',';
            AppendJsonCoord(o, f.Fix.Latitude);
            o += R"(]},"properties":{"kind":"fix","time":")";
            AppendIsoTime(o, f.Time);
            o += R"(","semi_major_m":)";
            AppendJsonNumber(o, f.Fix.SemiMajor);
            o += R"(,"semi_minor_m":)";
            AppendJsonNumber(o, f.Fix.SemiMinor);
            o += R"(,"major_azimuth_deg":)";
            AppendJsonNumber(o, f.Fix.MajorAzimuth);
            o += R"(,"used":)";
            AppendJsonNames(o, f.UsedSites);
            o += R"(,"rejectedSites":)";
            AppendJsonNames(o, f.Rejected);
            o += R"(,"channel":)";
            AppendJsonString(o, channel);
            o += R"(}},{"type":"Feature","geometry":)";
            AppendJsonRingGeometry(o, EllipseRing(f.Fix, style));
            o += R"(,"properties":{"kind":"ellipse","time":")";
            AppendIsoTime(o, f.Time);
            o += R"("}})";
            break;
        case TExportFormat::Csv:
            o += "fix,";
            AppendIsoTime(o, f.Time);
            o += ",,";
            AppendCoord(o, f.Fix.Latitude);
            o += ',';
            AppendCoord(o, f.Fix.Longitude);
            o += ",,,";
            AppendCsvField(o, CsvText(channel));
            o += ',';
            AppendCsvField(o, CsvNames(f.Rejected));
            o += ',';
            AppendFixed(o, f.Fix.SemiMajor, 1);
            o += ',';
            AppendFixed(o, f.Fix.SemiMinor, 1);
            o += ',';
            AppendFixed(o, f.Fix.MajorAzimuth, 1);
            o += ',';
            AppendCsvField(o, CsvNames(f.UsedSites));
            o += CsvEnd();
            break;
        }
        ++fixes;
        Flush(false);
    }

    bool Finish(QString* why) {
        switch (format) {
        case TExportFormat::Kml:
            text += "</Folder><Folder><name>Fixes</name>";
            break;
        case TExportFormat::GeoJson:
        case TExportFormat::Csv:
            break;
        }
        Flush(true);
        // The fixes: the spool file's text, then what is still in memory.
        bool dropComma = format == TExportFormat::GeoJson && bearings == 0 && fixes > 0;
        auto copy = [&](QByteArray block) {
            if (dropComma && !block.isEmpty()) {
                block.remove(0, 1);
                dropComma = false;
            }
            Hand(block, out);
        };
        if (spoolFile && error.isEmpty()) {
            if (!spoolFile->seek(0))
                Fail(spoolFile->errorString());
            while (error.isEmpty()) {
                QByteArray block = spoolFile->read(kBlock);
                if (block.isEmpty())
                    break;
                copy(std::move(block));
            }
        }
        copy(std::exchange(spool, {}));
        if (style.Tracks) {
            if (format == TExportFormat::Kml)
                Hand(text += "</Folder><Folder><name>Tracks</name>", out);
            if (format == TExportFormat::GeoJson && bearings == 0 && fixes == 0 && trackCount > 0)
                tracks.remove(0, 1);
            Hand(tracks, out);
        }
        switch (format) {
        case TExportFormat::Kml:
            text += "</Folder></Document></kml>\n";
            break;
        case TExportFormat::GeoJson:
            text += "]}";
            break;
        case TExportFormat::Csv:
            break;
        }
        Hand(text, out);
        spoolFile.reset();
        if (!error.isEmpty() && why)
            *why = error;
        return error.isEmpty();
    }
};

TExportWriter::TExportWriter(TExportFormat format, QIODevice& out, TExportStyle style)
    : impl_(std::make_unique<Impl>(format, out, std::move(style))) {
    impl_->Start();
}

TExportWriter::~TExportWriter() = default;

void TExportWriter::Bearing(const TExportBearing& bearing) {
    impl_->Bearing(bearing);
}

void TExportWriter::Fix(const TExportFix& fix) {
    impl_->Fix(fix);
}

void TExportWriter::Track(const TExportTrack& track) {
    impl_->Track(track);
}

bool TExportWriter::Finish(QString* why) {
    return impl_->Finish(why);
}

namespace {

QByteArray WholeFile(TExportFormat format, const TExportSet& set, const TExportStyle& style) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TExportWriter writer(format, buffer, style);
    for (const TExportBearing& b : set.Bearings)
        writer.Bearing(b);
    for (const TExportFix& f : set.Fixes)
        writer.Fix(f);
    for (const TExportTrack& t : set.Tracks)
        writer.Track(t);
    writer.Finish();
    return bytes;
}

} // namespace

QByteArray ToKml(const TExportSet& set, const TExportStyle& style) {
    return WholeFile(TExportFormat::Kml, set, style);
}

QByteArray ToGeoJson(const TExportSet& set, const TExportStyle& style) {
    return WholeFile(TExportFormat::GeoJson, set, style);
}

QByteArray ToCsv(const TExportSet& set, const TExportStyle& style) {
    return WholeFile(TExportFormat::Csv, set, style);
}

bool SaveExport(const QString& path, const QByteArray& bytes, QString* why) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

bool SaveExport(const QString& path, TExportFormat format,
                const std::function<bool(TExportWriter&)>& fill, const TExportStyle& style,
                QString* why) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    TExportWriter writer(format, file, style);
    if (!fill(writer)) {
        file.cancelWriting();
        return false;
    }
    QString error;
    if (!writer.Finish(&error) || !file.commit()) {
        if (why)
            *why = error.isEmpty() ? file.errorString() : error;
        return false;
    }
    return true;
}

} // namespace fixexport
