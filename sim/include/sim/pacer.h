#pragma once
// The pace of one direction of a serial line: each byte takes 10 bit times (start, 8 data,
// stop) and reaches the other end when its stop bit has gone, no sooner than one byte time
// after the byte before it. Arrival times follow a steady schedule computed from the first
// byte of a burst, so a late wake-up takes the overdue bytes together, each with the time it
// was due, and the schedule does not drift.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace sim {

class Pacer {
public:
    explicit Pacer(int baud = 2400) { setBaud(baud); }
    void setBaud(int baud) { byteMs_ = 10000.0 / (baud > 0 ? baud : 2400); }
    double byteMs() const { return byteMs_; }

    // Queues bytes that may start at readyMs; a pause of gapMs goes before byte `gapAt`.
    void push(const std::vector<std::uint8_t>& bytes, double readyMs, size_t gapAt = 0,
              double gapMs = 0);
    void push(const std::uint8_t* bytes, size_t n, double readyMs);
    // When the next byte reaches the other end (infinity when idle).
    double nextWriteMs() const;
    // The bytes due at `nowMs`, in order.
    std::vector<std::uint8_t> takeDue(double nowMs);
    // The next byte if it is due at `nowMs`, and the time it was due.
    bool takeNext(double nowMs, std::uint8_t& byte, double& dueMs);
    bool idle() const { return queue_.empty(); }
    size_t size() const { return queue_.size(); }
    // Forgets the queued bytes.
    void clear() { queue_.clear(); }

private:
    struct Out {
        std::uint8_t byte;
        double notBefore;
        double gapBefore;
    };
    std::deque<Out> queue_;
    double byteMs_ = 10000.0 / 2400;
    double lastWrite_ = -std::numeric_limits<double>::infinity();
};

} // namespace sim
