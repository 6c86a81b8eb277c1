#include "posest/geofix.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/Gnomonic.hpp>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace posest {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
// A seed direction is taken over this distance along each bearing's geodesic (metres).
constexpr double kSeedLeg = 10000.0;
// Closer than this (metres) to a site, the fix has fallen on it.
constexpr double kAtSite = 1.0;

const GeographicLib::Geodesic& Wgs84() {
    return GeographicLib::Geodesic::WGS84();
}

double Wrap180(double deg) {
    return std::remainder(deg, 360.0);
}

struct Obs {
    double lat, lon, bearing; // degrees
    int index;                // into the input
};

// One bearing seen from a point: residual (radians) and its gradient with respect to a move
// of the point (radians per metre, east and north).
struct Look {
    bool ok = false;
    double e = 0;
    double gE = 0, gN = 0;
};

Look LookFrom(const Obs& o, double lat, double lon) {
    double s12, azi1, azi2, m12;
    Wgs84().Inverse(o.lat, o.lon, lat, lon, s12, azi1, azi2, m12);
    Look l;
    if (!(s12 > kAtSite) || !(m12 > 0))
        return l;
    l.ok = true;
    l.e = Wrap180(o.bearing - azi1) * kDeg;
    const double a2 = azi2 * kDeg;
    l.gE = std::cos(a2) / m12;
    l.gN = -std::sin(a2) / m12;
    return l;
}

// Symmetric 2 x 2 matrix.
struct Sym {
    double ee = 0, en = 0, nn = 0;
    double det() const { return ee * nn - en * en; }
    // Inverse; false when singular (relative to its size).
    bool inverse(Sym& out) const {
        const double d = det();
        const double scale = ee * nn;
        if (!(std::abs(d) > 1e-12 * std::abs(scale)) || !std::isfinite(d) || d == 0)
            return false;
        out = {nn / d, -en / d, ee / d};
        return true;
    }
    double quad(double x, double y) const { return ee * x * x + 2 * en * x * y + nn * y * y; }
};

struct Eval {
    bool ok = false; // every bearing seen from the point
    Sym a;           // sum g g^T
    double vE = 0, vN = 0;
    double cost = 0; // sum e^2
    double maxAbsE = 0;
};

Eval Evaluate(const std::vector<Obs>& obs, double lat, double lon) {
    Eval ev;
    for (const Obs& o : obs) {
        const Look l = LookFrom(o, lat, lon);
        if (!l.ok)
            return ev;
        ev.a.ee += l.gE * l.gE;
        ev.a.en += l.gE * l.gN;
        ev.a.nn += l.gN * l.gN;
        ev.vE += l.gE * l.e;
        ev.vN += l.gN * l.e;
        ev.cost += l.e * l.e;
        ev.maxAbsE = std::max(ev.maxAbsE, std::abs(l.e));
    }
    ev.ok = true;
    return ev;
}

struct Solution {
    TGeoFailure failure = TGeoFailure::TooFew;
    bool hasPoint = false; // lat/lon hold a point (also for Behind)
    double lat = 0, lon = 0;
    Sym a; // information (without 1/sigma^2) at the point
    int passes = 0;
    bool ok() const { return failure == TGeoFailure::None; }
};

void Move(double& lat, double& lon, double dE, double dN) {
    const double dist = std::hypot(dE, dN);
    if (dist == 0)
        return;
    double lat2, lon2;
    Wgs84().Direct(lat, lon, std::atan2(dE, dN) / kDeg, dist, lat2, lon2);
    lat = lat2;
    lon = Wrap180(lon2);
}

