#pragma once
// Drawing a map picture at any zoom without ever building a scaled copy of
// the whole picture: only the pixels of the part in view are produced, each
// taken from the source pixel under it (nearest neighbour, the way a
// stretched picture is shown). The cost follows the size of the view, not
// the size of the picture or the zoom.
//
// The rows come from anywhere addressable: a picture in memory or the rows
// of a mapped file in place (bottom-up rows have a negative step). A reduced
// copy (each level half the one before, see mappyramid.h) is sampled through
// the same arithmetic as the full picture: the source pixel under a screen
// pixel is found at full size and then taken from the level's pixel that
// covers it, so every level lines up with the full picture exactly.
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace geo {

struct PictureRows {
    int width = 0;
    int height = 0;
    // BGR888, RGB888, RGB32, ARGB32 or Indexed8 are read in place; any
    // other format needs `image` and is read pixel by pixel.
    QImage::Format format = QImage::Format_Invalid;
    const uchar* top = nullptr; // row 0
    int64_t step = 0;           // bytes from one row to the next (negative: bottom-up)
    QList<QRgb> table;          // Indexed8: the colours; indices past the end show black
    const QImage* image = nullptr;

    const uchar* row(int y) const { return top + static_cast<int64_t>(y) * step; }
    bool isNull() const { return width <= 0 || height <= 0; }
    static PictureRows of(const QImage& image);
};

// The pixels at columns `xs` of row `y` as opaque RGB32, converted from the picture's own
// layout into `buf`; gives buf's data.
const QRgb* sourceRow(const PictureRows& picture, int y, const std::vector<int>& xs,
                      std::vector<QRgb>& buf);

// Fills `out` (resized to target.size() when needed, Format_RGB32) with the
// part `target` of a picture of size `full` shown stretched to `shown`,
// taking its pixels from `rows`, which hold the picture reduced `shift`
// times (0: the picture itself). Parts of target outside the shown picture
// are left white. When `rowsRead` is given it receives the rows of `rows`
// read, in the order read.
void renderStretched(const PictureRows& rows, int shift, QSize full, QSize shown,
                     const QRect& target, QImage& out, std::vector<int>* rowsRead = nullptr);
void renderStretched(const QImage& picture, QSize shown, const QRect& target, QImage& out);

} // namespace geo
