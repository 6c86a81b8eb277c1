// The unit console's binary and ASCII framers.
#include "framer_fuzz.h"

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzdf::FuzzFramer<UnitBinaryFramer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(r.size() >= 2 && r.size() <= UnitBinaryFramer::kLimit + 1);
        FUZZ_CHECK(r.front() == kPreamble && r.back() == kEndOfFrame);
        FUZZ_CHECK(fuzzdf::Count(r, kEndOfFrame) == 1);
    });
    fuzzdf::FuzzFramer<UnitAsciiFramer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(!r.empty() && r.size() <= UnitAsciiFramer::kLimit + 1);
        FUZZ_CHECK(r.back() == '\r' && fuzzdf::Count(r, '\r') == 1);
    });
    return 0;
}
