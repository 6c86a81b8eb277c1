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

#include "geo/mapfile.h"
#include "geo/mapsource.h"

#include <QImage>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace mapmaker {

// A picture too large to hold in memory: read a strip of rows at a time into
// an uncompressed bitmap in a temporary file of the per-user cache folder
// (removed with the object), which is then shown and saved from that file
// mapped into memory, a strip at a time again. Pictures with a colour table
// keep it (8 bits per pixel); all others are kept in 24 bits.
class StagedPicture {
public:
    using RowReader = std::function<QImage(int top, int count, QString* error)>;
    // Reads the picture's rows in strips of `stripRows` through `read` into
    // a file in `folder`. Null, with the reason, on failure.
    static std::shared_ptr<StagedPicture> stage(QSize size, const QList<QRgb>& table, int stripRows,
                                                const RowReader& read, const QString& folder,
                                                QString* error = nullptr);

    QSize size() const { return source_->size(); }
    geo::MapSource& source() const { return *source_; }
    // Rows top .. top + count - 1, as kept (BGR888, or Indexed8 with the table).
    QImage rows(int top, int count) const;
    // Writes the picture with that georeference as a map file.
    bool save(const QString& path, const geo::MAPCOORD& edges, geo::BitmapDepth depth,
              QString* error = nullptr) const;

private:
    StagedPicture() = default;
    QTemporaryFile file_;
    std::unique_ptr<geo::MapSource> source_;
    QList<QRgb> table_;
    int stripRows_ = 256;
};

struct ImportOptions {
    // Pictures whose pixels would take more than this in memory are read in
    // strips (see StagedPicture); smaller ones are read whole.
    int64_t wholeUpTo = 64 << 20;
    // Rows a strip (rounded up to whole blocks of the file); 0: about 16 MB.
    int stripRows = 0;
    QString stagingFolder = geo::MapSource::defaultCacheFolder();
};

struct ImportedPicture {
    // The picture, when it is held in memory; otherwise `staged` holds it.
    QImage picture;
    std::shared_ptr<StagedPicture> staged;
    QSize size() const { return staged ? staged->size() : picture.size(); }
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
std::optional<ImportedPicture> importPicture(const QString& path, QString* error = nullptr,
                                             const ImportOptions& options = {});

// The open dialog's filter: every picture format that can be imported, then
// Windows bitmaps alone, then all files.
QString importFilter();

// Whether GDAL is there to read georeferenced pictures (always, in this build).
QString gdalVersion();

} // namespace mapmaker
