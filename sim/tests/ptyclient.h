#pragma once
// The program's side of a simulated line, with raw POSIX calls: open the terminal with given
// settings, write bytes, read with deadlines.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

class PtyClient {
public:
    explicit PtyClient(const std::string& path, int baud = 2400, int stopBits = 1);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void write(const Bytes& b);
    void write(const std::string& s);
    // Reads until `end` has arrived (included) or the deadline passes.
    Bytes readUntil(std::uint8_t end, int timeoutMs = 1500);
    // Reads until n bytes have arrived or the deadline passes.
    Bytes readN(size_t n, int timeoutMs = 1500);
    // Everything that arrives within ms.
    Bytes readFor(int ms);
    // Writes a frame and reads one reply frame (up to FD).
    Bytes transact(const Bytes& frame, int timeoutMs = 1500);
    // Writes text and reads one line (up to CR).
    std::string transactLine(const std::string& text, int timeoutMs = 1500);
    // Number of read() calls that returned data in the last read operation.
    int lastReadCalls() const { return readCalls_; }

private:
    bool readSome(Bytes& out, std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
    int readCalls_ = 0;
};

Bytes frame(std::uint8_t to, const Bytes& payload);   // FE FE to E0 payload FD
Bytes reply(std::uint8_t from, const Bytes& payload); // FE FE E0 from payload FD
Bytes dfCommand(std::uint8_t to, int code);           // a DF code command frame
std::string hex(const Bytes& b);
double msSince(std::chrono::steady_clock::time_point t);

} // namespace simtest
