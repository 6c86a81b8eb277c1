// Reduced copies of a map picture, built on their own thread: each pixel the
// average of the 2 x 2 it covers in the level above.
#include "geo/mappyramid.h"

#include "qtwait.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace geo;

namespace {

// At an odd edge the last column and row count twice.
TEST(MapPyramid, ReducedCopiesAverageThePixelsTheyCover) {
    QTemporaryDir dir;
    // Noise in the layout the map files use, so nothing converts it on the way.
    QImage img(1027, 515, QImage::Format_BGR888);
    unsigned v = 11;
    for (int y = 0; y < img.height(); ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < 3 * img.width(); ++x)
            line[x] = static_cast<uchar>((v = v * 1103515245u + 12345u) >> 23);
    }
    MapPyramid pyramid(dir.filePath("cache"), {dir.filePath("noise.map"), 1, 2},
                       PictureRows::of(img));
    ASSERT_EQ(pyramid.levels(), 2);
    EXPECT_EQ(pyramid.levelSize(1), QSize(514, 258));
    EXPECT_EQ(pyramid.levelSize(2), QSize(257, 129));
    EXPECT_EQ(pyramid.level(1), nullptr);
    std::atomic<bool> told{false};
    pyramid.request([&] { told = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return pyramid.isReady(); }));
    EXPECT_TRUE(told);

    PictureRows above = PictureRows::of(img);
    for (int l = 1; l <= 2; ++l) {
        const PictureRows* rows = pyramid.level(l);
        ASSERT_TRUE(rows);
        for (int y = 0; y < rows->height; ++y)
            for (int x = 0; x < rows->width; ++x) {
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, above.width - 1);
                const int y0 = 2 * y, y1 = std::min(2 * y + 1, above.height - 1);
                for (int c = 0; c < 3; ++c) {
                    const int sum = above.row(y0)[3 * x0 + c] + above.row(y0)[3 * x1 + c] +
                                    above.row(y1)[3 * x0 + c] + above.row(y1)[3 * x1 + c];
                    ASSERT_EQ(rows->row(y)[3 * x + c], (sum + 2) / 4)
                        << "level " << l << " at " << x << "," << y;
                }
            }
        above = *rows;
    }

    // Made once: another opening of the same file finds them ready.
    MapPyramid again(dir.filePath("cache"), {dir.filePath("noise.map"), 1, 2},
                     PictureRows::of(img));
    EXPECT_TRUE(again.isReady());
    ASSERT_TRUE(again.level(2));
    EXPECT_EQ(again.level(2)->row(128)[3 * 256], pyramid.level(2)->row(128)[3 * 256]);
}

} // namespace
