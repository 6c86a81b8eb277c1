#pragma once
// Reduced copies of a large map picture for the far zoom levels: level 1 is
// the picture halved in both directions, each pixel the average of the 2 x 2
// pixels it covers (a box filter; at an odd edge the last column or row
// counts twice), level 2 halves level 1, and so on until a level fits in 512
// pixels. They are built on first need, in one pass over the picture on a
// thread of their own, and written once as files into a per-user cache
// folder, never beside the map: one folder per map file, named by a digest
// of its path and by the file's size and modification time, so a map that
// changes on disk gets new copies at its next opening (and the stale folder
// of that path is removed). Each level file holds a 16-byte header
// ("DFPYR1", two zero bytes, width and height as 32-bit little-endian
// numbers) and then its rows top first, 3 bytes per pixel (blue, green,
// red), unpadded.
//
// A cache folder that cannot be written costs only the reduced copies: a
// warning goes to standard error once and the map is drawn from the full
// picture.
#include "geo/mappedfile.h"
#include "geo/mapsampler.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace geo {

struct MapFileStamp {
    QString path; // absolute
    int64_t size = 0;
    int64_t modifiedNs = 0;
};

class MapPyramid {
public:
    // `full` are the picture's rows, which must outlive the pyramid; reading
    // them from the builder's thread must be safe. `release`, when given,
    // gives back rows of `full` the builder has passed (a mapped file).
    MapPyramid(const QString& cacheRoot, const MapFileStamp& stamp, const PictureRows& full,
               std::function<void(const uchar*, const uchar*)> release = {});
    ~MapPyramid();
    MapPyramid(const MapPyramid&) = delete;
    MapPyramid& operator=(const MapPyramid&) = delete;

    // The levels there are (1 .. levels()); 0 for a picture already small.
    int levels() const { return static_cast<int>(sizes_.size()) - 1; }
    QSize levelSize(int level) const { return sizes_[static_cast<size_t>(level)]; }
    QString folder() const { return folder_; }

    // Starts building unless the copies are there, being built or cannot be
    // written. `ready` is called on the builder's thread when they are.
    void request(std::function<void()> ready);
    bool isReady() const { return ready_; }
    bool hasFailed() const { return failed_; }
    // The rows of a level once ready (mapped on first use), else null.
    const PictureRows* level(int level);
    // Bookkeeping of what was read from a level (user-interface thread).
    void touched(int level, const std::vector<std::pair<const uchar*, const uchar*>>& ranges);

private:
    bool mapLevels();
    void build(std::function<void()> ready);
    QString levelPath(int level) const;

    QString root_, folder_, prefix_;
    PictureRows full_;
    std::function<void(const uchar*, const uchar*)> release_;
    std::vector<QSize> sizes_;
    std::vector<std::unique_ptr<MappedFile>> files_;
    std::vector<PictureRows> rows_;
    std::atomic<bool> ready_{false}, failed_{false}, cancel_{false};
    bool mapped_ = false, started_ = false;
    std::thread builder_;
};

} // namespace geo
