#include "posest/posest.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace posest {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr float kLargestSingle = FLT_MAX;

// One taking-part entry, prepared once per estimate.
struct Line {
    int sx, sy;
    double theta;    // (b - 90) degrees in radians, not reduced
    double sinTheta; // of the reduced angle
    double cosTheta;
    double d; // sx sin theta - sy cos theta
};

// The lines of the taking-part entries. The reduction by 2 pi (for angles beyond pi) is kept
// because the product reduces there; it changes sin and cos only in their last bits.
std::vector<Line> PrepareLines(std::span<const TPixelBearing> entries) {
    std::vector<Line> lines;
    lines.reserve(entries.size());
    for (const auto& e : entries) {
        if (!e.TakesPart || e.Bearing < 0)
            continue;
        const double theta = (e.Bearing - 90) * kDegToRad;
        double reduced = theta;
        if (reduced > kPi)
            reduced -= 2 * kPi;
        const double s = std::sin(reduced);
        const double c = std::cos(reduced);
        lines.push_back({e.sx, e.sy, theta, s, c, e.sx * s - e.sy * c});
    }
    return lines;
}

// A single-precision accumulator: the term is formed in double and the sum rounded to single
// at every step, as a single-precision variable that is added to would be.
inline void Add(float& sum, double term) {
    sum = static_cast<float>(static_cast<double>(sum) + term);
}

// trunc(v) as a stored pixel coordinate. Out-of-range values (only ever stored with Valid
// cleared) are held within +-2^24 so that the conversion is defined and arithmetic on the
// stored point (repaint areas) cannot overflow; NaN stores 0.
std::int32_t StorePixel(double v) {
    constexpr double kLimit = 16777216.0;
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), -kLimit, kLimit));
}

bool InPixelRange(double v) {
    return v >= 0 && v <= TPosEst::kMaxPixel;
}

} // namespace

// A thread-local scratch list would save the allocation; an estimate over twenty bearings
// costs a few microseconds either way (bench/posest).
bool TPosEst::Estimate(std::span<const TPosEntry> entries, const geo::TMapTransform& map) {
    std::vector<TPixelBearing> pixels(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        auto& p = pixels[i];
        p.Bearing = e.Bearing;
        p.TakesPart = e.Enabled && e.Bearing >= 0;
        if (p.TakesPart)
            map.MapToScreen(e.Location, p.sx, p.sy);
    }
    return EstimatePixels(pixels);
}

bool TPosEst::EstimatePixels(std::span<const TPixelBearing> entries) {
    iterations_ = 0;
    noAgreement_ = false;
    const auto count = static_cast<std::int32_t>(entries.size());
    if (count != LastCount) {
        Valid = false;
        LastCount = count;
    }
    if (!Valid && !SeedEstimate(entries))
        return false;
    return RefineEstimate(entries);
}

void TPosEst::Reset() {
    Valid = false;
    X = 1;
    Y = 1;
    SemiMajor = 0;
    SemiMinor = 0;
    Angle = 0;
    iterations_ = 0;
    noAgreement_ = false;
}

bool TPosEst::SeedEstimate(std::span<const TPixelBearing> entries) {
    float a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    int k = 0;
    for (const auto& l : PrepareLines(entries)) {
        Add(a11, l.sinTheta * l.sinTheta);
        Add(a12, -l.sinTheta * l.cosTheta);
        Add(a22, l.cosTheta * l.cosTheta);
        Add(b1, l.d * l.sinTheta);
        Add(b2, -l.d * l.cosTheta);
        ++k;
    }
    Valid = true;
    const double det = static_cast<double>(a11) * a22 - static_cast<double>(a12) * a12;
    if (det == 0) {
        Valid = false;
    } else {
        const double x =
            std::trunc((static_cast<double>(b1) * a22 - static_cast<double>(a12) * b2) / det);
        const double y =
            std::trunc((static_cast<double>(a11) * b2 - static_cast<double>(b1) * a12) / det);
        X = StorePixel(x);
        Y = StorePixel(y);
        if (!InPixelRange(x) || !InPixelRange(y))
            Valid = false;
    }
    if (k <= 1)
        Valid = false;
    return Valid;
}

