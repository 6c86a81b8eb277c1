#include "track/trackpaint.h"

#include "geo/maptransform.h"

#include <GeographicLib/Geodesic.hpp>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using track::TTrackView;

const GeographicLib::Geodesic& G() {
    return GeographicLib::Geodesic::WGS84();
}

struct P {
    double lat, lon;
};

// A transmitter driving east at 36 km/h, bearings from the demo network every 0.5 s.
track::TTracker EastBound() {
    const std::pair<double, double> sites[] = {
        {47.80, -122.30}, {47.45, -121.85}, {47.15, -122.45}, {47.55, -122.75}};
    track::TTracker tracker;
    for (int k = 0; k < 600; ++k) {
        const double t = k * 0.5;
        P tx;
        G().Direct(47.50, -122.30, 90, 10 * t, tx.lat, tx.lon);
        const auto [lat, lon] = sites[k % 4];
        double azi1, azi2;
        G().Inverse(lat, lon, tx.lat, tx.lon, azi1, azi2);
        tracker.Add({t, lat, lon, std::fmod(azi1 + 360, 360), 1, "S"});
    }
    return tracker;
}

geo::TMapTransform Map() {
    geo::TMapTransform t;
    t.SetSize(600, 400);
    t.SetMapCoordinates({-122.32, 47.47, -122.20, 47.53});
    t.CalcTransformParms();
    return t;
}

// Orange pixels (the track's colour, at any fade) within `r` pixels of a point.
int OrangeNear(const QImage& img, QPoint at, int r) {
    int n = 0;
    for (int y = at.y() - r; y <= at.y() + r; ++y)
        for (int x = at.x() - r; x <= at.x() + r; ++x) {
            if (!img.rect().contains(x, y))
                continue;
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() > 60 && c.green() < 200 && c.blue() < 80;
        }
    return n;
}

QPoint PixelOf(const geo::TMapTransform& map, double lat, double lon) {
    int x, y;
    map.MapToScreen(geo::TLocation::fromDegrees(lat, lon), x, y);
    return {x, y};
}

// Each switch draws its own part where it belongs, and only then.
TEST(TrackPaint, EachViewSwitchDrawsItsPart) {
    const track::TTracker tracker = EastBound();
    const track::TTrackState st = tracker.State();
    ASSERT_TRUE(st.Valid);
    const geo::TMapTransform map = Map();
    const QPoint now = PixelOf(map, st.Latitude, st.Longitude);
    const track::TTrackState ahead = tracker.PredictAt(st.Time + 10);
    double lat, lon;
    G().Direct(st.Latitude, st.Longitude, st.Course, st.Speed * 30, lat, lon);
    const QPoint midArrow = PixelOf(map, lat, lon);
    const track::TTrackPoint old = tracker.Current().Points.at(tracker.Current().Points.size() / 2);
    const track::TTrackRegion region = tracker.Region();
    const QPoint onRegion =
        PixelOf(map, region.Outline.at(0).Latitude, region.Outline.at(0).Longitude);
    const QPoint predicted = PixelOf(map, ahead.Latitude, ahead.Longitude) + QPoint(5, 0);

    struct Case {
        const char* name;
        std::function<void(TTrackView&)> on;
        QPoint where;
    };
    const Case cases[] = {
        {"trail", [](TTrackView& v) { v.Trail = true; }, PixelOf(map, old.Latitude, old.Longitude)},
        {"current", [](TTrackView& v) { v.Trail = true; }, now},
        {"region", [](TTrackView& v) { v.Region = true; }, onRegion},
        {"arrow", [](TTrackView& v) { v.Arrow = true; }, midArrow},
        {"prediction", [](TTrackView& v) { v.Prediction = true; }, predicted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool on : {false, true}) {
            QImage img(600, 400, QImage::Format_ARGB32);
            img.fill(Qt::white);
            TTrackView view;
            if (on)
                c.on(view);
            QPainter painter(&img);
            track::PaintTrack(painter, map, tracker, view);
            painter.end();
            if (on)
                EXPECT_GT(OrangeNear(img, c.where, 2), 0);
            else
                EXPECT_EQ(OrangeNear(img, img.rect().center(), 300), 0);
        }
    }
}

TEST(TrackPaint, StatusText) {
    track::TTrackState st;
    EXPECT_EQ(track::TrackStatusText(st), "");
    st.Valid = true;
    st.TrackId = 3;
    st.Course = 359.6;
    st.Speed = 10;
    st.SpeedError = 2;
    EXPECT_EQ(track::TrackStatusText(st), "Track 3: 0\xB0 36 km/h");
    st.Speed = 1.5;
    EXPECT_EQ(track::TrackStatusText(st), "Track 3: still");
}

} // namespace
