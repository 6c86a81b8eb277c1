#pragma once
// The pace of a serial line: each byte takes 10 bit times (start, 8 data, stop) and reaches
// the other end when its stop bit has gone. Write times follow a steady schedule computed
// from the first byte of a burst, so a late wake-up sends the overdue bytes together and the
// schedule does not drift.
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
    // When the next byte is due to be written (infinity when idle).
    double nextWriteMs() const;
    // The bytes due at `nowMs`, in order.
    std::vector<std::uint8_t> takeDue(double nowMs);
    bool idle() const { return queue_.empty(); }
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
