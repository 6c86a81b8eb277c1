#include "geo/mapsampler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace geo {
namespace {

// One source row as RGB32, converted from the picture's own layout.
const QRgb* sourceRow(const QImage& picture, int y, const std::vector<int>& xs,
                      std::vector<QRgb>& buf) {
    const uchar* line = picture.constScanLine(y);
    const int n = static_cast<int>(xs.size());
    buf.resize(xs.size());
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        const auto* px = reinterpret_cast<const QRgb*>(line);
        for (int i = 0; i < n; ++i)
            buf[i] = px[xs[i]] | 0xFF000000u;
        break;
    }
    case QImage::Format_BGR888:
        for (int i = 0; i < n; ++i) {
            const uchar* p = line + 3 * xs[i];
            buf[i] = qRgb(p[2], p[1], p[0]);
        }
        break;
    case QImage::Format_RGB888:
        for (int i = 0; i < n; ++i) {
            const uchar* p = line + 3 * xs[i];
            buf[i] = qRgb(p[0], p[1], p[2]);
        }
        break;
    case QImage::Format_Indexed8: {
        const QList<QRgb> table = picture.colorTable();
        const int count = static_cast<int>(table.size());
        for (int i = 0; i < n; ++i) {
            const int idx = line[xs[i]];
            buf[i] = idx < count ? table[idx] | 0xFF000000u : qRgb(0, 0, 0);
        }
        break;
    }
    default:
        for (int i = 0; i < n; ++i)
            buf[i] = picture.pixel(xs[i], y) | 0xFF000000u;
        break;
    }
    return buf.data();
}

} // namespace

void renderStretched(const QImage& picture, QSize shown, const QRect& target, QImage& out) {
    if (out.size() != target.size() || out.format() != QImage::Format_RGB32)
        out = QImage(target.size(), QImage::Format_RGB32);
    if (out.isNull())
        return;
    out.fill(Qt::white);
    if (picture.isNull() || shown.isEmpty())
        return;
    const QRect visible = target & QRect(QPoint(0, 0), shown);
    if (visible.isEmpty())
        return;
    const int64_t sw = picture.width(), sh = picture.height();
    const int64_t dw = shown.width(), dh = shown.height();

    // Source column of each visible destination column.
    std::vector<int> xs(static_cast<size_t>(visible.width()));
    for (int i = 0; i < visible.width(); ++i)
        xs[i] = static_cast<int>(std::min<int64_t>(sw - 1, (visible.left() + i) * sw / dw));

    std::vector<QRgb> buf;
    int lastSource = -1;
    const QRgb* row = nullptr;
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const int sy = static_cast<int>(std::min<int64_t>(sh - 1, y * sh / dh));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y - target.top())) +
                    (visible.left() - target.left());
        if (sy == lastSource) {
            // Zoomed in: the same source row again; copy the previous line.
            const auto* prev =
                reinterpret_cast<const QRgb*>(out.constScanLine(y - 1 - target.top())) +
                (visible.left() - target.left());
            std::copy(prev, prev + visible.width(), dst);
            continue;
        }
        row = sourceRow(picture, sy, xs, buf);
        std::copy(row, row + visible.width(), dst);
        lastSource = sy;
    }
}

} // namespace geo
