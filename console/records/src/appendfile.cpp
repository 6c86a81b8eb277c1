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

} // namespace

AppendResult AppendLine(const std::string& path, std::string_view header, std::string_view line,
                        AppendOptions options) {
    Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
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
    const off_t before = st.st_size;

    std::string buffer;
    buffer.reserve(header.size() + line.size() + 2);
    if (before == 0) {
        buffer.append(header);
    } else {
        char last = 0;
        if (::pread(fd.get(), &last, 1, before - 1) == 1 && last != '\n')
            buffer.append("\r\n");
    }
    buffer.append(line);

    if (!WriteAll(fd.get(), buffer.data(), buffer.size())) {
        // Take back whatever part of the buffer reached the file.
        if (::ftruncate(fd.get(), before) != 0) {
            // Nothing more can be done; the caller counts the failure.
        }
        return before == 0 ? AppendResult::HeaderFailed : AppendResult::WriteFailed;
    }
    return AppendResult::Written;
}

} // namespace records