bool TPosEst::RefineEstimate(std::span<const TPixelBearing> entries) {
    const std::vector<Line> lines = PrepareLines(entries);
    Valid = true;
    float x = static_cast<float>(X);
    float y = static_cast<float>(Y);
    float m = kLargestSingle;
    int i = 0;
    float m11 = 0, m12 = 0, m21 = 0, m22 = 0, bb1 = 0, bb2 = 0;
    while (m > 1.0f && i < kMaxPasses) {
        m11 = m12 = m21 = m22 = bb1 = bb2 = 0;
        int k = 0;
        for (const auto& l : lines) {
            const double dx = static_cast<double>(x) - l.sx;
            const double dy = static_cast<double>(y) - l.sy;
            const double r2 = dx * dx + dy * dy;
            // An entry exactly at the current point (or a point gone to infinity) ends the
            // estimate.
            if (!(r2 > 0 && r2 < kLargestSingle)) {
                Valid = false;
                iterations_ = i;
                return false;
            }
            const double r = std::sqrt(r2);
            const double r3 = r2 * r;
            const double wy = dy / r3;
            const double wx = dx / r3;
            Add(m11, l.sinTheta * wy);
            Add(m12, -l.cosTheta * wy);
            Add(m21, -l.sinTheta * wx);
            Add(m22, l.cosTheta * wx);
            Add(bb1, l.d * wy);
            Add(bb2, -l.d * wx);
            ++k;
        }
        if (k < 2) {
            Valid = false;
            m = -1;
        } else {
            const double det = static_cast<double>(m11) * m22 - static_cast<double>(m12) * m21;
            if (det == 0) {
                Valid = false;
                m = -1;
            } else {
                const float xn = static_cast<float>(
                    (static_cast<double>(bb1) * m22 - static_cast<double>(m12) * bb2) / det);
                const float yn = static_cast<float>(
                    (static_cast<double>(m11) * bb2 - static_cast<double>(bb1) * m21) / det);
                const double mx = static_cast<double>(xn) - x;
                const double my = static_cast<double>(yn) - y;
                m = static_cast<float>(mx * mx + my * my);
                x = xn;
                y = yn;
            }
        }
        ++i;
    }
    iterations_ = i;
    if (!InPixelRange(x) || !InPixelRange(y))
        Valid = false;
    X = StorePixel(x);
    Y = StorePixel(y);
    if (i >= kMaxPasses)
        Valid = false;
    if (Valid)
        ComputeEllipse(entries, m11, m12, m21, m22);
    return Valid;
}

bool TPosEst::ComputeEllipse(std::span<const TPixelBearing> entries, double m11, double m12,
                             double m21, double m22) {
    double sum = 0;
    int n = 0;
    for (const auto& l : PrepareLines(entries)) {
        const double phi = (X == l.sx && Y == l.sy) ? l.theta
                                                    : std::atan2(static_cast<double>(Y) - l.sy,
                                                                 static_cast<double>(X) - l.sx);
        sum += std::cos(l.theta - phi);
        ++n;
    }
    const double meanAgreement = n > 0 ? sum / n : 0;
    const double sigma = StdDev * kDegToRad;
    const double assumed = std::exp(-sigma * sigma / 2);
    const double r = meanAgreement < assumed ? meanAgreement : assumed;
    auto fail = [this] {
        SemiMajor = 0;
        SemiMinor = 0;
        Valid = false;
        return false;
    };
    // A mean residual of 90 degrees or more: the bearings do not agree on any point near
    // this one and the concentration has no meaning. No ellipse, and no estimate shown.
    if (!(r > 0)) {
        noAgreement_ = true;
        return fail();
    }
    const double q = 1 - r;
    const double v = 2 * q + q * q * (0.48794 - 0.82905 * r - 1.3915 * r * r) / r;

    const double m = (m12 + m21) / 2;
    const double w = m11 * m22 - m * m;
    const double cxx = v * m22 / w;
    const double cxy = -v * m / w;
    const double cyy = v * m11 / w;
    const double g2 = (cyy - cxx) * (cyy - cxx) + 4 * cxy * cxy;
    if (!(g2 > 0 && g2 < kLargestSingle))
        return fail();
    const double g = std::sqrt(g2);
    const double major = kChi2Half95 * (cyy + cxx + g);
    const double minor = kChi2Half95 * (cyy + cxx - g);
    SemiMajor = major > 0 ? std::sqrt(major) : 0;
    SemiMinor = minor > 0 ? std::sqrt(minor) : 0;
    Angle = std::atan2(-2 * cxy, cxx - cyy + g);
    if (SemiMajor > kMaxAxis || SemiMinor > kMaxAxis)
        return fail();
    return true;
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

QFont PositionFont() {
    QFont f;
    f.setPointSize(TPosEst::kTextPointSize);
    return f;
}

struct PositionTexts {
    QString latitude;
    QString longitude;
};

PositionTexts TextsOf(const TPosEst& est, const geo::TMapTransform& map, bool decimalMinutes) {
    geo::TLocation where = map.ScreenToMap(QPoint(est.X, est.Y));
    where.SetDecimalMinutes(decimalMinutes);
    // Windows-1252 bytes (the degree sign is 0xB0) shown as Latin-1, which agrees on it.
    return {QString::fromLatin1(where.Latitude.ToText()),
            QString::fromLatin1(where.Longitude.ToText())};
}

} // namespace

