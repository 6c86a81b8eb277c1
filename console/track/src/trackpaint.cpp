#include "track/trackpaint.h"

#include "geo/maptransform.h"

#include <GeographicLib/Geodesic.hpp>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace track {

namespace {

const QColor kTrackColour(255, 140, 0); // orange: apart from the sites' and the fix's colours
constexpr double kArrowSeconds = 60;

QPoint Pixel(const geo::TMapTransform& map, double lat, double lon) {
    constexpr int kLimit = 1 << 24;
    int x, y;
    map.MapToScreen(geo::TLocation::fromDegrees(lat, lon), x, y);
    return QPoint(std::clamp(x, -kLimit, kLimit), std::clamp(y, -kLimit, kLimit));
}

bool Moving(const TTrackState& st) {
    return st.Speed > st.SpeedError;
}

} // namespace

void PaintTrack(QPainter& canvas, const geo::TMapTransform& map, const TTracker& tracker,
                const TTrackView& view) {
    const TTrackState st = tracker.State();
    if (!st.Valid || !view.Any())
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const QPoint now = Pixel(map, st.Latitude, st.Longitude);
    if (view.Region) {
        const TTrackRegion region = tracker.Region();
        QPolygon outline;
        for (const TLatLon& p : region.Outline)
            outline.append(Pixel(map, p.Latitude, p.Longitude));
        QPen pen(kTrackColour, 2, region.Elliptic ? Qt::SolidLine : Qt::DashLine);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolyline(outline);
    }
    if (view.Trail) {
        // Older points fade out over the trail's length.
        const auto& pts = tracker.Current().Points;
        QPoint previous;
        bool first = true;
        for (const TTrackPoint& p : pts) {
            const double age = st.Time - p.Time;
            if (age > view.TrailSeconds)
                continue;
            QColor c = kTrackColour;
            c.setAlphaF(static_cast<float>(1.0 - 0.85 * age / view.TrailSeconds));
            const QPoint at = Pixel(map, p.Latitude, p.Longitude);
            canvas.setPen(QPen(c, 2));
            if (!first)
                canvas.drawLine(previous, at);
            canvas.setBrush(c);
            canvas.drawEllipse(at, 2, 2);
            previous = at;
            first = false;
        }
        canvas.setPen(QPen(Qt::black, 1));
        canvas.setBrush(kTrackColour);
        canvas.drawEllipse(now, 6, 6);
    }
    if (view.Arrow && Moving(st)) {
        double lat, lon;
        GeographicLib::Geodesic::WGS84().Direct(st.Latitude, st.Longitude, st.Course,
                                                st.Speed * kArrowSeconds, lat, lon);
        const QPoint tip = Pixel(map, lat, lon);
        canvas.setPen(QPen(kTrackColour, 3));
        canvas.drawLine(now, tip);
        const double a = std::atan2(tip.y() - now.y(), tip.x() - now.x());
        for (const double side : {2.6, -2.6})
            canvas.drawLine(tip,
                            tip + QPoint(static_cast<int>(std::lround(10 * std::cos(a + side))),
                                         static_cast<int>(std::lround(10 * std::sin(a + side)))));
    }
    if (view.Prediction) {
        const TTrackState ahead = tracker.PredictAt(st.Time + view.PredictSeconds);
        const QPoint at = Pixel(map, ahead.Latitude, ahead.Longitude);
        canvas.setPen(QPen(kTrackColour, 1, Qt::DotLine));
        canvas.drawLine(now, at);
        canvas.setPen(QPen(kTrackColour, 2));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawEllipse(at, 5, 5);
    }
    canvas.restore();
}

std::string TrackStatusText(const TTrackState& st) {
    if (!st.Valid)
        return {};
    std::string text = "Track " + std::to_string(st.TrackId) + ": ";
    if (!Moving(st))
        return text + "still";
    const int course = static_cast<int>(std::lround(st.Course)) % 360;
    return text + std::to_string(course) + "\xB0 " +
           std::to_string(static_cast<int>(std::lround(st.SpeedKmh()))) + " km/h";
}

} // namespace track
