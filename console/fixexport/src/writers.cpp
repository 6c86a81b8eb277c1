#include "fixexport/writers.h"

#include "platform/cp1252.h"

#include <GeographicLib/Geodesic.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace fixexport {

namespace {

QString Utf(const std::string& cp1252) {
    return platform::fromCp1252(cp1252);
}

QString Coord(double v) {
    return QString::number(v, 'f', 7);
}

QString Num(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// "lon,lat,0 lon,lat,0 ..." for KML.
QString KmlCoordinates(const std::vector<posest::TGeoPoint>& pts) {
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(pts.size()));
    for (const auto& p : pts)
        parts << Coord(p.Longitude) + ',' + Coord(p.Latitude) + ",0";
    return parts.join(' ');
}

QJsonArray JsonPosition(const posest::TGeoPoint& p) {
    // Rounded to 7 decimals as in the KML, so both files carry the same positions.
    return QJsonArray{Coord(p.Longitude).toDouble(), Coord(p.Latitude).toDouble()};
}

QJsonArray JsonLine(const std::vector<posest::TGeoPoint>& pts) {
    QJsonArray a;
    for (const auto& p : pts)
        a.append(JsonPosition(p));
    return a;
}

QStringList Utf(const std::vector<std::string>& names) {
    QStringList out;
    for (const auto& n : names)
        out << Utf(n);
    return out;
}

} // namespace

QString IsoTime(const QDateTime& when) {
    return when.toUTC().toString(Qt::ISODateWithMs);
}