// The least-squares crossing of the bearings in a gnomonic projection about their sites.
bool Seed(const std::vector<Obs>& obs, double& lat, double& lon) {
    const GeographicLib::Gnomonic gn(Wgs84());
    double lat0 = 0, dlon = 0;
    for (const Obs& o : obs) {
        lat0 += o.lat;
        dlon += Wrap180(o.lon - obs.front().lon);
    }
    lat0 /= static_cast<double>(obs.size());
    const double lon0 = Wrap180(obs.front().lon + dlon / static_cast<double>(obs.size()));
    Sym a;
    double bx = 0, by = 0;
    for (const Obs& o : obs) {
        double x1, y1, x2, y2, lat2, lon2;
        gn.Forward(lat0, lon0, o.lat, o.lon, x1, y1);
        Wgs84().Direct(o.lat, o.lon, o.bearing, kSeedLeg, lat2, lon2);
        gn.Forward(lat0, lon0, lat2, lon2, x2, y2);
        const double ux = x2 - x1, uy = y2 - y1, u = std::hypot(ux, uy);
        if (!(u > 0) || !std::isfinite(u))
            return false;
        const double nx = -uy / u, ny = ux / u, d = nx * x1 + ny * y1;
        a.ee += nx * nx;
        a.en += nx * ny;
        a.nn += ny * ny;
        bx += nx * d;
        by += ny * d;
    }
    Sym inv;
    if (!a.inverse(inv))
        return false;
    const double x = inv.ee * bx + inv.en * by, y = inv.en * bx + inv.nn * by;
    gn.Reverse(lat0, lon0, x, y, lat, lon);
    return std::isfinite(lat) && std::isfinite(lon);
}

// Gauss-Newton from (lat, lon), halving a step that would raise the cost.
Solution Fit(const std::vector<Obs>& obs, double lat, double lon) {
    Solution s;
    if (obs.size() < 2)
        return s;
    Eval ev = Evaluate(obs, lat, lon);
    if (!ev.ok) {
        s.failure = TGeoFailure::AtSite;
        return s;
    }
    bool settled = false;
    int pass = 0;
    while (pass < TGeoEstimator::kMaxPasses && !settled) {
        ++pass;
        Sym inv;
        if (!ev.a.inverse(inv)) {
            s.failure = TGeoFailure::Parallel;
            return s;
        }
        double dE = inv.ee * ev.vE + inv.en * ev.vN;
        double dN = inv.en * ev.vE + inv.nn * ev.vN;
        double nlat = lat, nlon = lon;
        Eval next;
        for (int halving = 0; halving < 12; ++halving) {
            nlat = lat;
            nlon = lon;
            Move(nlat, nlon, dE, dN);
            next = Evaluate(obs, nlat, nlon);
            if ((next.ok && next.cost <= ev.cost) || std::hypot(dE, dN) < TGeoEstimator::kSettled)
                break;
            dE /= 2;
            dN /= 2;
        }
        if (!next.ok) {
            s.failure = TGeoFailure::AtSite;
            return s;
        }
        settled = std::hypot(dE, dN) < TGeoEstimator::kSettled;
        lat = nlat;
        lon = nlon;
        ev = next;
    }
    s.passes = pass;
    s.lat = lat;
    s.lon = lon;
    s.a = ev.a;
    s.hasPoint = true;
    if (!settled)
        s.failure = TGeoFailure::NoConvergence;
    else if (ev.maxAbsE >= kPi / 2)
        s.failure = TGeoFailure::Behind;
    else if (Sym inv; !ev.a.inverse(inv))
        s.failure = TGeoFailure::Parallel;
    else
        s.failure = TGeoFailure::None;
    return s;
}

Solution FitFresh(const std::vector<Obs>& obs) {
    double lat, lon;
    if (obs.size() < 2)
        return {};
    if (!Seed(obs, lat, lon)) {
        Solution s;
        s.failure = TGeoFailure::Parallel;
        return s;
    }
    return Fit(obs, lat, lon);
}

std::vector<Obs> Without(const std::vector<Obs>& obs, std::size_t skip) {
    std::vector<Obs> out;
    out.reserve(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i)
        if (i != skip)
            out.push_back(obs[i]);
    return out;
}

} // namespace

std::vector<TGeoEntry> GeoEntries(std::span<const TPosEntry> entries) {
    std::vector<TGeoEntry> out;
    out.reserve(entries.size());
    for (const TPosEntry& e : entries)
        out.push_back({e.Location.Latitude.ToDegrees(), e.Location.Longitude.ToDegrees(),
                       static_cast<double>(e.Bearing), e.Enabled});
    return out;
}

std::vector<int> TGeoFix::RejectedIndices() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < Bearings.size(); ++i)
        if (Bearings[i].Rejected)
            out.push_back(static_cast<int>(i));
    return out;
}

double TGeoEstimator::EffectiveSigma() const {
    return std::sqrt(StdDev * StdDev + (WholeDegrees ? kWholeDegreeVariance : 0.0));
}

