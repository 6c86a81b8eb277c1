#include "geo/mapsource.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace geo {

QString MapSource::defaultCacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/dfsuite/maps");
}

std::unique_ptr<MapSource> MapSource::open(const QString& path, const Options& options,
                                           QString* error) {
    auto file = MappedFile::open(path, error);
    if (!file)
        return nullptr;
    MemorySource bytes(file->data(), static_cast<size_t>(file->size()));
    const auto layout = readBitmapLayout(bytes, error);
    if (!layout)
        return nullptr;
    std::unique_ptr<MapSource> map(new MapSource);
    if (!layout->direct) {
        map->decoded_ = readBitmap(bytes, error);
        if (map->decoded_.isNull())
            return nullptr;
    }
    const auto coord = readMapTrailer(bytes, error);
    if (!coord)
        return nullptr;
    map->coord_ = *coord;
    map->options_ = options;
    if (layout->direct) {
        PictureRows& rows = map->rows_;
        rows.width = static_cast<int>(layout->width);
        rows.height = static_cast<int>(layout->height);
        rows.format = layout->format;
        rows.table = layout->table;
        const uchar* first = file->data() + layout->dataOffset;
        rows.top = layout->topDown ? first : first + (layout->height - 1) * layout->stride;
        rows.step = layout->topDown ? layout->stride : -layout->stride;
        map->rowsEnd_ = layout->dataOffset + layout->stride * layout->height;
    } else {
        map->rows_ = PictureRows::of(map->decoded_);
    }
    map->size_ = QSize(map->rows_.width, map->rows_.height);

    struct stat st {};
    if (!options.cacheFolder.isEmpty() && ::fstat(file->file().handle(), &st) == 0) {
        MapFileStamp stamp;
        stamp.path = QFileInfo(path).absoluteFilePath();
        stamp.size = st.st_size;
        stamp.modifiedNs =
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        std::function<void(const uchar*, const uchar*)> release;
        if (layout->direct)
            release = [f = file.get()](const uchar* a, const uchar* b) { f->release(a, b); };
        map->pyramid_ = std::make_unique<MapPyramid>(options.cacheFolder, stamp, map->rows_,
                                                     std::move(release));
    }
    if (layout->direct) {
        // An eighth of the file, between what a large screen shows of a wide map and the most.
        file->setBudget(
            std::clamp<int64_t>(file->size() / 8, 32LL << 20, MappedFile::kDefaultBudget));
        map->file_ = std::move(file);
    }
    return map;
}

MapSource::~MapSource() {
    pyramid_.reset(); // stops a build that still reads the picture
}

int MapSource::wantedLevel(QSize shown, QSize view) const {
    if (!pyramid_ || pyramid_->levels() == 0 || shown.isEmpty())
        return 0;
    if (view.isEmpty())
        view = shown;
    const double spanW =
        static_cast<double>(std::min(view.width(), shown.width())) * size_.width() / shown.width();
    const double spanH = static_cast<double>(std::min(view.height(), shown.height())) *
                         size_.height() / shown.height();
    int best = 0;
    for (int l = 0; l <= pyramid_->levels(); ++l) {
        const QSize s = pyramid_->levelSize(l);
        if (l > 0 && (s.width() < shown.width() || s.height() < shown.height()))
            break; // never coarser than what is shown
        best = l;
        const double scale = 1.0 / static_cast<double>(int64_t{1} << (2 * l));
        if (spanW * spanH * scale <= static_cast<double>(options_.screenPixels))
            break;
    }
    return best;
}

int MapSource::drawnLevel(QSize shown, QSize view) {
    const int want = wantedLevel(shown, view);
    if (want == 0)
        return 0;
    pyramid_->request([this] {
        if (onReady_)
            onReady_();
    });
    return pyramid_->level(want) ? want : 0;
}

const PictureRows* MapSource::rowsOf(int level) {
    return level == 0 ? &rows_ : pyramid_->level(level);
}

void MapSource::render(QSize shown, QSize view, const QRect& target, QImage& out) {
    const int level = drawnLevel(shown, view);
    const PictureRows* rows = rowsOf(level);
    if (level == 0 && file_ && !file_->stillHolds(rowsEnd_)) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr,
                         "The map file %s has been cut short since it was opened; it "
                         "is not drawn until it is opened again.\n",
                         qPrintable(file_->file().fileName()));
        told = true;
        renderStretched(PictureRows{}, 0, size_, shown, target, out);
        return;
    }
    renderStretched(*rows, level, size_, shown, target, out, &rowsRead_);
    if (level == 0 && !file_)
        return;
    // What was read of each row: from its first to its last column in view.
    const QRect visible = target & QRect(QPoint(0, 0), shown);
    const int bytesPerPixel = rows->format == QImage::Format_Indexed8 ? 1
                              : rows->format == QImage::Format_RGB32  ? 4
                                                                      : 3;
    const int64_t x0 = std::min<int64_t>(
        rows->width - 1, (int64_t{visible.left()} * size_.width() / shown.width()) >> level);
    const int64_t x1 = std::min<int64_t>(
        rows->width - 1, (int64_t{visible.right()} * size_.width() / shown.width()) >> level);
    ranges_.clear();
    for (int y : rowsRead_)
        ranges_.emplace_back(rows->row(y) + x0 * bytesPerPixel,
                             rows->row(y) + (x1 + 1) * bytesPerPixel);
    if (level > 0)
        pyramid_->touched(level, ranges_);
    else
        file_->touched(ranges_);
}

void MapSource::releaseRows(int first, int last) const {
    if (!file_ || first > last)
        return;
    const uchar* a = std::min(rows_.row(first), rows_.row(last));
    const uchar* b = std::max(rows_.row(first), rows_.row(last)) + std::abs(rows_.step);
    file_->release(a, b);
}

int64_t MapSource::keptBytes() const {
    return file_ ? file_->keptBytes() : static_cast<int64_t>(decoded_.sizeInBytes());
}

} // namespace geo
