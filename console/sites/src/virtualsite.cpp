#include "sites/virtualsite.h"

#include <QFont>
#include <QPainter>

namespace sites {

TVirtualSite::TVirtualSite(const geo::TLocation& where) : TSite(where) {
    SetEnabled(true);
    SetMarkerSize(17);
    SetColour(kLime);
}

QPoint TVirtualSite::EditPosition() const {
    // MarkerRect's right and bottom are exclusive.
    const QRect& r = MarkerRect();
    return {r.left() + r.width() - 5, r.top() + r.height() - 5};
}

QRegion TVirtualSite::LineAndLabelArea() const {
    const QRect& r = MarkerRect();
    const QRect label(r.left() + r.width(), r.top() + r.height() - 5, kVirtualEditWidth,
                      kVirtualEditHeight);
    return LineArea() + QRegion(label);
}

void TVirtualSite::PaintVirtualSite(QPainter& canvas, bool showBearing) const {
    if (!Enabled())
        return;
    PaintSite(canvas, showBearing);
    canvas.save();
    const QRect& r = MarkerRect();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    if (selected_) {
        QPen frame(Qt::black);
        frame.setWidth(2);
        canvas.setPen(frame);
        canvas.setBrush(Qt::NoBrush);
        const QPoint corners[] = {{r.left(), r.top()},
                                  {right, r.top()},
                                  {right, bottom},
                                  {r.left(), bottom},
                                  {r.left(), r.top()}};
        canvas.drawPolyline(corners, 5);
    }
    QFont font = canvas.font();
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(ToQColor(~Colour() & 0xFFFFFFu));
    canvas.setBackground(ToQColor(Colour()));
    canvas.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics fm(font);
    if (Bearing() >= 0)
        canvas.drawText(QPoint(right, bottom - 3 + fm.ascent()), QString::number(Bearing()));
    canvas.drawText(QPoint(r.left() + 4, r.top() + 3 + fm.ascent()), QStringLiteral("V"));
    canvas.restore();
}

} // namespace sites
