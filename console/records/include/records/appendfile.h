#pragma once
// Appending one whole line to a text file that other programs read while we write.
//
// The file is opened for this one write and closed at once. The line (with the header in
// front of it when the file is empty) goes to the file in a single write() on a descriptor
// opened with O_APPEND, so:
// - the header is never written without the line that caused it, and never twice;
// - a write the system cuts short (disk full, file size limit) is undone by truncating the
//   file back to its length before the write, so no torn line is left behind.
// A process killed in the middle of the write can still leave part of its line (a fatal signal
// ends a write at a page boundary of the file). So a file whose last byte is not a line feed
// has its unfinished last line cut off before the next line is written: every line in the file
// is whole or absent (a file with no line end at all, a torn header, starts afresh).
//
// What this does not cover: data the kernel has accepted but not yet put on the disk is lost
// by a power failure (the lines are not synced one by one; that would cost a disk flush per
// bearing).
#include <string>
#include <string_view>

namespace records {

enum class AppendResult {
    Written,
    OpenFailed,   // the file could neither be opened nor created
    HeaderFailed, // the file was empty and nothing could be written to it
    WriteFailed,  // the file had content and the line could not be written
};

struct AppendOptions {
    // Hold an exclusive advisory lock on the file while writing; when another writer holds
    // it, the append fails with OpenFailed.
    bool exclusive = false;
};

// Appends `line` to the file at `path`, creating it if missing; when the file is empty,
// `header` is written first, in the same write.
AppendResult AppendLine(const std::string& path, std::string_view header, std::string_view line,
                        AppendOptions options = {});

// A file that lines are appended to one after the other, with AppendLine's guarantees, kept
// open from one line to the next instead of opened and closed for each. Before each line the
// path is looked up again: a file deleted, renamed away or replaced meanwhile (another device
// or inode under the path) is let go, and the line goes to the file now at the path (created,
// with its header, when there is none), as AppendLine's would. The unfinished-last-line check
// is made whenever the file's length is not the one the last line left (the file just opened,
// or written or cut by someone else meanwhile). Another path closes the file first; so does
// a failed append.
class TAppendFile {
public:
    TAppendFile() = default;
    ~TAppendFile() { Close(); }
    TAppendFile(const TAppendFile&) = delete;
    TAppendFile& operator=(const TAppendFile&) = delete;

    AppendResult Append(const std::string& path, std::string_view header, std::string_view line);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;
    unsigned long long dev_ = 0, ino_ = 0;
    long long end_ = -1; // the file's length after our last line; -1: unknown
};

} // namespace records
