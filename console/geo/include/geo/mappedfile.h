#pragma once
// A file mapped read-only into memory, so its bytes are addressable in place
// and only the pages actually read are loaded. What was read stays in this
// process's memory only as long as it is among the most recently used
// stretches of the file: past a budget the oldest stretches are given back
// (the system's file cache keeps them, so reading them again is cheap), which
// bounds the memory a large picture costs however much of it is viewed.
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace geo {

class MappedFile {
public:
    static constexpr int64_t kBandBytes = 1 << 20;
    static constexpr int64_t kDefaultBudget = 96LL << 20;

    // Opens and maps the whole file; null (and the reason, as the sentence
    // for a file that cannot be opened) on failure.
    static std::unique_ptr<MappedFile> open(const QString& path, QString* error = nullptr,
                                            int64_t budget = kDefaultBudget);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uchar* data() const { return data_; }
    int64_t size() const { return size_; }
    QFile& file() { return file_; }

    // False once another program has cut the file shorter than `bytes`:
    // reading the mapping past the file's end then would be fatal.
    bool stillHolds(int64_t bytes) const;
    // Records that the stretches [from, to) were just read (one paint's
    // worth) and gives back the least recently read ones beyond the budget.
    // User-interface thread only.
    void touched(const std::vector<std::pair<const uchar*, const uchar*>>& ranges);
    // Gives back the whole pages inside [from, to) now (any thread).
    void release(const uchar* from, const uchar* to) const;
    int64_t keptBytes() const { return kept_ * kBandBytes; }
    void setBudget(int64_t bytes) { budgetBands_ = std::max<int64_t>(1, bytes / kBandBytes); }

private:
    MappedFile() = default;
    QFile file_;
    uchar* data_ = nullptr;
    int64_t size_ = 0;
    int64_t budgetBands_ = 0;
    std::vector<uint64_t> used_; // per stretch: when last read, 0 when given back
    uint64_t clock_ = 0;
    int64_t kept_ = 0;
};

} // namespace geo
