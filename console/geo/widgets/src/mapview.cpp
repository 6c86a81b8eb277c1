#include "geo/mapview.h"

#include "geo/mapfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace geo {

TMapView::TMapView(QScrollArea* scrollBox, QObject* parent)
    : QObject(parent), box_(scrollBox), map_(new TMap) {
    box_->setWidgetResizable(false);
    box_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box_->setWidget(map_);
}

bool TMapView::LoadMap(const QString& path, QString* error) {
    auto loaded = MapSource::open(path, options_, error);
    if (!loaded)
        return false;
    const MAPCOORD coord = loaded->coord();
    map_->SetPicture(std::move(loaded));
    map_->SetMapCoordinates(coord);
    map_->CalcTransformParms();
    mapPath_ = path;
    mapName_ = QFileInfo(path).completeBaseName();
    emit mapNameChanged(MapNameText());
    emit mapChanged();
    ZoomMap(1);
    zoomLevel_ = 0;
    return true;
}

bool TMapView::ZoomMap(double factor) {
    if (!map_->HasPicture())
        return false;
    const auto step = zoomStep(map_->size(), zoomCentre_, factor, box_->viewport()->size());
    if (!step)
        return false;
    map_->SetMapWidth(step->size.width());
    map_->SetMapHeight(step->size.height());
    zoomCentre_ = step->centre;
    SetScrollPosition(step->scroll);
    emit mapChanged();
    return true;
}

bool TMapView::ZoomIn() {
    if (!ZoomMap(2))
        return false;
    ++zoomLevel_;
    return true;
}

bool TMapView::ZoomOut() {
    if (!ZoomMap(0.5))
        return false;
    --zoomLevel_;
    return true;
}

void TMapView::ApplyZoomLevel(int level) {
    while (zoomLevel_ < level && ZoomIn()) {
    }
    while (zoomLevel_ > level && ZoomOut()) {
    }
}

bool TMapView::ShowLocations(const std::vector<TLocation>& where, int margin) {
    if (!map_->HasPicture() || where.empty())
        return false;
    auto bounds = [&] {
        QRect r;
        for (const TLocation& at : where) {
            int x = 0, y = 0;
            map_->MapToScreen(at, x, y);
            r |= QRect(x, y, 1, 1);
        }
        return r;
    };
    const QSize view = box_->viewport()->size();
    auto fits = [&](QSize s) {
        return s.width() + 2 * margin <= view.width() && s.height() + 2 * margin <= view.height();
    };
    // In while twice the area still fits, out while it does not; each step halves or doubles
    // it, so a few steps settle it (the guard only stops a view too small for any zoom).
    for (int guard = 0; guard < 40; ++guard) {
        const QSize size = bounds().size();
        // Never past the picture's own size: a single site would otherwise be magnified as far
        // as the zoom goes, a blur.
        if (zoomLevel_ < 0 && fits(size * 2)) {
            zoomCentre_ = bounds().center();
            if (!ZoomIn())
                break;
        } else if (!fits(size)) {
            zoomCentre_ = bounds().center();
            if (!ZoomOut())
                break;
        } else {
            break;
        }
    }
    const QPoint centre = bounds().center();
    zoomCentre_ = centre;
    SetScrollPosition(centre - QPoint(view.width() / 2, view.height() / 2));
    return true;
}

bool TMapView::InView(const TLocation& where) const {
    if (!map_->HasPicture())
        return false;
    int x = 0, y = 0;
    map_->MapToScreen(where, x, y);
    return QRect(ScrollPosition(), box_->viewport()->size()).contains(x, y);
}

QPoint TMapView::ScrollPosition() const {
    return QPoint(box_->horizontalScrollBar()->value(), box_->verticalScrollBar()->value());
}

void TMapView::SetScrollPosition(QPoint p) {
    // The scroll area learns the control's new size from its resize event,
    // which a hidden control receives only when shown; deliver it now so the
    // ranges are right before positions are clamped to them.
    if (map_->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent e(map_->size(), map_->size());
        QCoreApplication::sendEvent(map_, &e);
        map_->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    box_->horizontalScrollBar()->setValue(p.x());
    box_->verticalScrollBar()->setValue(p.y());
}

} // namespace geo
