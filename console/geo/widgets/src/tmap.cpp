#include "geo/tmap.h"

#include "geo/mapsampler.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace geo {

TMap::TMap(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("Map"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void TMap::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    scratch_ = QImage();
    const QSize size = picture_.isNull() ? QSize(0, 0) : picture_.size();
    resize(size);
    transform_.SetSize(size.width(), size.height());
    update();
}

void TMap::SetMapWidth(int width) {
    resize(width, height());
    transform_.SetMapWidth(width);
    update();
}

void TMap::SetMapHeight(int height) {
    resize(width(), height);
    transform_.SetMapHeight(height);
    update();
}

void TMap::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const QRect& r : event->region()) {
        renderStretched(picture_, size(), r, scratch_);
        painter.drawImage(r.topLeft(), scratch_);
    }
    if (overlay_)
        overlay_(painter, event->rect());
}

void TMap::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMovedOnMap(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

} // namespace geo
