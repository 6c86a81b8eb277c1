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

} // namespace records
