#pragma once
// A 32-bit millisecond counter from the steady clock that wraps after about
// 49.7 days, as the programs' timing arithmetic expects. Differences are
// taken in unsigned 32-bit arithmetic so they stay right across the wrap.
#include <cstdint>

namespace platform {

std::uint32_t tickCount();

// Milliseconds from `start` to `now`, correct across one wrap.
inline std::uint32_t ticksBetween(std::uint32_t start, std::uint32_t now) {
    return now - start;
}
inline std::uint32_t ticksSince(std::uint32_t start) {
    return ticksBetween(start, tickCount());
}

// Tests shift the counter so that it is about to wrap.
void setTickOffsetForTest(std::uint32_t offset);

} // namespace platform
