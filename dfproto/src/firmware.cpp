#include "dfproto/firmware.h"

#include "dfproto/commands.h"

namespace dfproto {

int ParseFirmwareVersion(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && text[b] == ' ') {
        ++b;
    }
    while (e > b && text[e - 1] == ' ') {
        --e;
    }
    const std::string_view t = text.substr(b, e - b);
    int whole = 0;
    int hundredths = 0;
    int fractionDigits = 0;
    int digits = 0;
    bool point = false;
    for (char c : t) {
        if (c == '.') {
            if (point) {
                return kUnknownVersion;
            }
            point = true;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            if (!point) {
                if (whole > 100000) {
                    return kUnknownVersion;
                }
                whole = whole * 10 + (c - '0');
            } else if (fractionDigits < 2) {
                hundredths = hundredths * 10 + (c - '0');
                ++fractionDigits;
            }
        } else {
            return kUnknownVersion;
        }
    }
    if (digits == 0) {
        return kUnknownVersion;
    }
    for (; fractionDigits < 2; ++fractionDigits) {
        hundredths *= 10;
    }
    return whole * 100 + hundredths;
}

std::optional<int> VersionFromSoftwareReply(std::span<const std::uint8_t> payload) {
    if (payload.size() != 5 || payload[0] != 'S') {
        return std::nullopt;
    }
    return ParseFirmwareVersion(
        std::string_view(reinterpret_cast<const char*>(payload.data()) + 1, 4));
}

std::string FormatFirmwareVersion(int v) {
    if (v < 0) {
        v = 0;
    }
    std::string s = std::to_string(v / 100);
    s += '.';
    s += static_cast<char>('0' + (v / 10) % 10);
    s += static_cast<char>('0' + v % 10);
    return s;
}

std::vector<std::uint8_t> SoftwareReplyPayload(int versionHundredths) {
    if (versionHundredths < 0 || versionHundredths > 999) {
        versionHundredths = 0;
    }
    const std::string text = "S" + FormatFirmwareVersion(versionHundredths);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> HardwareReplyPayload(std::string_view model) {
    if (model.size() != 6 || model[0] != 'H') {
        return {};
    }
    return std::vector<std::uint8_t>(model.begin(), model.end());
}

std::optional<std::string> ModelFromHardwareReply(std::span<const std::uint8_t> payload) {
    if (payload.size() != 6 || payload[0] != 'H') {
        return std::nullopt;
    }
    return std::string(payload.begin(), payload.end());
}

std::optional<int> AntennaCommandCode(std::string_view model, Antenna antenna) {
    if (model == kModelH4700A) {
        return std::nullopt;
    }
    if (model == kModelH4700B) {
        switch (antenna) {
        case Antenna::Vhf:
            return code::kSetVhfAntenna;
        case Antenna::Uhf1:
            return code::kSetUhf2Antenna; // the one UHF input, "Set UHF Antenna"
        case Antenna::Uhf2:
            return std::nullopt;
        }
        return std::nullopt;
    }
    switch (antenna) {
    case Antenna::Vhf:
        return code::kSetVhfAntenna;
    case Antenna::Uhf1:
        return code::kSetUhf1Antenna;
    case Antenna::Uhf2:
        return code::kSetUhf2Antenna;
    }
    return std::nullopt;
}

} // namespace dfproto
