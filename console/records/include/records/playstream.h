#pragma once
// TPlayStream: the playback file as a stream whose positions count from RecordStart, the
// offset of the first record. Seeking from the beginning to p goes to RecordStart + p; a seek
// that would land before RecordStart goes to RecordStart and reports 0. Size() and Position()
// are sizes and positions within the record area.
//
// A reader sees only whole records: a partial record at the end of the file (a recording cut
// off by a power loss, or a damaged copy) is not part of Size(). A writer appends each record
// with a single write() to a descriptor opened with O_APPEND, so a kill leaves a record whole
// or absent. Both hold an exclusive advisory lock on the file while open, as the recorder and
// the replay have always held the file exclusively.
#include "records/playfile.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace records {

class TPlayStream {
public:
    enum class Origin { Beginning, Current, End };

    ~TPlayStream();
    TPlayStream(const TPlayStream&) = delete;
    TPlayStream& operator=(const TPlayStream&) = delete;

    // Opens a file for reading. Nothing when it cannot be opened or another holds it.
    static std::unique_ptr<TPlayStream> OpenForReading(const QString& path);
    // Opens (creating when missing) a file for appending records.
    static std::unique_ptr<TPlayStream> OpenForAppend(const QString& path);

    std::int64_t RecordStart() const { return recordStart_; }
    // Sets the first record's offset in the file; the position goes to the first record.
    // A writer cuts a partial record at the end of the file, so that the records it appends
    // stay on the 24-byte grid.
    bool SetRecordStart(std::int64_t offset);

    std::int64_t Size() const;
    std::int64_t Position() const { return pos_; }
    std::int64_t Seek(std::int64_t offset, Origin origin);

    // Appends a record stamped with Clock(). False when the write failed (the file is then
    // as it was before).
    bool WriteRecord(std::int32_t channel, std::int32_t site, std::int32_t bearing,
                     std::int32_t strength);
    bool WriteRecord(const PlayRecord& record);

    // The record at the position (after stepping back one record when the position is at or
    // past the end); the position moves past it. Nothing when there are no records.
    std::optional<PlayRecord> ReadRecord();
    // Moves back 48 bytes; if the position is then above 0, reads that record and moves past
    // it. Otherwise stays at 0 and gives nothing (the replay's "time 0").
    std::optional<PlayRecord> ReadPreviousRecord();
    // Goes to the record holding the offset (rounded down to a record); before the end: its
    // time, the position at its start. Otherwise the last record's time, the position after
    // it. 0 when there are no records.
    double SeekRecord(std::int64_t offset);
    // Time stamps of the first and last records (0 without records); the position stays.
    double FirstRecordTime() const;
    double LastRecordTime() const;

    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // Raw reads from the start of the file (the header), for the reader.
    std::int64_t FileSize() const;
    std::int64_t ReadRaw(std::int64_t offset, void* buffer, std::int64_t size) const;

private:
    explicit TPlayStream(int fd, bool writer);
    std::optional<PlayRecord> ReadAt(std::int64_t pos) const;

    int fd_ = -1;
    bool writer_ = false;
    std::int64_t recordStart_ = 0;
    std::int64_t fileSize_ = 0; // the file's length as this stream knows it
    std::int64_t pos_ = 0;
    // A reader's window of whole records around the last one read, so that stepping through
    // the file costs a system call per block rather than per record.
    mutable std::vector<std::uint8_t> cache_;
    mutable std::int64_t cacheStart_ = -1; // record-area offset of cache_[0]
};

} // namespace records
