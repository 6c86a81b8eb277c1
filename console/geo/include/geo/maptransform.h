#pragma once
// The map's linear transform between signed decimal degrees and pixels of
// the map as currently shown (its zoomed size), and the zoom arithmetic.
//
//   XScaleFactor = Width / (x2 - x1)         pixels per degree of longitude
//   YScaleFactor = -Height / (y2 - y1)       pixels per degree of latitude
//   XIntercept   = Width * x1 / (x1 - x2)    pixel column of longitude 0
//   YIntercept   = Height * y2 / (y2 - y1)   pixel row of latitude 0
//
// All four are 0 until a map's edges are set and computed; a zero
// XScaleFactor means "no map".
#include "geo/latlong.h"
#include "geo/mapfile.h"

#include <QPoint>
#include <QSize>

#include <optional>

namespace geo {

class TMapTransform {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The size the transform works from, without recomputing.
    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

    // Stores the edges; does not recompute.
    void SetMapCoordinates(const MAPCOORD& c) { coord_ = c; }
    const MAPCOORD& MapCoordinates() const { return coord_; }

    // Each recomputes one value from the current size. A zero span (never
    // accepted from a map file) leaves the value 0.
    void CalcXScaleFactor();
    void CalcYScaleFactor();
    void CalcXIntercept();
    void CalcYIntercept();
    // X scale, Y scale, X intercept, Y intercept.
    void CalcTransformParms();

    // Sets the width, then recomputes X scale and X intercept.
    void SetMapWidth(int width);
    // Sets the height, then recomputes Y intercept and Y scale.
    void SetMapHeight(int height);

    // Pixel of a location, each axis rounded with floor(v + 0.5). Positions
    // off the map are returned as they are (clamped to the int range).
    void MapToScreen(const TLocation& where, int& x, int& y) const;
    // Location of a pixel; with no map, latitude 100 north, longitude 190
    // east (callers take a latitude above 90 as "no map").
    TLocation ScreenToMap(QPoint p) const;

    double GetX1() const { return coord_.x1; }
    double GetY1() const { return coord_.y1; }
    double GetX2() const { return coord_.x2; }
    double GetY2() const { return coord_.y2; }

    double XScaleFactor() const { return xScale_; }
    double YScaleFactor() const { return yScale_; }
    double XIntercept() const { return xIntercept_; }
    double YIntercept() const { return yIntercept_; }

    bool HasMap() const { return xScale_ != 0; }

private:
    int width_ = 0, height_ = 0;
    MAPCOORD coord_;
    double xScale_ = 0, yScale_ = 0, xIntercept_ = 0, yIntercept_ = 0;
};

// floor(v + 0.5) as an int, clamped to the int range (NaN gives 0).
int roundHalfUp(double v);

// The largest side a zoomed map may have (the widget size limit).
constexpr int kMaxMapExtent = 16777215;

// One zoom step by factor f (2 zooms in, 0.5 out): the new size is trunc(f x
// size) per side, the zoom centre scales the same way, and the scroll
// position puts the centre in the middle of a viewport of the given size
// (before the scroll area clamps it). No step when a side would become
// smaller than 1 pixel or larger than kMaxMapExtent.
struct ZoomStep {
    QSize size;
    QPoint centre;
    QPoint scroll;
};
std::optional<ZoomStep> zoomStep(QSize current, QPoint centre, double factor, QSize viewport);

} // namespace geo
