#pragma once
// Importing the picture a map is made from. Windows bitmaps are read by the
// suite's bitmap reader, every other format Qt reads by Qt, and GeoTIFF and
// the other raster formats of GDAL by GDAL.
//
// GDAL also looks for a georeference in the file itself (GeoTIFF) or in its
// world file (".pgw", ".jgw", ".tfw", ".wld" beside it). A north-up one is
// offered as the map's two points, so the operator only confirms. When it is
// in a projected system (UTM, a national grid), the picture is reprojected to
// geographic latitude and longitude with GDAL's warper, because a map is
// linear in degrees across and down; the result says so.
//
// Pictures of more than 8 bits a band (12- and 16-bit scans) are read by
// GDAL and stretched band by band to 8 bits through the statistics the file
// carries, or else the band's minimum and maximum.
#include "mapmaker/georef.h"

#include <QImage>
#include <QString>

#include <optional>
#include <utility>

namespace mapmaker {

struct ImportedPicture {
    QImage picture;
    // The two points a georeference found in the file gives: the top-left
    // and the bottom-right pixel.
    std::optional<std::pair<FixedPoint, FixedPoint>> offered;
    // A sentence for the operator on what was found and done with it (empty
    // when the picture has no georeference).
    QString note;
    bool reprojected = false;
};

// Reads the picture at path. Nothing when it cannot be read; error then says
// why in a sentence for the user.
std::optional<ImportedPicture> importPicture(const QString& path, QString* error = nullptr);

// The open dialog's filter: every picture format that can be imported, then
// Windows bitmaps alone, then all files.
QString importFilter();

// Whether GDAL is there to read georeferenced pictures (always, in this build).
QString gdalVersion();

} // namespace mapmaker
