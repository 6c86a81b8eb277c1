// The map view in a scroll area: loading, zooming, the zoom centre and what
// is painted.
#include "geo/mapview.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace geo;

namespace {

class MapView : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QScrollArea box;
    TMapView view{&box};

    void SetUp() override {
        box.resize(300, 200);
        box.show();
    }

    // A picture whose left half is red and right half blue.
    QString makeMap(const char* name, QSize size, MAPCOORD edges) {
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y, x < size.width() / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        const QString p = dir.filePath(name);
        EXPECT_TRUE(writeMapFile(p, img, edges, BitmapDepth::Rgb24));
        return p;
    }
};

TEST_F(MapView, LoadShowsThePictureAtItsOwnSize) {
    QSignalSpy changed(&view, &TMapView::mapChanged);
    QSignalSpy named(&view, &TMapView::mapNameChanged);
    ASSERT_TRUE(view.LoadMap(makeMap("Sound Region.map", {1001, 801}, {-118, 34, -117, 35})));
    EXPECT_EQ(view.Map()->size(), QSize(1001, 801));
    EXPECT_EQ(view.MapNameText(), " Sound Region ");
    ASSERT_EQ(named.count(), 1);
    EXPECT_EQ(named.at(0).at(0).toString(), " Sound Region ");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(view.ZoomLevel(), 0);
    EXPECT_DOUBLE_EQ(view.Map()->Transform().XScaleFactor(), 1001);
}

TEST_F(MapView, FailedLoadKeepsThePreviousMap) {
    ASSERT_TRUE(view.LoadMap(makeMap("good.map", {400, 300}, {-118, 34, -117, 35})));
    const QString bad = dir.filePath("bad.map");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a bitmap, and far too short");
    f.close();
    QString error;
    EXPECT_FALSE(view.LoadMap(bad, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(view.LoadMap(makeMap("flat.map", {50, 50}, {-118, 34, -118, 35}), &error));
    EXPECT_EQ(view.Map()->size(), QSize(400, 300));
    EXPECT_EQ(view.Map()->GetX1(), -118);
    EXPECT_EQ(view.MapNameText(), " good ");
}

TEST_F(MapView, ZoomInAndOutFollowTheTransformAndTheLevel) {
    ASSERT_TRUE(view.LoadMap(makeMap("m.map", {1001, 801}, {-118, 34, -117, 35})));
    int x0, y0;
    const TLocation where = TLocation::fromDegrees(34.3, -117.6);
    view.Map()->MapToScreen(where, x0, y0);

    ASSERT_TRUE(view.ZoomOut());
    EXPECT_EQ(view.Map()->size(), QSize(500, 400));
    EXPECT_EQ(view.ZoomLevel(), -1);
    ASSERT_TRUE(view.ZoomIn());
    EXPECT_EQ(view.Map()->size(), QSize(1000, 800)); // the odd pixel is lost
    ASSERT_TRUE(view.ZoomIn());
    EXPECT_EQ(view.ZoomLevel(), 1);
    int x, y;
    view.Map()->MapToScreen(where, x, y);
    EXPECT_NEAR(x, 2 * x0, 2);
    EXPECT_NEAR(y, 2 * y0, 2);
    EXPECT_DOUBLE_EQ(view.Map()->Transform().XScaleFactor(), 2000);
}

TEST_F(MapView, ZoomCentreScrollsToTheMiddle) {
    ASSERT_TRUE(view.LoadMap(makeMap("m.map", {1000, 800}, {-118, 34, -117, 35})));
    view.SetZoomCentre({600, 500});
    ASSERT_TRUE(view.ZoomIn());
    EXPECT_EQ(view.ZoomCentre(), QPoint(1200, 1000));
    const QSize vp = box.viewport()->size();
    EXPECT_EQ(view.ScrollPosition(), QPoint(1200 - vp.width() / 2, 1000 - vp.height() / 2));
    ASSERT_TRUE(view.ZoomOut());
    ASSERT_TRUE(view.ZoomOut());
    // (300, 250) in a 500 x 400 map: the scroll area clamps to its range.
    EXPECT_EQ(view.ScrollPosition().x(),
              std::min(300 - vp.width() / 2, box.horizontalScrollBar()->maximum()));
}

TEST_F(MapView, ZoomStopsAtOnePixelAndLevelIsReapplied) {
    ASSERT_TRUE(view.LoadMap(makeMap("tiny.map", {4, 4}, {-118, 34, -117, 35})));
    EXPECT_TRUE(view.ZoomOut());
    EXPECT_TRUE(view.ZoomOut());
    EXPECT_FALSE(view.ZoomOut());
    EXPECT_EQ(view.ZoomLevel(), -2);
    EXPECT_EQ(view.Map()->size(), QSize(1, 1));
    view.ApplyZoomLevel(3);
    EXPECT_EQ(view.ZoomLevel(), 3);
    EXPECT_EQ(view.Map()->size(), QSize(32, 32));
}

TEST_F(MapView, PaintsTheZoomedPicture) {
    ASSERT_TRUE(view.LoadMap(makeMap("m.map", {40, 20}, {-118, 34, -117, 35})));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(view.ZoomIn());
    ASSERT_EQ(view.Map()->size(), QSize(320, 160));
    const QImage shot = view.Map()->grab().toImage();
    EXPECT_EQ(shot.pixel(159, 80), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(160, 80), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(319, 159), qRgb(0, 0, 255));
}

} // namespace
