#include "records/appendfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole buffer, or false. A short write is continued; an error ends it.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The length of the file up to and including its last line feed (0 when it has none).
off_t WholeLinesLength(int fd, off_t size) {
    char chunk[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > off_t(sizeof chunk) ? end - off_t(sizeof chunk) : 0;
        const ssize_t n = ::pread(fd, chunk, static_cast<std::size_t>(end - start), start);
        if (n <= 0)
            return -1;
        for (ssize_t i = n; i > 0; --i)
            if (chunk[i - 1] == '\n')
                return start + i;
        end = start;
    }
    return 0;
}

// Appends to the open file of `size` bytes; `whole`: its last byte is known to be a line feed
// (or it is empty). The file's length afterwards goes to `end`.
AppendResult AppendTo(int fd, off_t size, bool whole, std::string_view header,
                      std::string_view line, off_t* end) {
    off_t before = size;
    if (before > 0 && !whole) {
        char last = 0;
        if (::pread(fd, &last, 1, before - 1) == 1 && last != '\n') {
            // An unfinished last line (a writer killed in the middle of its write): it goes,
            // and the file holds only whole lines again.
            const off_t kept = WholeLinesLength(fd, before);
            if (kept < 0 || ::ftruncate(fd, kept) != 0)
                return AppendResult::WriteFailed;
            before = kept;
        }
    }

    std::string buffer;
    buffer.reserve(header.size() + line.size());
    if (before == 0)
        buffer.append(header);
    buffer.append(line);

    if (!WriteAll(fd, buffer.data(), buffer.size())) {
        // Take back whatever part of the buffer reached the file.
        if (::ftruncate(fd, before) != 0) {
            // Nothing more can be done; the caller counts the failure.
        }
        return before == 0 ? AppendResult::HeaderFailed : AppendResult::WriteFailed;
    }
    if (end)
        *end = before + static_cast<off_t>(buffer.size());
    return AppendResult::Written;
}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

} // namespace

AppendResult AppendLine(const std::string& path, std::string_view header, std::string_view line,
                        AppendOptions options) {
    Fd fd(OpenForAppend(path));
    if (fd.get() < 0)
        return AppendResult::OpenFailed;
    if (options.exclusive) {
        // Another writer holding the file makes this open fail, as a file opened denying
        // writers always has; waiting for it could hold up the caller's thread indefinitely.
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EINTR)
                return AppendResult::OpenFailed;
        }
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return AppendResult::OpenFailed;
    return AppendTo(fd.get(), st.st_size, false, header, line, nullptr);
}

AppendResult TAppendFile::Append(const std::string& path, std::string_view header,
                                 std::string_view line) {
    struct stat st {};
    if (fd_ >= 0 &&
        (path != path_ || ::stat(path.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_))
        Close(); // another day's file, or ours deleted or replaced
    if (fd_ < 0) {
        fd_ = OpenForAppend(path);
        if (fd_ < 0)
            return AppendResult::OpenFailed;
        if (::fstat(fd_, &st) != 0) {
            Close();
            return AppendResult::OpenFailed;
        }
        path_ = path;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        end_ = -1;
    }
    // The path's status is the open file's: its length tells whether anyone else wrote.
    off_t end = 0;
    const AppendResult result = AppendTo(fd_, st.st_size, st.st_size == end_, header, line, &end);
    if (result != AppendResult::Written) {
        Close();
        return result;
    }
    // Only a line that ends with a line feed leaves the file known to end with one.
    end_ = !line.empty() && line.back() == '\n' ? end : -1;
    return result;
}

void TAppendFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
    end_ = -1;
}

} // namespace records
