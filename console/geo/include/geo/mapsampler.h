#pragma once
// Drawing a map picture at any zoom without ever building a scaled copy of
// the whole picture: only the pixels of the part in view are produced, each
// taken from the source pixel under it (nearest neighbour, the way a
// stretched picture is shown). The cost follows the size of the view, not
// the size of the picture or the zoom.
#include <QImage>
#include <QRect>
#include <QSize>

namespace geo {

// Fills `out` (resized to target.size() when needed, Format_RGB32) with the
// part `target` of `picture` shown stretched to `shown`. Parts of target
// outside the shown picture are left white.
void renderStretched(const QImage& picture, QSize shown, const QRect& target, QImage& out);

} // namespace geo
