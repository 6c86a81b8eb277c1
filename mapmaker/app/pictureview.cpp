#include "pictureview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace mapmaker {

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureView::setPicture(QImage picture) {
    picture_ = std::move(picture);
    staged_.reset();
    crosses_.clear();
    setFixedSize(picture_.size());
    update();
}

void TPictureView::setPicture(std::shared_ptr<StagedPicture> picture) {
    picture_ = QImage();
    staged_ = std::move(picture);
    crosses_.clear();
    setFixedSize(pictureSize());
    update();
}

void TPictureView::addCross(QPoint at, QColor colour) {
    crosses_.push_back({at, colour});
    update(QRect(at - QPoint(12, 12), QSize(25, 25)));
}

void TPictureView::clearCrosses() {
    crosses_.clear();
    update();
}

void TPictureView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Only the exposed part: a large picture is never drawn whole.
    const QRect r = e->rect();
    p.fillRect(r, palette().window());
    if (staged_) {
        staged_->source().render(size(), size(), r, scratch_);
        p.drawImage(r.topLeft(), scratch_);
    } else if (!picture_.isNull()) {
        p.drawImage(r.topLeft(), picture_, r);
    }
    for (const Cross& c : crosses_) {
        p.setPen(QPen(c.colour, 2));
        p.drawLine(c.at.x() - 10, c.at.y(), c.at.x() + 10, c.at.y());
        p.drawLine(c.at.x(), c.at.y() - 10, c.at.x(), c.at.y() + 10);
    }
}

void TPictureView::mousePressEvent(QMouseEvent* e) {
    if (onMouseDown)
        onMouseDown(e);
}

void TPictureView::mouseMoveEvent(QMouseEvent* e) {
    if (onMouseMove)
        onMouseMove(e);
}

} // namespace mapmaker