TGeoFix TGeoEstimator::Estimate(std::span<const TGeoEntry> entries) const {
    TGeoFix fix;
    fix.Bearings.resize(entries.size());
    std::vector<Obs> used;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TGeoEntry& e = entries[i];
        const bool takes = e.Enabled && e.Bearing >= 0 && std::isfinite(e.Bearing) &&
                           std::isfinite(e.Latitude) && std::isfinite(e.Longitude) &&
                           std::abs(e.Latitude) <= 90;
        fix.Bearings[i].TakesPart = takes;
        if (takes)
            used.push_back({e.Latitude, e.Longitude, e.Bearing, static_cast<int>(i)});
    }
    const double sigma = EffectiveSigma() * kDeg;
    const double sigma2 = sigma * sigma;

    Solution sol = FitFresh(used);
    while (RejectBadBearings && used.size() >= 4) {
        // Candidates: by the linearised deleted residual at the fit of all (or all of them
        // when that fit has no point to linearise at).
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < used.size(); ++i) {
            double t = 0;
            if (sol.hasPoint) {
                const Look l = LookFrom(used[i], sol.lat, sol.lon);
                Sym inv;
                if (l.ok && sol.a.inverse(inv)) {
                    const double h = inv.quad(l.gE, l.gN);
                    t = std::abs(l.e) / std::sqrt(std::max(1 - h, 1e-6));
                }
            }
            order.push_back({t, i});
        }
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
        const std::size_t tests =
            sol.ok() ? std::min<std::size_t>(kRejectCandidates, order.size()) : order.size();
        double worst = 0, second = 0;
        std::size_t worstAt = used.size(), secondAt = used.size();
        for (std::size_t k = 0; k < tests; ++k) {
            const std::size_t i = order[k].second;
            const std::vector<Obs> others = Without(used, i);
            const Solution o = sol.hasPoint ? Fit(others, sol.lat, sol.lon) : FitFresh(others);
            if (!o.ok())
                continue;
            const Look l = LookFrom(used[i], o.lat, o.lon);
            Sym inv;
            if (!l.ok || !o.a.inverse(inv))
                continue;
            // Variance of the residual: the bearing's own plus the others' prediction of it.
            const double var = sigma2 + sigma2 * inv.quad(l.gE, l.gN);
            const double threshold = kRejectSigmas * std::sqrt(var);
            TBearingFit& b = fix.Bearings[static_cast<std::size_t>(used[i].index)];
            b.Threshold = threshold / kDeg;
            const double z = std::abs(l.e) / std::sqrt(var);
            if (std::abs(l.e) > threshold && z > second) {
                if (z > worst) {
                    second = worst;
                    secondAt = worstAt;
                    worst = z;
                    worstAt = i;
                } else {
                    second = z;
                    secondAt = i;
                }
            }
        }
        if (worstAt == used.size())
            break;
        // A second bearing that explains the disagreement almost as well: the worst is still
        // left out (keeping both moves the fix as far on average), but the choice is
        // reported, with the runner-up, as uncertain.
        if (secondAt != used.size() && worst * worst - second * second < AmbiguityMargin) {
            fix.Ambiguous = true;
            fix.Bearings[static_cast<std::size_t>(used[worstAt].index)].Suspect = true;
            fix.Bearings[static_cast<std::size_t>(used[secondAt].index)].Suspect = true;
        }
        fix.Bearings[static_cast<std::size_t>(used[worstAt].index)].Rejected = true;
        used.erase(used.begin() + static_cast<std::ptrdiff_t>(worstAt));
        sol = FitFresh(used);
    }

    fix.Failure = sol.failure;
    fix.Iterations = sol.passes;
    fix.Used = static_cast<int>(used.size());
    if (!sol.hasPoint)
        return fix;
    fix.Latitude = sol.lat;
    fix.Longitude = sol.lon;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TBearingFit& b = fix.Bearings[i];
        if (!b.TakesPart)
            continue;
        double s12, azi1, azi2;
        Wgs84().Inverse(entries[i].Latitude, entries[i].Longitude, sol.lat, sol.lon, s12, azi1,
                        azi2);
        b.Residual = Wrap180(entries[i].Bearing - azi1);
    }
    if (sol.ok()) {
        for (const Obs& o : used) {
            double s12;
            Wgs84().Inverse(o.lat, o.lon, sol.lat, sol.lon, s12);
            if (!(s12 <= MaxRange)) {
                fix.Failure = TGeoFailure::OutOfRange;
                return fix;
            }
        }
    }
    if (!sol.ok())
        return fix;
    Sym cov;
    sol.a.inverse(cov);
    fix.CovEE = sigma2 * cov.ee;
    fix.CovEN = sigma2 * cov.en;
    fix.CovNN = sigma2 * cov.nn;
    const TEllipse95 ellipse = Ellipse95(fix.CovEE, fix.CovEN, fix.CovNN);
    fix.SemiMajor = ellipse.SemiMajor;
    fix.SemiMinor = ellipse.SemiMinor;
    fix.MajorAzimuth = ellipse.MajorAzimuth;
    fix.Valid = std::isfinite(fix.SemiMajor) && std::isfinite(fix.SemiMinor);
    if (!fix.Valid)
        fix.Failure = TGeoFailure::Parallel;
    return fix;
}

