// The device-side framer: every frame it gives either parses as one frame or is dropped by
// ParseFrame for a reason the framer does not judge (too short).
#include "framer_fuzz.h"

#include "dfproto/frame.h"

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzdf::FuzzFramer<DeviceFramer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(r.size() >= 3 && r.size() <= DeviceFramer::kLimit);
        FUZZ_CHECK(r[0] == kPreamble && r[1] == kPreamble && r[2] != kPreamble);
        FUZZ_CHECK(r.back() == kEndOfFrame && fuzzdf::Count(r, kEndOfFrame) == 1);
        auto f = ParseFrame(r);
        FUZZ_CHECK(f.has_value() == (r.size() >= kFrameOverhead));
        if (f) {
            FUZZ_CHECK(BuildAddressedFrame(f->to, f->from, f->payload) == r);
        }
    });
    return 0;
}
