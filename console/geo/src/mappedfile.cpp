#include "geo/mappedfile.h"

#include "geo/mapfile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace geo {

std::unique_ptr<MappedFile> MappedFile::open(const QString& path, QString* error, int64_t budget) {
    std::unique_ptr<MappedFile> m(new MappedFile);
    m->file_.setFileName(path);
    if (!m->file_.open(QIODevice::ReadOnly)) {
        if (error)
            *error = cannotOpenMessage(m->file_);
        return nullptr;
    }
    m->size_ = m->file_.size();
    if (m->size_ > 0) {
        m->data_ = m->file_.map(0, m->size_);
        if (!m->data_) {
            if (error)
                *error = cannotOpenMessage(m->file_);
            return nullptr;
        }
    }
    m->budgetBands_ = std::max<int64_t>(1, budget / kBandBytes);
    m->used_.assign(static_cast<size_t>((m->size_ + kBandBytes - 1) / kBandBytes), 0);
    return m;
}

MappedFile::~MappedFile() {
    if (data_)
        file_.unmap(data_);
}

bool MappedFile::stillHolds(int64_t bytes) const {
    struct stat st {};
    return ::fstat(file_.handle(), &st) == 0 && st.st_size >= bytes;
}

void MappedFile::release(const uchar* from, const uchar* to) const {
    const auto page = static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
    int64_t a = std::max<int64_t>(0, from - data_), b = std::min<int64_t>(size_, to - data_);
    a = (a + page - 1) / page * page;
    b = b / page * page;
    if (b > a)
        ::madvise(data_ + a, static_cast<size_t>(b - a), MADV_DONTNEED);
}

void MappedFile::touched(const std::vector<std::pair<const uchar*, const uchar*>>& ranges) {
    if (used_.empty())
        return;
    ++clock_;
    const auto last = static_cast<int64_t>(used_.size()) - 1;
    for (const auto& [from, to] : ranges) {
        if (from >= to)
            continue;
        const int64_t b0 = std::clamp<int64_t>((from - data_) / kBandBytes, 0, last);
        const int64_t b1 = std::clamp<int64_t>((to - 1 - data_) / kBandBytes, 0, last);
        for (int64_t b = b0; b <= b1; ++b) {
            if (!used_[b])
                ++kept_;
            used_[b] = clock_;
        }
    }
    if (kept_ <= budgetBands_)
        return;
    std::vector<std::pair<uint64_t, int64_t>> held; // (when last read, stretch)
    held.reserve(static_cast<size_t>(kept_));
    for (size_t b = 0; b < used_.size(); ++b)
        if (used_[b])
            held.emplace_back(used_[b], static_cast<int64_t>(b));
    const auto excess = static_cast<size_t>(kept_ - budgetBands_);
    std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(excess) - 1,
                     held.end());
    for (size_t i = 0; i < excess; ++i) {
        const int64_t b = held[i].second;
        used_[static_cast<size_t>(b)] = 0;
        release(data_ + b * kBandBytes, data_ + std::min(size_, (b + 1) * kBandBytes));
    }
    kept_ -= static_cast<int64_t>(excess);
}

} // namespace geo
