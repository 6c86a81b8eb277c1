#include "sim/pacer.h"

#include <algorithm>

namespace sim {

void Pacer::push(const std::vector<std::uint8_t>& bytes, double readyMs, size_t gapAt,
                 double gapMs) {
    for (size_t i = 0; i < bytes.size(); ++i)
        queue_.push_back({bytes[i], readyMs, (gapAt && i == gapAt) ? gapMs : 0.0});
}

void Pacer::push(const std::uint8_t* bytes, size_t n, double readyMs) {
    for (size_t i = 0; i < n; ++i)
        queue_.push_back({bytes[i], readyMs, 0.0});
}

double Pacer::nextWriteMs() const {
    if (queue_.empty())
        return std::numeric_limits<double>::infinity();
    const Out& f = queue_.front();
    return std::max(f.notBefore, lastWrite_ + f.gapBefore) + byteMs_;
}

bool Pacer::takeNext(double nowMs, std::uint8_t& byte, double& dueMs) {
    if (queue_.empty())
        return false;
    const double t = nextWriteMs();
    if (t > nowMs)
        return false;
    lastWrite_ = t;
    byte = queue_.front().byte;
    dueMs = t;
    queue_.pop_front();
    return true;
}

std::vector<std::uint8_t> Pacer::takeDue(double nowMs) {
    std::vector<std::uint8_t> out;
    std::uint8_t b = 0;
    double t = 0;
    while (takeNext(nowMs, b, t))
        out.push_back(b);
    return out;
}

} // namespace sim