std::vector<posest::TGeoPoint> BearingLine(const TExportBearing& bearing,
                                           const TExportStyle& style) {
    const auto& g = GeographicLib::Geodesic::WGS84();
    const int n = std::max(2, style.LinePoints);
    std::vector<posest::TGeoPoint> pts;
    pts.reserve(static_cast<std::size_t>(n));
    pts.push_back({bearing.Latitude, bearing.Longitude});
    for (int i = 1; i < n; ++i) {
        posest::TGeoPoint p;
        g.Direct(bearing.Latitude, bearing.Longitude, bearing.Bearing,
                 style.LineLength * i / (n - 1), p.Latitude, p.Longitude);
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

QByteArray ToKml(const TExportSet& set, const TExportStyle& style) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false); // no indentation: a day of bearings is large enough
    w.writeStartDocument();
    w.writeDefaultNamespace("http://www.opengis.net/kml/2.2");
    w.writeStartElement("kml");
    w.writeStartElement("Document");
    w.writeTextElement("name", QString::fromStdString(style.Name));
    auto lineStyle = [&w](const char* id, const char* colour, const char* width) {
        w.writeStartElement("Style");
        w.writeAttribute("id", id);
        w.writeStartElement("LineStyle");
        w.writeTextElement("color", colour);
        w.writeTextElement("width", width);
        w.writeEndElement();
        w.writeStartElement("PolyStyle");
        w.writeTextElement("fill", "0");
        w.writeEndElement();
        w.writeEndElement();
    };
    lineStyle("bearing", "ff0000ff", "2");
    lineStyle("rejected", "ff808080", "1");
    lineStyle("fix", "ff000000", "3");
    auto data = [&w](const char* name, const QString& value) {
        w.writeStartElement("Data");
        w.writeAttribute("name", name);
        w.writeTextElement("value", value);
        w.writeEndElement();
    };
    auto timeStamp = [&w](const QDateTime& t) {
        w.writeStartElement("TimeStamp");
        w.writeTextElement("when", IsoTime(t));
        w.writeEndElement();
    };

    w.writeStartElement("Folder");
    w.writeTextElement("name", "Bearings");
    for (const TExportBearing& b : set.Bearings) {
        w.writeStartElement("Placemark");
        w.writeTextElement("name", Utf(b.Site) + ' ' + QString::number(b.Bearing));
        timeStamp(b.Time);
        w.writeTextElement("styleUrl", b.Rejected ? "#rejected" : "#bearing");
        w.writeStartElement("ExtendedData");
        data("site", Utf(b.Site));
        data("bearing", QString::number(b.Bearing));
        data("strength", QString::number(b.Strength));
        data("channel", Utf(b.Channel));
        data("rejected", b.Rejected ? "true" : "false");
        w.writeEndElement();
        w.writeStartElement("LineString");
        w.writeTextElement("tessellate", "1");
        w.writeTextElement("coordinates", KmlCoordinates(BearingLine(b, style)));
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement("Folder");
    w.writeTextElement("name", "Fixes");
    for (const TExportFix& f : set.Fixes) {
        w.writeStartElement("Placemark");
        w.writeTextElement("name", "Fix " + IsoTime(f.Time));
        timeStamp(f.Time);
        w.writeTextElement("styleUrl", "#fix");
        w.writeStartElement("ExtendedData");
        data("semi_major_m", Num(f.Fix.SemiMajor, 1));
        data("semi_minor_m", Num(f.Fix.SemiMinor, 1));
        data("major_azimuth_deg", Num(f.Fix.MajorAzimuth, 1));
        data("used", Utf(f.UsedSites).join(", "));
        data("rejected", Utf(f.Rejected).join(", "));
        data("channel", Utf(f.Channel));
        w.writeEndElement();
        w.writeStartElement("MultiGeometry");
        w.writeStartElement("Point");
        w.writeTextElement("coordinates", KmlCoordinates({{f.Fix.Latitude, f.Fix.Longitude}}));
        w.writeEndElement();
        w.writeStartElement("Polygon");
        w.writeTextElement("tessellate", "1");
        w.writeStartElement("outerBoundaryIs");
        w.writeStartElement("LinearRing");
        w.writeTextElement("coordinates", KmlCoordinates(EllipseRing(f.Fix, style)));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeEndElement(); // Document
    w.writeEndElement(); // kml
    w.writeEndDocument();
    return out;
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

QJsonObject JsonLineGeometry(const Points& line) {
    const std::vector<Points> pieces = CutLine(line);
    if (pieces.size() == 1)
        return {{"type", "LineString"}, {"coordinates", JsonLine(pieces[0])}};
    QJsonArray lines;
    for (const Points& p : pieces)
        lines.append(JsonLine(p));
    return {{"type", "MultiLineString"}, {"coordinates", lines}};
}

// A polygon's coordinates: the list of its rings, here the outer one alone. Built by append:
// braces around a single array copy that array (some compilers follow that rule, others
// build the one-element list), which would leave the ring one level too shallow.
QJsonArray JsonPolygon(const Points& ring) {
    QJsonArray polygon;
    polygon.append(JsonLine(ring));
    return polygon;
}

QJsonObject JsonRingGeometry(const Points& ring) {
    const std::vector<Points> rings = CutRing(ring);
    if (rings.size() == 1)
        return {{"type", "Polygon"}, {"coordinates", JsonPolygon(rings[0])}};
    QJsonArray polygons;
    for (const Points& r : rings)
        polygons.append(JsonPolygon(r));
    return {{"type", "MultiPolygon"}, {"coordinates", polygons}};
}

} // namespace

QByteArray ToGeoJson(const TExportSet& set, const TExportStyle& style) {
    QJsonArray features;
    for (const TExportBearing& b : set.Bearings) {
        features.append(QJsonObject{
            {"type", "Feature"},
            {"geometry", JsonLineGeometry(BearingLine(b, style))},
            {"properties", QJsonObject{{"kind", "bearing"},
                                       {"time", IsoTime(b.Time)},
                                       {"site", Utf(b.Site)},
                                       {"bearing", b.Bearing},
                                       {"strength", b.Strength},
                                       {"channel", Utf(b.Channel)},
                                       {"rejected", b.Rejected}}},
        });
    }
    for (const TExportFix& f : set.Fixes) {
        features.append(QJsonObject{
            {"type", "Feature"},
            {"geometry",
             QJsonObject{{"type", "Point"},
                         {"coordinates", JsonPosition({f.Fix.Latitude, f.Fix.Longitude})}}},
            {"properties", QJsonObject{{"kind", "fix"},
                                       {"time", IsoTime(f.Time)},
                                       {"semi_major_m", f.Fix.SemiMajor},
                                       {"semi_minor_m", f.Fix.SemiMinor},
                                       {"major_azimuth_deg", f.Fix.MajorAzimuth},
                                       {"used", QJsonArray::fromStringList(Utf(f.UsedSites))},
                                       {"rejected", QJsonArray::fromStringList(Utf(f.Rejected))},
                                       {"channel", Utf(f.Channel)}}},
        });
        features.append(QJsonObject{
            {"type", "Feature"},
            {"geometry", JsonRingGeometry(EllipseRing(f.Fix, style))},
            {"properties", QJsonObject{{"kind", "ellipse"}, {"time", IsoTime(f.Time)}}},
        });
    }
    const QJsonObject root{{"type", "FeatureCollection"}, {"features", features}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

namespace {

// One CSV field: quoted when it holds a comma, a quote or a line break (quotes doubled).
QString CsvField(const QString& v) {
    if (!v.contains(',') && !v.contains('"') && !v.contains('\n') && !v.contains('\r'))
        return v;
    QString q = v;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// A text field (a name) that a spreadsheet would take as a formula, = + - @ first or a tab or
// line break that starts a cell, gets an apostrophe in front: names come from settings and
// playback files that may have been made by someone else, and the file is made to be opened
// in a spreadsheet. Numbers are written by this program and never guarded.
QString CsvText(const QString& v) {
    static const QString starts = QStringLiteral("=+-@\t\r\n");
    if (!v.isEmpty() && starts.contains(v.front()))
        return QLatin1Char('\'') + v;
    return v;
}

QStringList CsvTexts(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
        out << CsvText(n);
    return out;
}

void CsvLine(QByteArray& out, const QStringList& fields) {
    QStringList f;
    for (const QString& v : fields)
        f << CsvField(v);
    out += f.join(',').toUtf8();
    out += "\r\n";
}

} // namespace

QByteArray ToCsv(const TExportSet& set) {
    QByteArray out;
    CsvLine(out, {"kind", "time", "site", "latitude", "longitude", "bearing", "strength", "channel",
                  "rejected", "semi_major_m", "semi_minor_m", "major_azimuth_deg", "used"});
    for (const TExportBearing& b : set.Bearings)
        CsvLine(out, {"bearing", IsoTime(b.Time), CsvText(Utf(b.Site)), Coord(b.Latitude),
                      Coord(b.Longitude), QString::number(b.Bearing), QString::number(b.Strength),
                      CsvText(Utf(b.Channel)), b.Rejected ? "1" : "0", "", "", "", ""});
    for (const TExportFix& f : set.Fixes)
        CsvLine(out, {"fix", IsoTime(f.Time), "", Coord(f.Fix.Latitude), Coord(f.Fix.Longitude), "",
                      "", CsvText(Utf(f.Channel)), CsvTexts(Utf(f.Rejected)).join(';'),
                      Num(f.Fix.SemiMajor, 1), Num(f.Fix.SemiMinor, 1), Num(f.Fix.MajorAzimuth, 1),
                      CsvTexts(Utf(f.UsedSites)).join(';')});
    return out;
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

} // namespace fixexport
