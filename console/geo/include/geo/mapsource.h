#pragma once
// An opened map file as the console draws it. The picture is not decoded at
// opening: the pixel rows of the forms stored plainly (8 bits with a colour
// table, 24 bits, 32 bits) are read in place from the mapped file, only
// those the view needs, and the memory they cost stays bounded however much
// of the map is looked at (mappedfile.h). Other forms (run-length, 1, 4 and
// 16 bits, bit fields) are decoded whole into memory at opening.
//
// Far zoom levels, where the part in view covers more picture pixels than
// about a screen's worth (`Options::screenPixels`), are drawn from reduced
// copies (mappyramid.h) built in the background on first need; until they
// are there the full picture is drawn from. A reduced copy shows the average
// colour of the picture pixels it covers where the full picture shows one of
// them.
#include "geo/mapfile.h"
#include "geo/mappedfile.h"
#include "geo/mappyramid.h"
#include "geo/mapsampler.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace geo {

class MapSource {
public:
    struct Options {
        // Where reduced copies go; empty: none are made.
        QString cacheFolder = defaultCacheFolder();
        // The most picture pixels a view draws from before a reduced copy is used.
        int64_t screenPixels = 2560 * 1600;
    };
    // The per-user folder of reduced map copies.
    static QString defaultCacheFolder();

    // Opens a map file; null, with the sentence for the user, when it cannot
    // be opened, its start is not a valid bitmap, or its georeference is not
    // usable (the same sentences as reading the whole file).
    static std::unique_ptr<MapSource> open(const QString& path, const Options& options,
                                           QString* error = nullptr);
    ~MapSource();

    QSize size() const { return size_; }
    const MAPCOORD& coord() const { return coord_; }
    // The picture's rows at full size, for reading it through in strips;
    // releaseRows gives back what such a pass has read of rows first .. last.
    const PictureRows& rows() const { return rows_; }
    void releaseRows(int first, int last) const;

    // Draws the part `target` of the picture shown at `shown` into `out`
    // (see renderStretched); `view` is the size of the visible area, which
    // decides whether a reduced copy is wanted.
    void render(QSize shown, QSize view, const QRect& target, QImage& out);
    // The reduced level wanted for that display (0: the picture itself) and
    // the one drawn from now.
    int wantedLevel(QSize shown, QSize view) const;
    int drawnLevel(QSize shown, QSize view);

    // Called (on the builder's thread) when reduced copies become ready.
    void setReducedCopiesReady(std::function<void()> f) { onReady_ = std::move(f); }
    const MapPyramid* pyramid() const { return pyramid_.get(); }
    // Bytes of the picture kept in this process: the decoded picture, or what
    // of the mapped file is held.
    int64_t keptBytes() const;

private:
    MapSource() = default;
    const PictureRows* rowsOf(int level);

    QSize size_;
    MAPCOORD coord_;
    Options options_;
    std::unique_ptr<MappedFile> file_;
    QImage decoded_;
    PictureRows rows_;
    int64_t rowsEnd_ = 0; // bytes the mapped rows need the file to hold
    std::unique_ptr<MapPyramid> pyramid_;
    std::function<void()> onReady_;
    std::vector<int> rowsRead_; // of the last paint, kept to spare allocations
    std::vector<std::pair<const uchar*, const uchar*>> ranges_;
};

} // namespace geo