std::vector<std::string> RejectionEventLines(const TGeoFix& fix, std::span<const std::string> names,
                                             std::span<const TGeoEntry> entries) {
    std::vector<std::string> lines;
    // Line breaks in a name would start a forged line of the log: written as blanks.
    auto name = [&](std::size_t i) {
        std::string n = i < names.size() ? names[i] : std::string("?");
        for (char& c : n)
            if (c == '\r' || c == '\n')
                c = ' ';
        return n;
    };
    auto fixed1 = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return std::string(buf);
    };
    std::vector<std::string> suspects;
    for (std::size_t i = 0; i < fix.Bearings.size(); ++i) {
        const TBearingFit& b = fix.Bearings[i];
        if (b.Suspect)
            suspects.push_back(name(i));
        if (!b.Rejected)
            continue;
        const int bearing =
            i < entries.size() ? static_cast<int>(std::lround(entries[i].Bearing)) : 0;
        lines.push_back("Bearing " + std::to_string(bearing) + "\xB0 of " + name(i) +
                        " left out of the fix (off by " + fixed1(std::abs(b.Residual)) +
                        "\xB0, limit " + fixed1(b.Threshold) + "\xB0)\r\n");
    }
    if (fix.Ambiguous && suspects.size() == 2)
        lines.push_back("Bad bearing uncertain: " + suspects[0] + " or " + suspects[1] + "\r\n");
    return lines;
}

// ---- outline and drawing ---------------------------------------------------------------------

TEllipse95 Ellipse95(double covEE, double covEN, double covNN) {
    const double mid = (covEE + covNN) / 2;
    const double half = std::hypot((covEE - covNN) / 2, covEN);
    const double l1 = mid + half, l2 = std::max(mid - half, 0.0);
    TEllipse95 out;
    out.SemiMajor = std::sqrt(TGeoEstimator::kChi2_95 * l1);
    out.SemiMinor = std::sqrt(TGeoEstimator::kChi2_95 * l2);
    // Direction of the major axis, counter-clockwise from east, then as an azimuth.
    const double phi = 0.5 * std::atan2(2 * covEN, covEE - covNN);
    double az = std::fmod(90.0 - phi / kDeg, 180.0);
    if (az < 0)
        az += 180.0;
    out.MajorAzimuth = az;
    return out;
}

std::vector<TGeoPoint> EllipseOutline(const TGeoFix& fix, int points) {
    std::vector<TGeoPoint> out;
    if (!fix.Valid || points < 3)
        return out;
    out.reserve(static_cast<std::size_t>(points));
    const double al = fix.MajorAzimuth * kDeg;
    const double majE = std::sin(al), majN = std::cos(al);
    const double minE = std::cos(al), minN = -std::sin(al);
    for (int j = 0; j < points; ++j) {
        const double t = (j == points - 1) ? 0.0 : j * 2 * kPi / (points - 1);
        const double u = fix.SemiMajor * std::cos(t), v = fix.SemiMinor * std::sin(t);
        const double e = u * majE + v * minE, n = u * majN + v * minN;
        double lat = fix.Latitude, lon = fix.Longitude;
        Move(lat, lon, e, n);
        out.push_back({lat, lon});
    }
    return out;
}

