#include "records/playstream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {
namespace {

constexpr std::int64_t kRec = static_cast<std::int64_t>(kRecordSize);

int OpenLocked(const QString& path, int flags) {
    const QByteArray p = path.toLocal8Bit();
    const int fd = ::open(p.constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TPlayStream::TPlayStream(int fd, bool writer) : fd_(fd), writer_(writer) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0)
        fileSize_ = st.st_size;
}

TPlayStream::~TPlayStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<TPlayStream> TPlayStream::OpenForReading(const QString& path) {
    const int fd = OpenLocked(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<TPlayStream>(new TPlayStream(fd, false));
}

std::unique_ptr<TPlayStream> TPlayStream::OpenForAppend(const QString& path) {
    const int fd = OpenLocked(path, O_RDWR | O_APPEND | O_CREAT);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<TPlayStream>(new TPlayStream(fd, true));
}

bool TPlayStream::SetRecordStart(std::int64_t offset) {
    if (offset < 0 || offset > fileSize_)
        return false;
    recordStart_ = offset;
    pos_ = 0;
    cacheStart_ = -1;
    cache_.clear();
    if (writer_) {
        const std::int64_t whole = recordStart_ + (fileSize_ - recordStart_) / kRec * kRec;
        if (whole != fileSize_) {
            if (::ftruncate(fd_, whole) != 0)
                return false;
            fileSize_ = whole;
        }
    }
    return true;
}

std::int64_t TPlayStream::Size() const {
    return (fileSize_ - recordStart_) / kRec * kRec;
}

std::int64_t TPlayStream::FileSize() const {
    return fileSize_;
}

std::int64_t TPlayStream::Seek(std::int64_t offset, Origin origin) {
    std::int64_t target = 0;
    switch (origin) {
    case Origin::Beginning:
        target = offset;
        break;
    case Origin::Current:
        target = pos_ + offset;
        break;
    case Origin::End:
        target = Size() + offset;
        break;
    }
    pos_ = std::max<std::int64_t>(0, target);
    return pos_;
}

std::int64_t TPlayStream::ReadRaw(std::int64_t offset, void* buffer, std::int64_t size) const {
    std::int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::optional<PlayRecord> TPlayStream::ReadAt(std::int64_t pos) const {
    if (pos < 0 || pos + kRec > Size())
        return std::nullopt;
    if (writer_) {
        std::array<std::uint8_t, kRecordSize> buf{};
        if (ReadRaw(recordStart_ + pos, buf.data(), kRec) != kRec)
            return std::nullopt;
        return DecodeRecord(buf);
    }
    const std::int64_t cached = static_cast<std::int64_t>(cache_.size());
    if (cacheStart_ < 0 || pos < cacheStart_ || pos + kRec > cacheStart_ + cached) {
        // A block of records centred on this one, so that both directions of travel hit it.
        constexpr std::int64_t kBlockRecords = 2048;
        const std::int64_t first = std::max<std::int64_t>(0, pos / kRec - kBlockRecords / 2) * kRec;
        const std::int64_t len = std::min<std::int64_t>(kBlockRecords * kRec, Size() - first);
        cache_.resize(static_cast<std::size_t>(len));
        const std::int64_t got = ReadRaw(recordStart_ + first, cache_.data(), len);
        cache_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, got)));
        cacheStart_ = first;
        if (pos + kRec > cacheStart_ + static_cast<std::int64_t>(cache_.size()))
            return std::nullopt;
    }
    return DecodeRecord(std::span<const std::uint8_t, kRecordSize>(
        cache_.data() + (pos - cacheStart_), kRecordSize));
}

bool TPlayStream::WriteRecord(std::int32_t channel, std::int32_t site, std::int32_t bearing,
                              std::int32_t strength) {
    return WriteRecord(PlayRecord{ToDays(Clock()), channel, site, bearing, strength});
}

bool TPlayStream::WriteRecord(const PlayRecord& record) {
    if (!writer_)
        return false;
    const auto bytes = EncodeRecord(record);
    ssize_t n;
    do {
        n = ::write(fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n != kRec) {
        if (n > 0 && ::ftruncate(fd_, fileSize_) != 0) {
            // The partial record stays; SetRecordStart cuts it when the file is opened again.
        }
        return false;
    }
    fileSize_ += kRec;
    pos_ = Size();
    return true;
}

std::optional<PlayRecord> TPlayStream::ReadRecord() {
    if (pos_ >= Size())
        Seek(-kRec, Origin::End);
    auto r = ReadAt(pos_);
    if (r)
        pos_ += kRec;
    return r;
}

std::optional<PlayRecord> TPlayStream::ReadPreviousRecord() {
    Seek(-2 * kRec, Origin::Current);
    if (pos_ > 0)
        return ReadRecord();
    return std::nullopt;
}

double TPlayStream::SeekRecord(std::int64_t offset) {
    const std::int64_t rec = std::max<std::int64_t>(0, offset) / kRec * kRec;
    if (rec < Size()) {
        pos_ = rec;
        auto r = ReadAt(rec);
        return r ? r->time : 0;
    }
    if (Size() == 0) {
        pos_ = 0;
        return 0;
    }
    pos_ = Size() - kRec;
    auto r = ReadAt(pos_);
    pos_ = Size();
    return r ? r->time : 0;
}

double TPlayStream::FirstRecordTime() const {
    auto r = ReadAt(0);
    return r ? r->time : 0;
}

double TPlayStream::LastRecordTime() const {
    auto r = ReadAt(Size() - kRec);
    return r ? r->time : 0;
}

} // namespace records
