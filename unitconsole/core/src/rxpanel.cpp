#include "unitconsole/rxpanel.h"

#include "dfproto/icom.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace unitconsole::rxpanel {

namespace civ = dfproto::civ;

Bytes SetFrequencyPayload(const dfproto::FrequencyFields& f) {
    const auto bytes = dfproto::EncodeFrequencyFields(f);
    if (!bytes)
        return {};
    return civ::SetFrequency(*bytes);
}

namespace {
// The bytes written as two hexadecimal digits each, from the last down to
// the first.
std::string digitsDownFrom(std::span<const std::uint8_t> bytes) {
    std::string s;
    char b[4];
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        std::snprintf(b, sizeof b, "%02X", *it);
        s += b;
    }
    return s;
}
int wholeOf(const std::string& digits) {
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}
} // namespace

std::optional<dfproto::FrequencyFields> FrequencyFromFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < 11 || frame[4] != civ::kReadFrequency)
        return std::nullopt;
    dfproto::FrequencyFields f;
    if (frame[5] == 0xFF)
        return f;
    const std::string d = digitsDownFrom(frame.subspan(5, 5));
    const int g = wholeOf(d.substr(0, 1)), m = wholeOf(d.substr(1, 3)), k = wholeOf(d.substr(4, 3)),
              h = wholeOf(d.substr(7, 3));
    if (g < 0 || m < 0 || k < 0 || h < 0)
        return f; // no frequency: shown as zero, as an FF answer
    f.ghz = g;
    f.mhz = m;
    f.khz = k;
    f.hz = h;
    return f;
}

LimitTexts LimitsFromFrame(std::span<const std::uint8_t> frame) {
    LimitTexts t;
    if (frame.size() < 6 || frame[4] != civ::kReadBandEdges)
        return t;
    const auto sep = std::find(frame.begin() + 5, frame.end(), civ::kBandEdgeSeparator);
    const auto end = std::find(frame.begin() + 5, frame.end(), std::uint8_t{0xFD});
    if (sep != frame.end() && sep - (frame.begin() + 5) >= 5) {
        std::string d = digitsDownFrom(std::span<const std::uint8_t>(&*(sep - 5), 5));
        d.insert(4, ".");
        if (!d.empty() && d[0] == '0')
            d.erase(0, 1);
        t.upper = d;
    }
    if (end != frame.end() && end - (frame.begin() + 5) >= 5) {
        std::string d = digitsDownFrom(std::span<const std::uint8_t>(&*(end - 5), 5));
        d.insert(4, ".");
        std::size_t dot = d.find('.');
        std::size_t nz = 0;
        while (nz + 1 < dot && d[nz] == '0')
            ++nz;
        t.lower = d.substr(nz);
    }
    return t;
}

std::optional<int> R7000ModeLamp(std::span<const std::uint8_t> frame) {
    if (frame.size() < 7 || frame[4] != civ::kReadMode)
        return std::nullopt;
    const std::uint8_t m = frame[5], f = frame[6];
    if (m == 0x02)
        return 0;
    if (m == 0x05) {
        if (f == 0x00)
            return 3;
        if (f == 0x02)
            return 2;
        if (f == 0xFD)
            return 1;
    }
    return std::nullopt;
}

std::optional<R8500Mode> R8500ModeFromFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < 7 || frame[4] != civ::kReadMode)
        return std::nullopt;
    const std::uint8_t m = frame[5], f = frame[6];
    switch (m) {
    case 0x00:
        return R8500Mode{3, 1};
    case 0x01:
        return R8500Mode{2, 1};
    case 0x02:
        if (f >= 1 && f <= 3)
            return R8500Mode{0, f - 1};
        return std::nullopt;
    case 0x03:
        return R8500Mode{4, f == 0x02 ? 0 : 1};
    case 0x05:
        return R8500Mode{1, f == 0x02 ? 0 : 1};
    case 0x06:
        return R8500Mode{1, 2};
    default:
        return std::nullopt;
    }
}

Bytes ModePayload(int modePos, int bwPos) {
    Bytes p{civ::kSetMode};
    if (modePos < 0 || modePos > 4)
        return p;
    if (bwPos < 0 || bwPos > 2) {
        if (modePos == 0)
            p.push_back(0x02);
        return p; // "FM" and "CW" without a bandwidth: 06 alone
    }
    static constexpr std::uint8_t table[5][3][2] = {
        {{0x02, 0x01}, {0x02, 0x02}, {0x02, 0x03}}, // AM
        {{0x05, 0x02}, {0x05, 0x01}, {0x06, 0x01}}, // FM
        {{0x01, 0x01}, {0x01, 0x01}, {0x01, 0x01}}, // USB
        {{0x00, 0x01}, {0x00, 0x01}, {0x00, 0x01}}, // LSB
        {{0x03, 0x02}, {0x03, 0x01}, {0x03, 0x01}}, // CW
    };
    p.push_back(table[modePos][bwPos][0]);
    p.push_back(table[modePos][bwPos][1]);
    return p;
}

Bytes MemoryPayload(int channel) {
    return civ::SelectMemory(channel);
}

Bytes AttenuatorPayload(int pos) {
    return {civ::kAttenuator, static_cast<std::uint8_t>((pos & 0x0F) * 0x10)};
}

Bytes PowerPayload(bool on) {
    return civ::Power(on);
}
Bytes AfcPayload(bool on) {
    return civ::Afc(on);
}
Bytes AFGainPayload(int gain) {
    return civ::AfGain(gain);
}
Bytes SquelchPayload(int level) {
    return civ::Squelch(level);
}

std::optional<int> SMeterFromFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < 9 || frame[4] != civ::kMeter || frame[5] != civ::kSMeterSub)
        return std::nullopt;
    const std::uint8_t h = frame[6], l = frame[7];
    return h * 100 + (l >> 4) * 10 + (l & 0x0F);
}

std::optional<std::string> TypedPayloadDigits(const std::string& entry) {
    if (entry.empty() || entry.size() % 2 != 0)
        return std::nullopt;
    for (char c : entry)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return entry;
}

} // namespace unitconsole::rxpanel
