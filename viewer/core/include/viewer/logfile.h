#pragma once
// Bearing logs as the viewer reads them: the daily file name, the working
// copy taken when a log is opened, and the reader that walks a log backwards
// one line at a time.
//
// A log is 8-bit text, one line per bearing, fields separated by single tabs,
// lines ended by CR LF; its first line is the column heading and is never
// shown. The reader also takes lines ended by a bare LF or a bare CR, and a
// last line without any line end, so a log cut off mid-line (a console
// stopped while writing) shows every complete field it holds. A file with no
// line end at all is one line, and that line is shown.
#include <QDate>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

constexpr int kColumns = 7;

// "<year><month><day>.log", each a plain decimal number without leading
// zeros: 5 December 2026 gives "2026125.log".
QString bearingLogFileName(const QDate& day);

// The log's path with its extension changed to ".azm" (added when it has
// none).
QString workingCopyPath(const QString& logPath);

// Copies the log as it is now into the working copy (created or replaced).
// The log is read with others free to go on appending; what is copied is the
// log up to its size when the copy began. A copy-on-write clone is used where
// the filesystem offers one. On failure the partial copy is removed and
// error gets a sentence for the user.
bool copyToWorkingCopy(const QString& logPath, const QString& copyPath, QString* error = nullptr);

// Splits a line at tabs: every tab starts the next column; fields past the
// seventh are dropped.
std::array<std::string, kColumns> splitFields(std::string_view line);

// Reads lines of an open file from the end towards the start. A position is a
// byte offset: the end of the part not yet read (the file size at first).
class BackwardLineReader {
public:
    // The longest line text kept; the rest of a longer line is dropped (the
    // console never writes lines near this length).
    static constexpr int64_t kMaxLineText = 64 * 1024;

    explicit BackwardLineReader(QIODevice& file);

    int64_t size() const { return size_; }

    // Reads the line that ends at `end` into text (without its line end) and
    // moves end to the start of that line. False when no line is left: the
    // start of the file is reached, and the first line, the heading, is never
    // returned (end becomes 0). A read error also ends the lines.
    bool readOlder(int64_t& end, std::string& text);

private:
    // The byte at pos, through a block buffer; -1 on a read error.
    int byteAt(int64_t pos);
    // Offset of the last line end (CR or LF) before pos, or -1.
    int64_t lastLineEndBefore(int64_t pos);
    // Loads the block holding the bytes just before pos.
    bool loadBlockEndingAt(int64_t pos);
    bool readRange(int64_t from, int64_t to, std::string& out);

    static constexpr int64_t kBlock = 64 * 1024;
    QIODevice& file_;
    int64_t size_ = 0;
    int64_t blockStart_ = 0;
    std::vector<char> block_;
};

} // namespace viewer
