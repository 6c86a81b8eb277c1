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

TMap::~TMap() {
    picture_.reset(); // waits for a build of reduced copies to stop
}

void TMap::SetPicture(std::unique_ptr<MapSource> picture) {
    picture_ = std::move(picture);
    scratch_ = QImage();
    if (picture_) {
        // Reduced copies become ready on their builder's thread; repaint here.
        picture_->setReducedCopiesReady([this] {
            QMetaObject::invokeMethod(
                this, [this] { update(); }, Qt::QueuedConnection);
        });
    }
    const QSize size = picture_ ? picture_->size() : QSize(0, 0);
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
    // The visible area (the scroll area's viewport) decides how much of the
    // picture is in view, whatever part of it this paint covers.
    const QSize view = parentWidget() ? parentWidget()->size() : size();
    for (const QRect& r : event->region()) {
        if (picture_)
            picture_->render(size(), view, r, scratch_);
        else
            renderStretched(PictureRows{}, 0, size(), size(), r, scratch_);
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
