#include "sim/pacer.h"

#include <algorithm>

namespace sim {

void Pacer::push(const std::vector<std::uint8_t>& bytes, double readyMs, size_t gapAt,
                 double gapMs) {
    for (size_t i = 0; i < bytes.size(); ++i)
        queue_.push_back({bytes[i], readyMs, (gapAt && i == gapAt) ? gapMs : 0.0});
}

double Pacer::nextWriteMs() const {
    if (queue_.empty())
        return std::numeric_limits<double>::infinity();
    const Out& f = queue_.front();
    return std::max(f.notBefore, lastWrite_ + f.gapBefore) + byteMs_;
}

std::vector<std::uint8_t> Pacer::takeDue(double nowMs) {
    std::vector<std::uint8_t> out;
    while (!queue_.empty()) {
        const double t = nextWriteMs();
        if (t > nowMs)
            break;
        lastWrite_ = t;
        out.push_back(queue_.front().byte);
        queue_.pop_front();
    }
    return out;
}

} // namespace sim
