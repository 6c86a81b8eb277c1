#include "geo/mapsampler.h"

#include <algorithm>
#include <vector>

namespace geo {

const QRgb* sourceRow(const PictureRows& picture, int y, const std::vector<int>& xs,
                      std::vector<QRgb>& buf) {
    const uchar* line = picture.row(y);
    const int n = static_cast<int>(xs.size());
    buf.resize(xs.size());
    switch (picture.format) {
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
        const int count = static_cast<int>(picture.table.size());
        const QRgb* table = picture.table.constData();
        for (int i = 0; i < n; ++i) {
            const int idx = line[xs[i]];
            buf[i] = idx < count ? table[idx] | 0xFF000000u : qRgb(0, 0, 0);
        }
        break;
    }
    default:
        for (int i = 0; i < n; ++i)
            buf[i] = picture.image->pixel(xs[i], y) | 0xFF000000u;
        break;
    }
    return buf.data();
}

namespace {

bool readInPlace(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_BGR888 ||
           f == QImage::Format_RGB888 || f == QImage::Format_Indexed8;
}

} // namespace

PictureRows PictureRows::of(const QImage& image) {
    PictureRows rows;
    if (image.isNull())
        return rows;
    rows.width = image.width();
    rows.height = image.height();
    rows.format = readInPlace(image.format()) ? image.format() : QImage::Format_Invalid;
    rows.top = image.constBits();
    rows.step = image.bytesPerLine();
    rows.image = &image;
    if (image.format() == QImage::Format_Indexed8)
        rows.table = image.colorTable();
    return rows;
}

void renderStretched(const PictureRows& picture, int shift, QSize full, QSize shown,
                     const QRect& target, QImage& out, std::vector<int>* rowsRead) {
    if (out.size() != target.size() || out.format() != QImage::Format_RGB32)
        out = QImage(target.size(), QImage::Format_RGB32);
    if (rowsRead)
        rowsRead->clear();
    if (out.isNull())
        return;
    out.fill(Qt::white);
    if (picture.isNull() || shown.isEmpty() || full.isEmpty())
        return;
    const QRect visible = target & QRect(QPoint(0, 0), shown);
    if (visible.isEmpty())
        return;
    const int64_t sw = full.width(), sh = full.height();
    const int64_t dw = shown.width(), dh = shown.height();
    const int lastColumn = picture.width - 1, lastRow = picture.height - 1;

    // Source column of each visible destination column, at full size and
    // then in the reduced copy.
    std::vector<int> xs(static_cast<size_t>(visible.width()));
    for (int i = 0; i < visible.width(); ++i) {
        const auto sx = std::min<int64_t>(sw - 1, (visible.left() + i) * sw / dw);
        xs[i] = std::min(lastColumn, static_cast<int>(sx >> shift));
    }

    std::vector<QRgb> buf;
    int lastSource = -1;
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const auto full_sy = std::min<int64_t>(sh - 1, y * sh / dh);
        const int sy = std::min(lastRow, static_cast<int>(full_sy >> shift));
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
        const QRgb* row = sourceRow(picture, sy, xs, buf);
        std::copy(row, row + visible.width(), dst);
        if (rowsRead)
            rowsRead->push_back(sy);
        lastSource = sy;
    }
}

void renderStretched(const QImage& picture, QSize shown, const QRect& target, QImage& out) {
    renderStretched(PictureRows::of(picture), 0, picture.size(), shown, target, out);
}

} // namespace geo
