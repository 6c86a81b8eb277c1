#include "ptyclient.h"

#include "dfproto/commands.h"
#include "dfproto/frame.h"
#include "sim/line.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

PtyClient::PtyClient(const std::string& path, int baud, int stopBits) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~CSTOPB;
    cfsetispeed(&t, sim::TermiosSpeed(baud));
    cfsetospeed(&t, sim::TermiosSpeed(baud));
    tcsetattr(fd_, TCSANOW, &t);
}

PtyClient::~PtyClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

void PtyClient::write(const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd_, b.data() + done, b.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

void PtyClient::write(const std::string& s) {
    write(Bytes(s.begin(), s.end()));
}

bool PtyClient::readSome(Bytes& out, std::chrono::steady_clock::time_point deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
        return false;
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
        return std::chrono::steady_clock::now() < deadline && !(p.revents & (POLLHUP | POLLERR));
    std::uint8_t buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
        ++readCalls_;
        out.insert(out.end(), buf, buf + n);
        return true;
    }
    return n < 0 && errno == EAGAIN;
}

Bytes PtyClient::readUntil(std::uint8_t end, int timeoutMs) {
    readCalls_ = 0;
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Read one byte at a time once data is there, so nothing after `end` is taken.
    while (out.empty() || out.back() != end) {
        pollfd p{fd_, POLLIN, 0};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
        if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
            break;
        std::uint8_t b;
        if (::read(fd_, &b, 1) == 1) {
            ++readCalls_;
            out.push_back(b);
        }
    }
    return out;
}

Bytes PtyClient::readN(size_t n, int timeoutMs) {
    readCalls_ = 0;
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n && readSome(out, deadline)) {
    }
    return out;
}

Bytes PtyClient::readFor(int ms) {
    readCalls_ = 0;
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (readSome(out, deadline)) {
    }
    return out;
}

Bytes PtyClient::transact(const Bytes& f, int timeoutMs) {
    write(f);
    return readUntil(0xFD, timeoutMs);
}

std::string PtyClient::transactLine(const std::string& text, int timeoutMs) {
    write(text);
    const Bytes b = readUntil('\r', timeoutMs);
    return std::string(b.begin(), b.end());
}

Bytes frame(std::uint8_t to, const Bytes& payload) {
    return dfproto::BuildFrame(to, payload);
}
Bytes reply(std::uint8_t from, const Bytes& payload) {
    return dfproto::BuildReplyFrame(from, payload);
}
Bytes dfCommand(std::uint8_t to, int code) {
    return frame(to, dfproto::EncodeCommandCode(code));
}

std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace simtest
