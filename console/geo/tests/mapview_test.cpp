// The map view in a scroll area: loading, zooming, the zoom centre and what
// is painted.
#include "geo/mapsampler.h"
#include "geo/mapview.h"
#include "qtwait.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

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
        view.SetMapOptions({dir.filePath("cache"), 2560 * 1600});
    }

    // What the view shows now, in control pixels, of its visible part.
    QImage shown() {
        box.viewport()->repaint();
        const QRect visible(view.ScrollPosition(), box.viewport()->size());
        return view.Map()
            ->grab(visible & view.Map()->rect())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The same part as the whole decoded picture stretched to the current size shows it.
    QImage expected(const QString& path) {
        const auto whole = readMapFile(path);
        EXPECT_TRUE(whole);
        const QRect visible =
            QRect(view.ScrollPosition(), box.viewport()->size()) & view.Map()->rect();
        QImage out;
        renderStretched(whole->picture, view.Map()->size(), visible, out);
        return out;
    }
    // Pixels of random colours, constant over aligned blocks of `block` x `block`.
    static QImage blocks(QSize size, int block, unsigned seed) {
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                unsigned v = (seed + static_cast<unsigned>(x / block) * 7919u +
                              static_cast<unsigned>(y / block) * 104729u) *
                             2654435761u;
                img.setPixel(x, y, qRgb(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF));
            }
        return img;
    }
    QString writeMap(const char* name, const QImage& img, BitmapDepth depth) {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(writeMapFile(p, img, {-118, 34, -117, 35}, depth));
        return p;
    }
    bool reducedCopiesReady() {
        return testsupport::waitUntil([&] {
                   box.viewport()->repaint();
                   const MapPyramid* p = view.Map()->Picture()->pyramid();
                   return p && (p->isReady() || p->hasFailed());
               }) &&
               view.Map()->Picture()->pyramid()->isReady();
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

// Every zoom level and scroll position shows the pixels the whole decoded
// picture shows there; with reduced copies too, on a picture whose 8 x 8
// blocks make their averages equal the pixels they cover.
TEST_F(MapView, EveryZoomLevelShowsThePixelsOfTheWholePicture) {
    struct Case {
        const char* name;
        BitmapDepth depth;
        int64_t screenPixels; // small: reduced copies for every zoomed-out level
        QSize size;
    };
    const Case cases[] = {
        {"plain24.map", BitmapDepth::Rgb24, 2560 * 1600, {701, 517}},
        {"plain8.map", BitmapDepth::Indexed8, 2560 * 1600, {701, 517}},
        {"reduced24.map", BitmapDepth::Rgb24, 1, {1536, 1024}},
        {"reduced8.map", BitmapDepth::Indexed8, 1, {1536, 1024}},
    };
    const struct {
        int level;
        double fx, fy; // scroll position as a part of the scroll range
    } views[] = {{0, 0, 0},   {0, 1, 1},     {0, 0.37, 0.61}, {2, 0.5, 0.25},
                 {3, 1, 0.9}, {-1, 0, 0},    {-1, 0.8, 1},    {-2, 0.5, 0.5},
                 {-3, 0, 0},  {1, 0.1, 0.2}, {0, 0.66, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetMapOptions({dir.filePath("cache"), c.screenPixels});
        const QString path = writeMap(c.name, blocks(c.size, 8, 3), c.depth);
        ASSERT_TRUE(view.LoadMap(path));
        for (const auto& v : views) {
            SCOPED_TRACE(testing::Message()
                         << "zoom " << v.level << " at " << v.fx << ", " << v.fy);
            view.ApplyZoomLevel(v.level);
            const auto* h = box.horizontalScrollBar();
            const auto* vs = box.verticalScrollBar();
            view.SetScrollPosition(
                {static_cast<int>(h->maximum() * v.fx), static_cast<int>(vs->maximum() * v.fy)});
            if (c.screenPixels == 1 && v.level < 0)
                ASSERT_TRUE(reducedCopiesReady());
            const QImage got = shown(), want = expected(path);
            ASSERT_EQ(got.size(), want.size());
            int wrong = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x)
                    wrong += got.pixel(x, y) != want.pixel(x, y);
            EXPECT_EQ(wrong, 0);
        }
        view.ApplyZoomLevel(0);
    }
}

// The reduced copies belong to the file as it was: a map rewritten on disk
// while shown is drawn from new copies at its next opening, and the old ones
// are removed.
TEST_F(MapView, MapChangedOnDiskGetsNewReducedCopiesAtTheNextOpening) {
    view.SetMapOptions({dir.filePath("cache"), 1});
    const QString path = writeMap("changing.map", blocks({1024, 640}, 8, 1), BitmapDepth::Rgb24);
    ASSERT_TRUE(view.LoadMap(path));
    ASSERT_TRUE(view.ZoomOut());
    ASSERT_TRUE(reducedCopiesReady());
    const QString before = view.Map()->Picture()->pyramid()->folder();
    EXPECT_EQ(shown(), expected(path));

    // Same size, other pixels, a later time.
    writeMap("changing.map", blocks({1024, 640}, 8, 2), BitmapDepth::Rgb24);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    f.close();
    ASSERT_TRUE(view.LoadMap(path));
    ASSERT_TRUE(view.ZoomOut());
    ASSERT_TRUE(reducedCopiesReady());
    EXPECT_NE(view.Map()->Picture()->pyramid()->folder(), before);
    EXPECT_EQ(shown(), expected(path));
    EXPECT_FALSE(QFileInfo::exists(before));
}

// A map file cut short: at opening the same sentence as reading it whole and
// the previous map stays; cut short while shown, the view stays up (blank)
// instead of the program dying on the missing pages.
TEST_F(MapView, TruncatedMapFileIsRefusedAndNeverCrashesTheView) {
    const QString path = writeMap("cut.map", blocks({400, 300}, 4, 5), BitmapDepth::Rgb24);
    const QString shortCopy = dir.filePath("short.map");
    {
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(shortCopy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
    }
    QString today, now;
    EXPECT_FALSE(readMapFile(shortCopy, &today));
    ASSERT_TRUE(view.LoadMap(path));
    EXPECT_FALSE(view.LoadMap(shortCopy, &now));
    EXPECT_EQ(now, today);
    EXPECT_EQ(now, "The bitmap is truncated.");
    EXPECT_EQ(view.MapPath(), path);
    EXPECT_EQ(shown(), expected(path));

    ASSERT_TRUE(QFile::resize(path, 100));
    view.Map()->update();
    const QImage blank = shown();
    EXPECT_EQ(blank.pixel(10, 10), qRgb(255, 255, 255));
}

// Reduced copies that cannot be written leave the view drawing every level
// from the full picture, with a word on standard error.
TEST_F(MapView, UnwritableCacheFolderLeavesTheViewWorking) {
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    view.SetMapOptions({dir.filePath("not-a-folder/cache"), 1});
    const QString path = writeMap("nocache.map", blocks({1024, 640}, 1, 9), BitmapDepth::Rgb24);
    ASSERT_TRUE(view.LoadMap(path));
    ASSERT_TRUE(view.ZoomOut());
    ASSERT_TRUE(view.ZoomOut());
    EXPECT_FALSE(reducedCopiesReady());
    EXPECT_TRUE(view.Map()->Picture()->pyramid()->hasFailed());
    EXPECT_EQ(shown(), expected(path));
}

} // namespace
