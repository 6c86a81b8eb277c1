// Bearing bytes, BCD, the five frequency bytes, levels and memory channels.
#include "fuzz_check.h"

#include "dfproto/bcd.h"
#include "dfproto/bearing.h"

#include <cmath>
#include <cstring>

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 2) {
        if (auto b = DecodeBearing(data[0], data[1])) {
            FUZZ_CHECK(b->degrees >= 0 && b->degrees <= 359);
            FUZZ_CHECK(b->signal >= kMinSignal && b->signal <= kMaxSignal);
            auto bytes = EncodeBearing(b->degrees, b->signal);
            FUZZ_CHECK(bytes && DecodeBearing((*bytes)[0], (*bytes)[1]) == b);
        } else {
            FUZZ_CHECK((data[1] >> 6) != 1 || (((data[1] - 0x40) >> 4) * 200 + data[0]) > 359);
        }
        if (auto level = DecodeLevel(data[0], data[1])) {
            auto again = EncodeLevel(*level);
            FUZZ_CHECK(again && (*again)[0] == data[0] && (*again)[1] == data[1]);
        }
    }
    if (size >= 5) {
        const FrequencyBytes f{data[0], data[1], data[2], data[3], data[4]};
        if (auto hz = DecodeFrequency(f)) {
            FUZZ_CHECK(*hz <= kMaxFrequencyHz);
            FUZZ_CHECK(EncodeFrequencyHz(*hz) == f);
            const FrequencyFields fields = FieldsFromHz(*hz);
            if (fields.ghz <= 9) {
                FUZZ_CHECK(EncodeFrequencyFields(fields) == f);
            }
        }
    }
    if (size >= 8) {
        double mhz;
        std::memcpy(&mhz, data, sizeof mhz);
        auto f = EncodeFrequency(mhz);
        FUZZ_CHECK(f.has_value() == (mhz >= 0.0 && mhz < 10000.0));
        if (f) {
            auto hz = DecodeFrequency(*f);
            FUZZ_CHECK(hz.has_value());
            // The nearest hertz (with a hair for the rounding of the product itself; the top
            // of the range is held at the largest value the bytes carry).
            const double exact = mhz * 1e6;
            FUZZ_CHECK(std::fabs(static_cast<double>(*hz) - exact) <= 0.5 + exact * 1e-15 ||
                       *hz == kMaxFrequencyHz);
        }
    }
    return 0;
}
