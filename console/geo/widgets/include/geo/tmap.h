#pragma once
// The console's map control: the map picture shown at its current (zoomed)
// size inside the main window's scroll area, with the georeference transform.
// Painting draws only the exposed part, sampled from the opened map file at
// the current size (geo/mapsource.h), so zooming never builds a scaled
// picture and only the rows in view are read. A caller-supplied overlay painter (the sites layer)
// draws over the picture in the same pixel coordinates as the transform.
#include "geo/mapsource.h"
#include "geo/maptransform.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace geo {

class TMap : public QWidget {
    Q_OBJECT
public:
    explicit TMap(QWidget* owner = nullptr);
    ~TMap() override;

    // Makes the opened map the control's picture; the control takes its size.
    void SetPicture(std::unique_ptr<MapSource> picture);
    MapSource* Picture() const { return picture_.get(); }
    bool HasPicture() const { return picture_ != nullptr; }

    void SetMapCoordinates(const MAPCOORD& c) { transform_.SetMapCoordinates(c); }
    void CalcXScaleFactor() { transform_.CalcXScaleFactor(); }
    void CalcYScaleFactor() { transform_.CalcYScaleFactor(); }
    void CalcXIntercept() { transform_.CalcXIntercept(); }
    void CalcYIntercept() { transform_.CalcYIntercept(); }
    void CalcTransformParms() { transform_.CalcTransformParms(); }
    // Size the control, then recompute that axis of the transform.
    void SetMapWidth(int width);
    void SetMapHeight(int height);

    void MapToScreen(const TLocation& where, int& x, int& y) const {
        transform_.MapToScreen(where, x, y);
    }
    TLocation ScreenToMap(QPoint p) const { return transform_.ScreenToMap(p); }
    double GetX1() const { return transform_.GetX1(); }
    double GetY1() const { return transform_.GetY1(); }
    double GetX2() const { return transform_.GetX2(); }
    double GetY2() const { return transform_.GetY2(); }
    const TMapTransform& Transform() const { return transform_; }

    using OverlayPainter = std::function<void(QPainter&, const QRect& exposed)>;
    void SetOverlayPainter(OverlayPainter painter) { overlay_ = std::move(painter); }

signals:
    // Mouse position in control pixels (for the position readout).
    void mouseMovedOnMap(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<MapSource> picture_;
    TMapTransform transform_;
    OverlayPainter overlay_;
    QImage scratch_; // the last exposed part, reused between paints
};

} // namespace geo
