// The memory loader's framer: its replies, joined, are a prefix-free cut of the stream.
#include "framer_fuzz.h"

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzdf::FuzzFramer<MemLoaderFramer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(!r.empty() && r.size() <= MemLoaderFramer::kLimit);
        FUZZ_CHECK(r.back() == kEndOfFrame && fuzzdf::Count(r, kEndOfFrame) == 1);
    });
    return 0;
}
