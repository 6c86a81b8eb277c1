// Panel and parameter replies, firmware version text and model.
#include "fuzz_check.h"

#include "dfproto/firmware.h"
#include "dfproto/settings.h"

#include <span>
#include <string_view>

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);

    if (auto p = DecodePanel(in)) {
        const Bytes again = EncodePanel(*p);
        FUZZ_CHECK(again.size() == 4 && DecodePanel(again) == p);
        FUZZ_CHECK(again[1] == in[1] && again[2] == in[2]);
    }
    if (auto p = DecodeParameters(in)) {
        const Bytes again = EncodeParameters(*p);
        FUZZ_CHECK(again.size() == 6 && DecodeParameters(again) == p);
        for (std::uint8_t b : again) {
            FUZZ_CHECK(b != 0xFD && b != 0xFE && b != 0xE0);
        }
        for (int v : {0, 418, 419, 421, 423}) {
            FUZZ_CHECK(ThresholdHundredths(*p, v) >= 0);
            if (auto ms = UpdateRateMs(*p, v)) {
                FUZZ_CHECK(*ms >= 450 && *ms <= 1500);
            }
        }
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int v = ParseFirmwareVersion(text);
    FUZZ_CHECK(v >= 0);
    if (v > 0 && v <= 999) {
        // A version that reads as a number reads the same once written in the unit's form.
        FUZZ_CHECK(VersionFromSoftwareReply(SoftwareReplyPayload(v)) == v);
    }
    if (auto sv = VersionFromSoftwareReply(in)) {
        FUZZ_CHECK(*sv == ParseFirmwareVersion(text.substr(1)));
    }
    if (auto model = ModelFromHardwareReply(in)) {
        FUZZ_CHECK(HardwareReplyPayload(*model) == Bytes(in.begin(), in.end()));
        for (Antenna a : {Antenna::Vhf, Antenna::Uhf1, Antenna::Uhf2}) {
            if (auto code = AntennaCommandCode(*model, a)) {
                FUZZ_CHECK(*code == 979 || *code == 988 || *code == 989);
            }
        }
    }
    return 0;
}
