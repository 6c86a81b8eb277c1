#include "channels/channel.h"

#include "dfproto/aor.h"
#include "dfproto/bcd.h"

#include <cstdio>

namespace channels {

std::uint8_t AntennaForFrequency(double mhz) {
    if (mhz > 500)
        return kAntennaUhf2;
    if (mhz > 250)
        return kAntennaUhf1;
    return kAntennaVhf;
}

void TChannel::SetFrequency(double mhz) {
    Frequency = mhz;
    SetFreqBytes = {0x05, 0, 0, 0, 0, 0};
    const auto bytes = dfproto::EncodeFrequency(mhz);
    tunable_ = bytes.has_value();
    if (bytes)
        for (std::size_t i = 0; i < 5; ++i)
            SetFreqBytes[i + 1] = (*bytes)[i];
    AORCommand = dfproto::aor::SetFrequency(mhz);
}

std::string ReportedFrequencyDigits(const FrequencyReport& report) {
    std::string digits;
    for (int i = 5; i >= 1; --i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", report[static_cast<std::size_t>(i)]);
        digits += buf;
    }
    digits.insert(4, 1, '.');
    std::size_t first = 0;
    while (first < 3 && digits[first] == '0')
        ++first;
    return digits.substr(first);
}

} // namespace channels