void TPosEst::PaintPosition(QPainter& canvas, const geo::TMapTransform& map,
                            bool decimalMinutes) const {
    if (!Valid)
        return;
    canvas.save();
    canvas.setPen(QPen(Qt::black, 1));
    canvas.setBrush(Qt::black);
    canvas.fillRect(QRect(QPoint(X - 8, Y - 8), QPoint(X + 8 - 1, Y + 8 - 1)), Qt::black);
    const PositionTexts t = TextsOf(*this, map, decimalMinutes);
    canvas.setFont(PositionFont());
    const QFontMetrics fm(canvas.font());
    const int latWidth = fm.horizontalAdvance(t.latitude);
    const int lonWidth = fm.horizontalAdvance(t.longitude);
    const int h = fm.height();
    // White text on the black brush, as the marker's text is drawn.
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(Qt::black);
    canvas.setPen(Qt::white);
    canvas.drawText(QRect(X - latWidth / 2, Y + 8, latWidth, h), Qt::AlignLeft | Qt::AlignTop,
                    t.latitude);
    canvas.drawText(QRect(X - lonWidth / 2, Y + 8 + h, lonWidth, h), Qt::AlignLeft | Qt::AlignTop,
                    t.longitude);
    canvas.restore();
}

QPolygon TPosEst::EllipsePoints() const {
    QPolygon points;
    points.reserve(kEllipsePoints);
    const double ca = std::cos(Angle);
    const double sa = std::sin(Angle);
    for (int j = 0; j < kEllipsePoints; ++j) {
        const double t = j * (2 * kPi / (kEllipsePoints - 1));
        const double ct = std::cos(t);
        const double st = std::sin(t);
        const double px = X + SemiMajor * ct * ca + SemiMinor * st * sa;
        const double py = Y - SemiMajor * ct * sa + SemiMinor * st * ca;
        points.append(QPoint(StorePixel(px), StorePixel(py)));
    }
    return points;
}

void TPosEst::PaintEllipse(QPainter& canvas) const {
    if (!Valid || !(SemiMajor > kMinDrawnAxis && SemiMinor > kMinDrawnAxis))
        return;
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(Qt::black, 3));
    canvas.drawPolyline(EllipsePoints());
    canvas.restore();
}

QRect TPosEst::MarkerArea() const {
    if (!Valid)
        return {};
    return QRect(X - 10, Y - 10, 20, 20);
}

QRect TPosEst::TextArea(const geo::TMapTransform& map, bool decimalMinutes) const {
    if (!Valid)
        return {};
    const PositionTexts t = TextsOf(*this, map, decimalMinutes);
    const QFontMetrics fm(PositionFont());
    const int w = std::max(fm.horizontalAdvance(t.latitude), fm.horizontalAdvance(t.longitude));
    return QRect(X - w / 2 - 2, Y + 8, w + 4 + 1, 2 * fm.height());
}

QRegion TPosEst::EllipseBand() const {
    if (!Valid || !(SemiMajor > kMinDrawnAxis && SemiMinor > kMinDrawnAxis))
        return {};
    // The outline's bounding boxes segment by segment, widened by 3 pixels: a band that holds
    // the 3-pixel pen, without the ellipse's inside.
    QRegion band;
    const QPolygon points = EllipsePoints();
    for (int j = 1; j < points.size(); ++j) {
        const QRect seg = QRect(points[j - 1], points[j]).normalized();
        band += seg.adjusted(-3, -3, 4, 4);
    }
    return band;
}

} // namespace posest
