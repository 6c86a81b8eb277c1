// The client framer over any bytes, in pieces at any times: only whole commands come out, no
// command is longer than the limit, and every byte is either in a command, swallowed as a
// keep-alive or counted as junk (nothing is lost without a count, nothing is held for ever).
#include "fuzz_check.h"

#include "server/clientframer.h"

#include <cstring>

using server::ClientFramer;

namespace {
bool wholeCommand(const dfproto::Bytes& c) {
    if (c.size() >= 3 && c[0] == '$' && c.back() == '\r') {
        for (std::size_t i = 1; i + 1 < c.size(); ++i)
            if (c[i] < '0' || c[i] > '9')
                return false;
        return c.size() <= ClientFramer::kMaxAscii;
    }
    if (c.size() < 6 || c.size() > ClientFramer::kMaxFrame || c[0] != 0xFE || c[1] != 0xFE ||
        c.back() != 0xFD)
        return false;
    const std::size_t i = 2;
    if (c[i] == 0xFE || c[i] == 0xE0 || c[i] == 0xFD || c[i + 1] != 0xE0 || i + 3 >= c.size())
        return false;
    for (std::size_t j = i + 2; j + 1 < c.size(); ++j)
        if (c[j] == 0xFE || c[j] == 0xFD)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ClientFramer f;
    std::uint32_t now = 0;
    std::uint64_t inCommands = 0, fed = 0;
    std::size_t at = 0;
    // Each piece: one byte of length (0..63), one byte of time step (x 10 ms), then the bytes.
    while (at + 2 <= size) {
        const std::size_t len = std::min<std::size_t>(data[at] & 63, size - at - 2);
        now += static_cast<std::uint32_t>(data[at + 1]) * 10;
        const std::span<const std::uint8_t> piece(data + at + 2, len);
        at += 2 + len;
        fed += len;
        for (const auto& c : f.feed(piece, now)) {
            FUZZ_CHECK(wholeCommand(c));
            inCommands += c.size();
        }
        FUZZ_CHECK(f.pending() <= ClientFramer::kMaxFrame);
    }
    f.expire(now + ClientFramer::kPartialLimitMs);
    FUZZ_CHECK(f.pending() == 0);
    FUZZ_CHECK(inCommands + f.junkBytes() + f.keepAliveBytes() == fed);
    return 0;
}
