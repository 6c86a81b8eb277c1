#include "dfproto/aor.h"

#include <charconv>
#include <cmath>

namespace dfproto::aor {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string ReadState() {
    return "RX\r\n";
}

std::string FormatFrequency(double mhz) {
    if (!(mhz >= 0.0) || !(mhz < 10000.0)) {
        return {};
    }
    if (mhz == 0.0) {
        mhz = 0.0; // -0.0 would be written "-0.000000"
    }
    char buf[32];
    // to_chars never looks at the C locale, so the separator is always '.'.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mhz, std::chars_format::fixed, 6);
    if (ec != std::errc()) {
        return {};
    }
    std::string text(buf, end);
    if (text.size() > 11) { // rounded up to 10000.000000
        return {};
    }
    return text;
}

std::string SetFrequency(double mhz) {
    const std::string f = FormatFrequency(mhz);
    if (f.empty()) {
        return {};
    }
    return "RF" + f + "\r\nRX\r\n";
}

std::optional<std::uint64_t> ParseStateAnswer(std::string_view text) {
    const auto rf = text.find("RF");
    if (rf == std::string_view::npos || text.find("AU") == std::string_view::npos ||
        text.find("ST") == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = rf + 2;
    if (text.size() < start + 10) {
        return std::nullopt;
    }
    std::uint64_t hz = 0;
    for (std::size_t i = start; i < start + 10; ++i) {
        if (!IsDigit(text[i])) {
            return std::nullopt;
        }
        hz = hz * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return hz;
}

std::string StateAnswer(const ReceiverState& state) {
    const std::uint64_t hz = state.hz > 9'999'999'999ULL ? 9'999'999'999ULL : state.hz;
    const int signal = state.signal < 0 ? 0 : (state.signal > 255 ? 255 : state.signal);
    std::string digits = std::to_string(hz);
    std::string sig = std::to_string(signal);
    return "VRF" + std::string(10 - digits.size(), '0') + digits + " AU" +
           (state.autoMode ? "1" : "0") + " ST" + std::string(3 - sig.size(), '0') + sig + "\r\n";
}

std::optional<std::uint64_t> ParseSetFrequency(std::string_view text) {
    if (text.size() < 3 || text.substr(0, 2) != "RF") {
        return std::nullopt;
    }
    text.remove_prefix(2);
    const auto cr = text.find('\r');
    if (cr != std::string_view::npos) {
        text = text.substr(0, cr);
    }
    std::uint64_t whole = 0;
    std::uint64_t micro = 0;
    int intDigits = 0;
    int fracDigits = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            if (point) {
                return std::nullopt;
            }
            point = true;
        } else if (IsDigit(c)) {
            if (!point) {
                if (++intDigits > 4) {
                    return std::nullopt;
                }
                whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            } else if (fracDigits < 6) {
                micro = micro * 10 + static_cast<std::uint64_t>(c - '0');
                ++fracDigits;
            }
        } else {
            return std::nullopt;
        }
    }
    if (intDigits == 0) {
        return std::nullopt;
    }
    for (; fracDigits < 6; ++fracDigits) {
        micro *= 10;
    }
    return whole * 1'000'000ULL + micro;
}

} // namespace dfproto::aor
