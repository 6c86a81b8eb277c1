#include "sites/statusline.h"

#include <cmath>
#include <cstdio>

namespace sites {

std::string HeadlessStatusLine(const TSites& all) {
    std::string line = "Azimark:";
    for (const auto& site : all.Sites()) {
        if (!site->Enabled())
            continue;
        line += " " + site->Name() + " ";
        const int b = site->Bearing();
        if (b == kDownBearing)
            line += "down";
        else if (b < 0)
            line += "-";
        else
            line += std::to_string(b) + " deg S" + std::to_string(site->Signal());
        if (site->Rejected())
            line += " (left out)";
        line += ";";
    }
    char text[160];
    // The fix on the ellipsoid is made from every bearing, drawn or not; the map-pixel
    // estimate only while the map shows it, so it is told only when the other has none.
    const posest::TGeoFix& geo = all.GeoFix();
    const posest::TPosEst& fix = all.PosEst();
    const geo::TMapTransform* map = all.Map();
    if (geo.Valid) {
        std::snprintf(text, sizeof text, " fix %.4f, %.4f, 95%% ellipse %.1f x %.1f km",
                      geo.Latitude, geo.Longitude, 2 * geo.SemiMajor / 1000,
                      2 * geo.SemiMinor / 1000);
        line += text;
    } else if (!all.Geodesic() && fix.Valid && map) {
        const geo::TLocation at = map->ScreenToMap({fix.X, fix.Y});
        const geo::TLocation east = map->ScreenToMap({fix.X + 100, fix.Y});
        const geo::TLocation south = map->ScreenToMap({fix.X, fix.Y + 100});
        const double lat = at.Latitude.ToDegrees(), lon = at.Longitude.ToDegrees();
        // Kilometres per pixel from the map's scale around the fix.
        const double kmX =
            std::abs(east.Longitude.ToDegrees() - lon) * 111.32 * std::cos(lat * M_PI / 180) / 100;
        const double kmY = std::abs(south.Latitude.ToDegrees() - lat) * 110.57 / 100;
        std::snprintf(text, sizeof text, " fix %.4f, %.4f, 95%% ellipse %.1f x %.1f km", lat, lon,
                      2 * fix.SemiMajor * (kmX + kmY) / 2, 2 * fix.SemiMinor * (kmX + kmY) / 2);
        line += text;
    } else {
        line += " no fix";
    }
    return line;
}

} // namespace sites
