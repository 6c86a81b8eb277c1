#pragma once
// Georeferenced pictures made with GDAL's own translate tool from a picture
// generated in the test.
#include <QImage>
#include <QString>
#include <QStringList>

namespace mapmakertest {

// A picture with a distinct colour per 10-pixel block, so that moved or
// resampled pixels show.
// With blocks of 40 pixels a 400 x 300 picture has at most 80 colours, which
// an 8-bit map keeps exactly.
QImage testPicture(int width, int height, int block = 10);

// gdal_translate of `source` to `target` with the given options ("-of",
// "GTiff", "-a_srs", "EPSG:4326", ...); false (with GDAL's message printed)
// on failure.
bool gdalTranslate(const QString& source, const QString& target, const QStringList& options);

} // namespace mapmakertest
