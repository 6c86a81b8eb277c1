#pragma once
// TPosEst: the transmitter position estimated from the current bearings of all sites and
// virtual sites, with its 95% confidence ellipse, held and computed in pixels of the current
// map at the current zoom.
//
// Geometry: a bearing b (whole degrees clockwise from north) at the pixel (sx, sy) of its site
// has the direction theta = (b - 90) * pi / 180 in screen coordinates (x to the right, y
// down), the unit normal n = (sin theta, -cos theta) and the constant d = sx sin theta -
// sy cos theta; a point P lies on the bearing's line when n.P = d. The angle is used in pixel
// space as it is, so on a map whose pixels do not cover equal ground distances across and
// down the estimate is not the crossing of the drawn (ground-scaled) bearing lines.
//
// The estimate:
//   seed    - the point closest (least squares of perpendicular pixel distances) to all lines,
//             single-precision sums, truncated toward zero to whole pixels;
//   refine  - iterative least squares of the angular errors (n.P - d) / r, single-precision
//             sums and current point, at most 21 passes, until a pass moves the point by no
//             more than one pixel (squared move <= 1);
//   ellipse - double precision: covariance = v * M^-1 from the information matrix M of the
//             last pass and the angular variance v of the worse of the observed residual
//             agreement and the one assumed from StdDev; semi-axes scaled to 95% (2.995 =
//             5.99 / 2, chi-square with two degrees of freedom).
// A previous valid estimate with the same number of entries is the start of the next one
// (warm start); anything else seeds afresh.
#include "geo/latlong.h"
#include "geo/maptransform.h"

#include <QPolygon>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <span>

class QPainter;

namespace posest {

// One site or virtual site as the estimate sees it. It takes part when it is enabled and its
// bearing is 0 or more.
struct TPosEntry {
    geo::TLocation Location;
    int Bearing = -1;
    bool Enabled = true;
};

// The same entry after its location has been mapped to pixels of the current map.
struct TPixelBearing {
    int sx = 0;
    int sy = 0;
    int Bearing = -1;
    bool TakesPart = false;
};

class TPosEst {
public:
    // The largest pixel coordinate an estimate may have.
    static constexpr std::int32_t kMaxPixel = 32767;
    static constexpr int kMaxPasses = 21;
    // An ellipse axis longer than this (pixels) makes the estimate invalid.
    static constexpr double kMaxAxis = 1000.0;
    // Half the 95% point of the chi-square distribution with two degrees of freedom.
    static constexpr double kChi2Half95 = 2.995;
    // The ellipse is drawn only when both semi-axes exceed this (pixels).
    static constexpr double kMinDrawnAxis = 5.0;
    // Number of points of the drawn ellipse (t = 0, 8, ..., 360 degrees).
    static constexpr int kEllipsePoints = 46;

    TPosEst() = default;

    // ---- state ----
    std::int32_t X = 1; // estimated position, map-control pixels
    std::int32_t Y = 1;
    double SemiMajor = 0; // semi-axes of the 95% ellipse in pixels (0: not available)
    double SemiMinor = 0;
    double Angle = 0; // orientation of the ellipse in radians
    bool Valid = false;
    double StdDev = 2.0;        // assumed standard deviation of one bearing, degrees
    std::int32_t LastCount = 0; // entries in the list given to the previous estimate

    // Maps every entry with the map's MapToScreen and estimates (EstimatePixels). Returns
    // Valid.
    bool Estimate(std::span<const TPosEntry> entries, const geo::TMapTransform& map);
    // The estimate over entries already in pixels. Returns Valid.
    bool EstimatePixels(std::span<const TPixelBearing> entries);
    // Valid false, X = Y = 1, no ellipse; StdDev and LastCount stay.
    void Reset();

    // Passes the last refinement ran (0 when it did not run).
    int Iterations() const { return iterations_; }
    // The last estimate failed because its ellipse had no meaning (mean residual of 90
    // degrees or more: observed agreement R of 0 or less).
    bool NoAgreement() const { return noAgreement_; }

    // ---- drawing (on the site overlay, in map-control pixels) ----
    // The black marker and the position text below it, when Valid. The text is the location
    // of (X, Y) in the decimal-minutes form when decimalMinutes is set, else in seconds.
    void PaintPosition(QPainter& canvas, const geo::TMapTransform& map, bool decimalMinutes) const;
    // The ellipse, when Valid and both semi-axes exceed kMinDrawnAxis.
    void PaintEllipse(QPainter& canvas) const;
    // The 46 points of the ellipse outline (each coordinate truncated toward zero).
    QPolygon EllipsePoints() const;

    // ---- repaint areas of the current state ----
    // The marker square widened to 20 x 20 pixels (empty while not Valid).
    QRect MarkerArea() const;
    // The two text lines, widened by 2 pixels left and right (empty while not Valid).
    QRect TextArea(const geo::TMapTransform& map, bool decimalMinutes) const;
    // A band 3 pixels either side of the ellipse outline (empty while no ellipse is drawn).
    QRegion EllipseBand() const;

    // The font of the position text.
    static constexpr int kTextPointSize = 8;

private:
    bool SeedEstimate(std::span<const TPixelBearing> entries);
    bool RefineEstimate(std::span<const TPixelBearing> entries);
    bool ComputeEllipse(std::span<const TPixelBearing> entries, double m11, double m12, double m21,
                        double m22);

    int iterations_ = 0;
    bool noAgreement_ = false;
};

} // namespace posest
