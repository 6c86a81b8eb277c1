#include "mapmaker/georef.h"

#include <cmath>

namespace mapmaker {

std::optional<Georeference> georeferenceFromTwoPoints(const FixedPoint& p1, const FixedPoint& p2,
                                                      int width, int height, QString* error) {
    if (p1.column == p2.column || p1.row == p2.row) {
        if (error)
            *error =
                QStringLiteral(
                    "The two points lie in the same pixel %1 of the picture, so the map's scale "
                    "cannot be worked out. Clear the points and fix two points that differ both "
                    "across and down.")
                    .arg(p1.column == p2.column ? QStringLiteral("column") : QStringLiteral("row"));
        return std::nullopt;
    }
    const double lon1 = p1.location.Longitude.ToDegrees();
    const double lat1 = p1.location.Latitude.ToDegrees();
    const double lon2 = p2.location.Longitude.ToDegrees();
    const double lat2 = p2.location.Latitude.ToDegrees();
    Georeference g;
    g.xScale = (lon1 - lon2) / (p1.column - p2.column);
    g.yScale = (lat2 - lat1) / (p2.row - p1.row);
    g.xOrigin = lon1 - p1.column * g.xScale;
    g.yOrigin = lat1 - p1.row * g.yScale;
    g.edges.x1 = g.xOrigin;
    g.edges.y2 = g.yOrigin;
    g.edges.x2 = width * g.xScale + g.xOrigin;
    g.edges.y1 = height * g.yScale + g.yOrigin;
    // Two points at one longitude (or latitude) give a map no width (or
    // height) in degrees, which the console cannot place: it is not saved.
    if (!geo::isUsableGeoreference(g.edges)) {
        if (error)
            *error =
                QStringLiteral(
                    "The two points have the same %1, so the map would have no extent in degrees "
                    "and the console could not use it. Clear the points and check the positions "
                    "typed.")
                    .arg(g.edges.x1 == g.edges.x2 ? QStringLiteral("longitude")
                                                  : QStringLiteral("latitude"));
        return std::nullopt;
    }
    return g;
}

std::string positionText(const Georeference& g, double column, double row, bool decimalMinutes) {
    geo::TLatitude lat = geo::TLatitude::fromDegrees(g.latitudeAt(row));
    geo::TLongitude lon = geo::TLongitude::fromDegrees(g.longitudeAt(column));
    lat.DecimalMinutes = decimalMinutes;
    lon.DecimalMinutes = decimalMinutes;
    return lat.ToText() + "  " + lon.ToText();
}

} // namespace mapmaker

namespace mapmaker {
namespace {

void fill(geo::TDegMinSec& angle, const AngleEntry& e, bool minutesLayout) {
    angle.Degrees = e.degrees;
    if (minutesLayout) {
        const double whole = std::trunc(e.minutes);
        angle.Minutes = static_cast<int>(whole);
        angle.Seconds = (e.minutes - whole) * 60;
        angle.DecimalMinutes = true;
    } else {
        angle.Minutes = static_cast<int>(std::trunc(e.minutes));
        angle.Seconds = e.seconds;
        angle.DecimalMinutes = false;
    }
}

} // namespace

geo::TLocation locationFromEntry(const AngleEntry& latitude, const AngleEntry& longitude,
                                 bool minutesLayout) {
    geo::TLocation loc;
    fill(loc.Latitude, latitude, minutesLayout);
    loc.Latitude.South = latitude.direction == 1;
    fill(loc.Longitude, longitude, minutesLayout);
    loc.Longitude.West = longitude.direction == 1;
    return loc;
}

} // namespace mapmaker
