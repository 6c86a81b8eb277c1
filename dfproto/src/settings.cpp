#include "dfproto/settings.h"

#include "dfproto/firmware.h"

namespace dfproto {

namespace {

constexpr std::uint8_t kOffset = 0x20;

std::optional<int> HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

bool InRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

} // namespace

std::optional<PanelSettings> DecodePanel(std::span<const std::uint8_t> payload) {
    if (payload.size() != 4 || payload[0] != 'P') {
        return std::nullopt;
    }
    const int averages = payload[1] - '0';
    const int sweep = payload[2] - '0';
    auto flags = HexDigit(payload[3]);
    if (!InRange(averages, 0, 4) || !InRange(sweep, 0, 4) || !flags) {
        return std::nullopt;
    }
    PanelSettings p;
    p.averagesIndex = averages;
    p.sweepRateIndex = sweep;
    p.bright = (*flags & 0x1) != 0;
    p.attenuator = (*flags & 0x2) != 0;
    p.pulse = (*flags & 0x4) != 0;
    return p;
}

Bytes EncodePanel(const PanelSettings& s) {
    if (!InRange(s.averagesIndex, 0, 4) || !InRange(s.sweepRateIndex, 0, 4)) {
        return {};
    }
    const int flags = (s.bright ? 1 : 0) | (s.attenuator ? 2 : 0) | (s.pulse ? 4 : 0);
    return {'P', static_cast<std::uint8_t>('0' + s.averagesIndex),
            static_cast<std::uint8_t>('0' + s.sweepRateIndex),
            static_cast<std::uint8_t>('0' + flags)};
}

std::optional<ParameterSettings> DecodeParameters(std::span<const std::uint8_t> payload) {
    if (payload.size() != 6 || payload[0] != 'R') {
        return std::nullopt;
    }
    // Byte arithmetic, as the unit's readers do it: a byte below 0x20 wraps.
    const auto r1 = static_cast<std::uint8_t>(payload[1] - kOffset);
    const auto r2 = static_cast<std::uint8_t>(payload[2] - kOffset);
    const auto r3 = static_cast<std::uint8_t>(payload[3] - kOffset);
    const auto r4 = static_cast<std::uint8_t>(payload[4] - kOffset);
    const std::uint8_t r5 = payload[5];
    ParameterSettings p;
    p.baudIndex = r1 & 0x03;
    p.dataBits8 = (r1 & 0x04) != 0;
    p.parity = (r1 >> 3) & 0x03;
    p.stopBits2 = (r1 & 0x40) != 0;
    p.thresholdIndex = r2 & 0x1F;
    p.frontPanelEnabled = (r2 & 0x40) != 0;
    p.updateRateCode = r3 & 0x0F;
    p.selfTest = (r3 & 0x10) != 0;
    p.autoOutput = (r3 & 0x40) != 0;
    p.pulseOnTimeTens = r4 & 0x1F;
    p.pulseMode = r5 & 0x07;
    p.antenna = (r5 >> 3) & 0x03;
    p.port2Bits = (r5 >> 6) & 0x03;
    return p;
}

Bytes EncodeParameters(const ParameterSettings& s) {
    if (!InRange(s.baudIndex, 0, 3) || !InRange(s.parity, 0, 3) ||
        !InRange(s.thresholdIndex, 0, 31) || !InRange(s.updateRateCode, 0, 15) ||
        !InRange(s.pulseOnTimeTens, 0, 31) || !InRange(s.pulseMode, 0, 7) ||
        !InRange(s.antenna, 0, 3) || !InRange(s.port2Bits, 0, 3)) {
        return {};
    }
    const int r1 =
        s.baudIndex | (s.dataBits8 ? 0x04 : 0) | (s.parity << 3) | (s.stopBits2 ? 0x40 : 0);
    const int r2 = s.thresholdIndex | (s.frontPanelEnabled ? 0x40 : 0);
    const int r3 = s.updateRateCode | (s.selfTest ? 0x10 : 0) | (s.autoOutput ? 0x40 : 0);
    const int r4 = s.pulseOnTimeTens;
    const int r5 = s.pulseMode | (s.antenna << 3) | (s.port2Bits << 6);
    return {'R',
            static_cast<std::uint8_t>(r1 + kOffset),
            static_cast<std::uint8_t>(r2 + kOffset),
            static_cast<std::uint8_t>(r3 + kOffset),
            static_cast<std::uint8_t>(r4 + kOffset),
            static_cast<std::uint8_t>(r5)};
}

int BaudRate(const ParameterSettings& p) {
    return 1200 << (p.baudIndex & 0x03);
}
int DataBits(const ParameterSettings& p) {
    return p.dataBits8 ? 8 : 7;
}
int StopBits(const ParameterSettings& p) {
    return p.stopBits2 ? 2 : 1;
}

int ThresholdHundredths(const ParameterSettings& p, int v) {
    return p.thresholdIndex * (HasAveragingThreshold(v) ? 5 : 10);
}

std::optional<int> UpdateRateMs(const ParameterSettings& p, int v) {
    switch (p.updateRateCode) {
    case 4:
        if (HasNewUpdateRates(v)) {
            return 450;
        }
        return std::nullopt;
    case 5:
        return 500;
    case 10:
        return 1000;
    case 15:
        return HasNewUpdateRates(v) ? 1200 : 1500;
    default:
        return std::nullopt;
    }
}

int PulseOnTime(const ParameterSettings& p) {
    return p.pulseOnTimeTens * 10;
}

std::optional<Port2Device> Port2DeviceSetting(const ParameterSettings& p, int v) {
    if (!HasPort2DeviceSelection(v) || p.port2Bits > 2) {
        return std::nullopt;
    }
    return static_cast<Port2Device>(p.port2Bits);
}

bool RemoteDisplayEnabled(const ParameterSettings& p) {
    return (p.port2Bits & 0x01) != 0;
}

ParameterSettings FactoryParameters(int v) {
    ParameterSettings p; // the defaults of the struct are the factory state
    p.thresholdIndex = HasAveragingThreshold(v) ? 6 : 12;
    p.port2Bits = 0; // ICOM receiver from 4.23; remote display disabled before
    return p;
}

PanelSettings FactoryPanel() {
    return PanelSettings{};
}

} // namespace dfproto