namespace {

// The pixel of a position, held within +-2^24 so that the repaint arithmetic on it (and the
// painter) cannot overflow however far off the map it lies.
QPoint Pixel(const geo::TMapTransform& map, double lat, double lon) {
    constexpr int kLimit = 1 << 24;
    int x, y;
    map.MapToScreen(geo::TLocation::fromDegrees(lat, lon), x, y);
    return QPoint(std::clamp(x, -kLimit, kLimit), std::clamp(y, -kLimit, kLimit));
}

} // namespace

QPolygon EllipsePixels(const TGeoFix& fix, const geo::TMapTransform& map, int points) {
    QPolygon poly;
    for (const TGeoPoint& p : EllipseOutline(fix, points))
        poly.append(Pixel(map, p.Latitude, p.Longitude));
    return poly;
}

namespace {

QFont FixFont() {
    QFont f;
    f.setPointSize(TPosEst::kTextPointSize);
    return f;
}

struct FixTexts {
    QString latitude, longitude;
};

FixTexts TextsOf(const TGeoFix& fix, bool decimalMinutes) {
    geo::TLocation where = fix.Location();
    where.SetDecimalMinutes(decimalMinutes);
    return {QString::fromLatin1(where.Latitude.ToText()),
            QString::fromLatin1(where.Longitude.ToText())};
}

// The ellipse is drawn when both of its axes on the map exceed this (pixels).
bool DrawnEllipse(const QPolygon& poly, QPoint centre) {
    if (poly.size() < 3)
        return false;
    double lo = std::numeric_limits<double>::max(), hi = 0;
    for (const QPoint& p : poly) {
        const double r = std::hypot(p.x() - centre.x(), p.y() - centre.y());
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return lo > TPosEst::kMinDrawnAxis && hi > TPosEst::kMinDrawnAxis;
}

} // namespace

void PaintGeoFix(QPainter& canvas, const geo::TMapTransform& map, const TGeoFix& fix,
                 bool decimalMinutes, bool showPosition, bool showEllipse) {
    if (!fix.Valid || !map.HasMap())
        return;
    const QPoint at = Pixel(map, fix.Latitude, fix.Longitude);
    const int x = at.x(), y = at.y();
    canvas.save();
    if (showEllipse) {
        const QPolygon poly = EllipsePixels(fix, map);
        if (DrawnEllipse(poly, QPoint(x, y))) {
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(Qt::black, 3));
            canvas.drawPolyline(poly);
        }
    }
    if (showPosition) {
        canvas.fillRect(QRect(x - 8, y - 8, 16, 16), Qt::black);
        const FixTexts t = TextsOf(fix, decimalMinutes);
        canvas.setFont(FixFont());
        const QFontMetrics fm(canvas.font());
        const int h = fm.height();
        const int latW = fm.horizontalAdvance(t.latitude);
        const int lonW = fm.horizontalAdvance(t.longitude);
        canvas.setBackgroundMode(Qt::OpaqueMode);
        canvas.setBackground(Qt::black);
        canvas.setPen(Qt::white);
        canvas.drawText(QRect(x - latW / 2, y + 8, latW, h), Qt::AlignLeft | Qt::AlignTop,
                        t.latitude);
        canvas.drawText(QRect(x - lonW / 2, y + 8 + h, lonW, h), Qt::AlignLeft | Qt::AlignTop,
                        t.longitude);
    }
    canvas.restore();
}

QRect GeoFixArea(const geo::TMapTransform& map, const TGeoFix& fix, bool decimalMinutes) {
    if (!fix.Valid || !map.HasMap())
        return {};
    const QPoint at = Pixel(map, fix.Latitude, fix.Longitude);
    const int x = at.x(), y = at.y();
    QRect area(x - 10, y - 10, 20, 20);
    const FixTexts t = TextsOf(fix, decimalMinutes);
    const QFontMetrics fm(FixFont());
    const int w = std::max(fm.horizontalAdvance(t.latitude), fm.horizontalAdvance(t.longitude));
    area |= QRect(x - w / 2 - 2, y + 8, w + 5, 2 * fm.height());
    const QPolygon poly = EllipsePixels(fix, map);
    if (!poly.isEmpty())
        area |= poly.boundingRect().adjusted(-3, -3, 4, 4);
    return area;
}

} // namespace posest
