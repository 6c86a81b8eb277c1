#include "geo/maptransform.h"

#include <climits>
#include <cmath>

namespace geo {

void TMapTransform::CalcXScaleFactor() {
    const double span = coord_.x2 - coord_.x1;
    xScale_ = span != 0 ? width_ / span : 0;
}

void TMapTransform::CalcYScaleFactor() {
    const double span = coord_.y2 - coord_.y1;
    yScale_ = span != 0 ? -height_ / span : 0;
}

void TMapTransform::CalcXIntercept() {
    const double span = coord_.x1 - coord_.x2;
    xIntercept_ = span != 0 ? width_ * coord_.x1 / span : 0;
}

void TMapTransform::CalcYIntercept() {
    const double span = coord_.y2 - coord_.y1;
    yIntercept_ = span != 0 ? height_ * coord_.y2 / span : 0;
}

void TMapTransform::CalcTransformParms() {
    CalcXScaleFactor();
    CalcYScaleFactor();
    CalcXIntercept();
    CalcYIntercept();
}

void TMapTransform::SetMapWidth(int width) {
    width_ = width;
    CalcXScaleFactor();
    CalcXIntercept();
}

void TMapTransform::SetMapHeight(int height) {
    height_ = height;
    CalcYIntercept();
    CalcYScaleFactor();
}

int roundHalfUp(double v) {
    if (std::isnan(v))
        return 0;
    v = std::floor(v + 0.5);
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

void TMapTransform::MapToScreen(const TLocation& where, int& x, int& y) const {
    x = roundHalfUp(where.Longitude.ToDegrees() * xScale_ + xIntercept_);
    y = roundHalfUp(where.Latitude.ToDegrees() * yScale_ + yIntercept_);
}

TLocation TMapTransform::ScreenToMap(QPoint p) const {
    if (xScale_ == 0 || yScale_ == 0)
        return TLocation::fromDegrees(100, 190);
    return TLocation::fromDegrees((p.y() - yIntercept_) / yScale_, (p.x() - xIntercept_) / xScale_);
}

std::optional<ZoomStep> zoomStep(QSize current, QPoint centre, double factor, QSize viewport) {
    const double w = std::trunc(factor * current.width());
    const double h = std::trunc(factor * current.height());
    if (!(w >= 1 && h >= 1 && w <= kMaxMapExtent && h <= kMaxMapExtent))
        return std::nullopt;
    ZoomStep step;
    step.size = QSize(static_cast<int>(w), static_cast<int>(h));
    const double cx = std::trunc(factor * centre.x()), cy = std::trunc(factor * centre.y());
    step.centre = QPoint(static_cast<int>(std::clamp(cx, -double(INT_MAX), double(INT_MAX))),
                         static_cast<int>(std::clamp(cy, -double(INT_MAX), double(INT_MAX))));
    step.scroll =
        QPoint(step.centre.x() - viewport.width() / 2, step.centre.y() - viewport.height() / 2);
    return step;
}

} // namespace geo
