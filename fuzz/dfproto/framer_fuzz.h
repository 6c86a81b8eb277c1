// Shared body of the framer targets: feeds the input whole and in pieces (the cut points come
// from the input's first bytes), and checks that both give the same replies and that every
// reply keeps its framer's shape and limit.
#pragma once

#include "fuzz_check.h"

#include "dfproto/framers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzdf {

template <class Framer, class ShapeCheck>
void FuzzFramer(const std::uint8_t* data, std::size_t size, ShapeCheck&& shape) {
    if (size < 2) {
        return;
    }
    const std::size_t step1 = data[0] % 16 + 1;
    const std::size_t step2 = data[1] % 64 + 1;
    data += 2;
    size -= 2;

    Framer whole;
    const std::vector<dfproto::Bytes> expected = whole.feed(data, size);
    for (const dfproto::Bytes& reply : expected) {
        shape(reply);
    }
    FUZZ_CHECK(whole.pending() <= Framer::kLimit);

    Framer pieces;
    std::vector<dfproto::Bytes> got;
    std::size_t at = 0;
    bool odd = false;
    while (at < size) {
        const std::size_t n = std::min(size - at, odd ? step2 : step1);
        pieces.feed(data + at, n, [&got](const dfproto::Bytes& r) { got.push_back(r); });
        FUZZ_CHECK(pieces.pending() <= Framer::kLimit);
        at += n;
        odd = !odd;
    }
    FUZZ_CHECK(got == expected);

    // After a reset the framer frames the same stream the same way again.
    pieces.reset();
    FUZZ_CHECK(pieces.pending() == 0);
    FUZZ_CHECK(pieces.feed(data, size) == expected);
}

inline std::size_t Count(const dfproto::Bytes& b, std::uint8_t v) {
    std::size_t n = 0;
    for (std::uint8_t x : b) {
        n += x == v;
    }
    return n;
}

} // namespace fuzzdf
