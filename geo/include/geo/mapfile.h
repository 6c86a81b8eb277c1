#pragma once
// Map files ("*.map"): a complete Windows bitmap followed by a 40-byte
// trailer of little-endian IEEE 754 doubles,
//
//   offset  0  x1   longitude of the left edge (left side of column 0)
//           8  y1   latitude of the bottom edge (bottom side of the last row)
//          16  x2   longitude of the right edge (column W, one past the last)
//          24  y2   latitude of the top edge (top side of row 0)
//          32  reserved: cos((x2 - x1) * 0.5), the degree difference passed
//              to the cosine as it is; never read
//
// in signed decimal degrees (north and east positive). The reader takes the
// bitmap from the start of the file and the trailer from 40 bytes before the
// end: neither part's size depends on the other, and the bitmap's file-size
// field is not used. There is no magic number, version or checksum.
#include "geo/bitmap.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QFile;

namespace geo {

struct MAPCOORD {
    double x1 = 0; // left-edge longitude
    double y1 = 0; // bottom-edge latitude
    double x2 = 0; // right-edge longitude
    double y2 = 0; // top-edge latitude

    friend bool operator==(const MAPCOORD&, const MAPCOORD&) = default;
};

constexpr int kMapTrailerSize = 40;

// The 40 trailer bytes, reserved value included.
std::array<uint8_t, kMapTrailerSize> encodeMapTrailer(const MAPCOORD& c);
// The four edge values from the first 32 trailer bytes.
MAPCOORD decodeMapTrailer(const uint8_t* bytes);

// A georeference the transform can use: every value finite and both spans
// non-zero. A zero span has no pixels-per-degree.
bool isUsableGeoreference(const MAPCOORD& c);

struct MapPicture {
    QImage picture;
    MAPCOORD coord;
};

// The georeference from the last 40 bytes of a map file; fails like
// parseMapFile on a file too short to hold it or one that is not usable.
std::optional<MAPCOORD> readMapTrailer(ByteSource& source, QString* error = nullptr);
// The sentence for a map file that cannot be opened.
QString cannotOpenMessage(const QFile& file);

// Reads a whole map file from a source. Fails (with a sentence for the user)
// on a bad bitmap, a file too short to hold a trailer, and a georeference
// that is not usable.
std::optional<MapPicture> parseMapFile(ByteSource& source, QString* error = nullptr);
std::optional<MapPicture> readMapFile(const QString& path, QString* error = nullptr);

// Writes bitmap and trailer; the file replaces an existing one only once it
// is complete.
bool writeMapFile(const QString& path, const QImage& picture, const MAPCOORD& coord,
                  BitmapDepth depth, QString* error = nullptr);
bool writeMapFile(QIODevice& out, const QImage& picture, const MAPCOORD& coord, BitmapDepth depth,
                  QString* error = nullptr);

// Writes a map file a strip of rows at a time, strips in any order, so a
// picture larger than memory can be saved while it is read. Rgb24, or
// Indexed8 with the palette the rows are reduced to (an Indexed8 strip whose
// table is that palette is written as it is). Like writeMapFile the file
// replaces an existing one only once it is complete.
class MapFileWriter {
public:
    explicit MapFileWriter(const QString& path);
    ~MapFileWriter();
    bool open(QSize size, BitmapDepth depth, const QList<QRgb>& palette = {},
              QString* error = nullptr);
    // Rows top .. top + strip.height() - 1 of the picture.
    bool writeRows(int top, const QImage& strip, QString* error = nullptr);
    // Writes the trailer and puts the file in place.
    bool commit(const MAPCOORD& coord, QString* error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace geo
