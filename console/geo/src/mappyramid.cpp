#include "geo/mappyramid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace geo {
namespace {

constexpr int kSmallEnough = 512;
constexpr int kHeaderBytes = 16;
constexpr char kMagic[8] = {'D', 'F', 'P', 'Y', 'R', '1', 0, 0};

void put32(uchar* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uchar>(v >> (8 * i));
}
uint32_t get32(const uchar* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Row y of the picture as blue, green, red bytes.
void bgrRow(const PictureRows& rows, int y, uchar* out) {
    const uchar* line = rows.row(y);
    const int w = rows.width;
    switch (rows.format) {
    case QImage::Format_BGR888:
        std::memcpy(out, line, static_cast<size_t>(w) * 3);
        break;
    case QImage::Format_RGB888:
        for (int x = 0; x < w; ++x) {
            out[3 * x] = line[3 * x + 2];
            out[3 * x + 1] = line[3 * x + 1];
            out[3 * x + 2] = line[3 * x];
        }
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        const auto* px = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < w; ++x) {
            out[3 * x] = static_cast<uchar>(qBlue(px[x]));
            out[3 * x + 1] = static_cast<uchar>(qGreen(px[x]));
            out[3 * x + 2] = static_cast<uchar>(qRed(px[x]));
        }
        break;
    }
    default:
        for (int x = 0; x < w; ++x) {
            QRgb c = qRgb(0, 0, 0);
            if (rows.format == QImage::Format_Indexed8) {
                if (line[x] < rows.table.size())
                    c = rows.table[line[x]];
            } else {
                c = rows.image->pixel(x, y);
            }
            out[3 * x] = static_cast<uchar>(qBlue(c));
            out[3 * x + 1] = static_cast<uchar>(qGreen(c));
            out[3 * x + 2] = static_cast<uchar>(qRed(c));
        }
        break;
    }
}

// One level being written: rows of the level above arrive in pairs and
// leave averaged.
struct LevelWriter {
    int width = 0, above = 0; // this level's width and the one above's
    std::vector<uchar> pending, out;
    bool hasPending = false;
    QSaveFile* file = nullptr;

    // Averages rows a and b of the level above into `out`.
    void reduce(const uchar* a, const uchar* b) {
        for (int i = 0; i < width; ++i) {
            const int x0 = 3 * (2 * i), x1 = 3 * std::min(2 * i + 1, above - 1);
            for (int c = 0; c < 3; ++c)
                out[3 * i + c] =
                    static_cast<uchar>((a[x0 + c] + a[x1 + c] + b[x0 + c] + b[x1 + c] + 2) / 4);
        }
    }
};

} // namespace

MapPyramid::MapPyramid(const QString& cacheRoot, const MapFileStamp& stamp, const PictureRows& full,
                       std::function<void(const uchar*, const uchar*)> release)
    : root_(cacheRoot), full_(full), release_(std::move(release)) {
    sizes_.emplace_back(full.width, full.height);
    for (QSize s = sizes_.back(); std::max(s.width(), s.height()) > kSmallEnough;) {
        s = QSize((s.width() + 1) / 2, (s.height() + 1) / 2);
        sizes_.push_back(s);
    }
    prefix_ =
        QString::fromLatin1(QCryptographicHash::hash(stamp.path.toUtf8(), QCryptographicHash::Sha1)
                                .toHex()
                                .left(16)) +
        '-';
    folder_ = root_ + '/' + prefix_ + QString::number(stamp.size) + '-' +
              QString::number(stamp.modifiedNs);
    if (levels() > 0 && mapLevels()) {
        mapped_ = true;
        ready_ = true;
    }
}

MapPyramid::~MapPyramid() {
    cancel_ = true;
    if (builder_.joinable())
        builder_.join();
}

QString MapPyramid::levelPath(int level) const {
    return folder_ + QStringLiteral("/level%1.bgr").arg(level);
}

bool MapPyramid::mapLevels() {
    files_.clear();
    rows_.clear();
    for (int l = 1; l <= levels(); ++l) {
        const QSize s = levelSize(l);
        auto file = MappedFile::open(levelPath(l));
        const int64_t stride = static_cast<int64_t>(s.width()) * 3;
        if (!file || file->size() != kHeaderBytes + stride * s.height() ||
            std::memcmp(file->data(), kMagic, sizeof kMagic) != 0 ||
            get32(file->data() + 8) != static_cast<uint32_t>(s.width()) ||
            get32(file->data() + 12) != static_cast<uint32_t>(s.height())) {
            files_.clear();
            rows_.clear();
            return false;
        }
        PictureRows rows;
        rows.width = s.width();
        rows.height = s.height();
        rows.format = QImage::Format_BGR888;
        rows.top = file->data() + kHeaderBytes;
        rows.step = stride;
        rows_.push_back(rows);
        files_.push_back(std::move(file));
    }
    return true;
}

