#pragma once
// The playback recorder: while the console runs it appends one record per bearing to a file
// in "log/Playback".
//
//   RECORD 0   one file per day, "<day name>.bpb"; a later Run of the same day appends to it.
//              The records' site and channel numbers mean what the file's header says, so a
//              Run whose site or channel lists differ from the header of the day's file
//              starts a further file of that day, "<day name>_2.bpb", "_3", ... and appends to
//              the newest of them only while its header matches.
//   RECORD 1   one file per start of recording, "<moment name>.bpb".
//
// A new file gets its header and the five zero bytes written to a temporary file that is
// then renamed into place, so a file of this name always has a whole header.
// Failures to create the folder or a file are written to the event log (through OnEvent);
// recording is then off until the next Run.
#include "records/playfile.h"
#include "records/playstream.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace records {

// Writes the header and the marker to a new file at `path` (temporary file and rename).
// False when the file cannot be written or already exists.
bool WritePlaybackHeader(const QString& path, const PlaybackHeader& header);

// The header of an existing playback file and where its records start; nothing when the file
// cannot be read or has no marker. At most `limit` bytes are searched for the marker.
struct FileHeader {
    std::string text;         // the bytes before the marker
    std::int64_t recordStart; // after the marker
};
std::optional<FileHeader> ReadFileHeader(const QString& path,
                                         std::int64_t limit = 16 * 1024 * 1024);

class TPlaybackRecorder {
public:
    // `folder` is "log/Playback" beside the program; it is created when recording starts.
    explicit TPlaybackRecorder(QString folder);

    int RECORD = 0;
    // The console's current site and channel lists, as a header (called at each start).
    std::function<PlaybackHeader()> CurrentHeader;
    // An event-log line (text with its own CR LF); may be unset.
    std::function<void(const std::string&)> OnEvent;
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // Opens the file for this Run (see above). False when recording could not start.
    bool StartRecording();
    void StopRecording();
    bool IsOpen() const { return stream_ != nullptr; }
    QString FileName() const { return path_; }

    // Appends a record. With RECORD 0 a change of date (or a day's file that has gone)
    // first moves to the file of the new day; when that fails nothing is written and
    // recording stays off. False when nothing was written.
    bool WriteRecord(std::int32_t channel, std::int32_t site, std::int32_t bearing,
                     std::int32_t strength);

    // Appends a position record of the site at this list index (same file rules as above).
    bool WritePosition(std::int32_t site, double latitude, double longitude);

    // The daily file a start on `date` with `header` would use (for tests and the replay's
    // starting folder); "" when none can be found.
    QString DailyFileFor(const QDate& date, const PlaybackHeader& header) const;

private:
    void Event(const std::string& text);
    QString folder_;
    QString path_;
    QDate openDate_;
    std::unique_ptr<TPlayStream> stream_;
};

} // namespace records
