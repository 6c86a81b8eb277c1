// AOR text: state answers, set commands and frequency formatting.
#include "fuzz_check.h"

#include "dfproto/aor.h"
#include "dfproto/frame.h"

#include <cmath>
#include <cstring>
#include <string_view>

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto hz = aor::ParseStateAnswer(text)) {
        FUZZ_CHECK(*hz <= 9'999'999'999ULL);
        FUZZ_CHECK(text.find("AU") != std::string_view::npos);
    }
    if (auto hz = aor::ParseSetFrequency(text)) {
        FUZZ_CHECK(*hz <= 9'999'999'999ULL);
    }
    if (size >= 8) {
        double mhz;
        std::memcpy(&mhz, data, sizeof mhz);
        const std::string cmd = aor::SetFrequency(mhz);
        if (!cmd.empty()) {
            FUZZ_CHECK(mhz >= 0.0 && mhz < 10000.0);
            FUZZ_CHECK(cmd.size() < kCommandPayloadLimit); // always fits one command frame
            auto hz = aor::ParseSetFrequency(cmd);
            FUZZ_CHECK(hz.has_value());
            FUZZ_CHECK(std::fabs(static_cast<double>(*hz) - mhz * 1e6) <= 0.5 + mhz * 1e-9);
            const std::string state = aor::StateAnswer({*hz, data[0], (data[1] & 1) != 0});
            FUZZ_CHECK(aor::ParseStateAnswer(state) == hz);
        }
    }
    return 0;
}