void MapPyramid::request(std::function<void()> ready) {
    if (levels() == 0 || ready_ || failed_ || started_)
        return;
    started_ = true;
    builder_ = std::thread([this, ready = std::move(ready)] { build(ready); });
}

const PictureRows* MapPyramid::level(int level) {
    if (level < 1 || level > levels() || !ready_ || failed_)
        return nullptr;
    if (!mapped_) {
        mapped_ = true;
        if (!mapLevels()) {
            failed_ = true;
            std::fprintf(stderr, "The reduced copies of the map in %s cannot be read.\n",
                         qPrintable(folder_));
            return nullptr;
        }
    }
    return &rows_[static_cast<size_t>(level - 1)];
}

void MapPyramid::touched(int level,
                         const std::vector<std::pair<const uchar*, const uchar*>>& ranges) {
    if (level >= 1 && level <= static_cast<int>(files_.size()))
        files_[static_cast<size_t>(level - 1)]->touched(ranges);
}

void MapPyramid::build(std::function<void()> ready) {
    QString problem;
    std::vector<std::unique_ptr<QSaveFile>> files;
    std::vector<LevelWriter> writers(static_cast<size_t>(levels()) + 1);
    const auto fail = [&](const QString& why) {
        for (auto& f : files)
            f->cancelWriting();
        std::fprintf(stderr,
                     "Reduced copies of the map cannot be written to %s (%s); the map is "
                     "drawn from the full picture.\n",
                     qPrintable(folder_), qPrintable(why));
        failed_ = true;
    };
    if (!QDir().mkpath(folder_))
        return fail(QStringLiteral("the folder cannot be created"));
    // Copies of an earlier version of the same map file are of no more use.
    const QDir root(root_);
    const QString own = QDir(folder_).dirName();
    for (const QString& stale : root.entryList({prefix_ + '*'}, QDir::Dirs | QDir::NoDotAndDotDot))
        if (stale != own)
            QDir(root.filePath(stale)).removeRecursively();

    for (int l = 1; l <= levels(); ++l) {
        auto file = std::make_unique<QSaveFile>(levelPath(l));
        if (!file->open(QIODevice::WriteOnly))
            return fail(file->errorString());
        uchar head[kHeaderBytes] = {};
        std::memcpy(head, kMagic, sizeof kMagic);
        put32(head + 8, static_cast<uint32_t>(levelSize(l).width()));
        put32(head + 12, static_cast<uint32_t>(levelSize(l).height()));
        if (file->write(reinterpret_cast<const char*>(head), kHeaderBytes) != kHeaderBytes)
            return fail(file->errorString());
        LevelWriter& w = writers[static_cast<size_t>(l)];
        w.width = levelSize(l).width();
        w.above = levelSize(l - 1).width();
        w.pending.resize(static_cast<size_t>(w.above) * 3);
        w.out.resize(static_cast<size_t>(w.width) * 3);
        w.file = file.get();
        files.push_back(std::move(file));
    }

    bool written = true;
    // Hands a row of level l - 1 to level l, and what that completes further down.
    const std::function<void(int, const uchar*)> push = [&](int l, const uchar* row) {
        if (l > levels() || !written)
            return;
        LevelWriter& w = writers[static_cast<size_t>(l)];
        if (!w.hasPending) {
            std::memcpy(w.pending.data(), row, w.pending.size());
            w.hasPending = true;
            return;
        }
        w.hasPending = false;
        w.reduce(w.pending.data(), row);
        const auto n = static_cast<qint64>(w.out.size());
        if (w.file->write(reinterpret_cast<const char*>(w.out.data()), n) != n) {
            written = false;
            problem = w.file->errorString();
            return;
        }
        push(l + 1, w.out.data());
    };

    std::vector<uchar> row(static_cast<size_t>(full_.width) * 3);
    const int64_t rowBytes = std::abs(full_.step);
    const int releaseEvery = 64;
    for (int y = 0; y < full_.height && written; ++y) {
        if (cancel_) {
            for (auto& f : files)
                f->cancelWriting();
            return;
        }
        bgrRow(full_, y, row.data());
        push(1, row.data());
        if (release_ && (y % releaseEvery == releaseEvery - 1 || y == full_.height - 1)) {
            const int y0 = y - y % releaseEvery;
            const uchar* a = std::min(full_.row(y0), full_.row(y));
            const uchar* b = std::max(full_.row(y0), full_.row(y)) + rowBytes;
            release_(a, b);
        }
    }
    // An odd last row is averaged with itself.
    for (int l = 1; l <= levels() && written; ++l) {
        LevelWriter& w = writers[static_cast<size_t>(l)];
        if (w.hasPending)
            push(l, w.pending.data());
    }
    if (!written)
        return fail(problem);
    for (auto& f : files)
        if (!f->commit())
            return fail(f->errorString());
    ready_ = true;
    if (ready)
        ready();
}

} // namespace geo
