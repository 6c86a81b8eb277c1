#pragma once
// A named channel of the tracking console and the rules that go with one channel: the
// receiver tuning payloads, the antenna for a frequency, and the digits of a reported
// frequency.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace channels {

inline constexpr std::uint8_t kAntennaVhf = 0;
inline constexpr std::uint8_t kAntennaUhf1 = 1;
inline constexpr std::uint8_t kAntennaUhf2 = 2;

// Above 500 MHz UHF2, above 250 MHz UHF1, otherwise VHF (250 is VHF, 500 is UHF1).
std::uint8_t AntennaForFrequency(double mhz);

// A frequency report: 0x05 and the five BCD frequency bytes, least significant first.
using FrequencyReport = std::array<std::uint8_t, 6>;

struct TChannel {
    std::string Name;
    double Frequency = 0; // MHz; set through SetFrequency
    std::uint8_t Antenna = kAntennaVhf;
    bool Enabled = true;
    // 0x05 and the five frequency bytes: the ICOM set-frequency payload.
    FrequencyReport SetFreqBytes{};
    // "RF" + "###0.000000" + "\r\nRX\r\n": the AOR set-frequency text.
    std::string AORCommand;
    // Made by the frequency selector; not part of the channel list.
    bool Temporary = false;

    TChannel() { SetFrequency(0); }
    TChannel(std::string name, double mhz, bool enabled = true)
        : Name(std::move(name)), Enabled(enabled) {
        SetFrequency(mhz);
    }
    // Stores the frequency and recomputes SetFreqBytes and AORCommand. A frequency the five
    // bytes cannot carry (negative, not a number, 10 000 MHz or more) leaves the channel
    // untunable: SetFreqBytes all zero after 0x05 is never sent (see Tunable).
    void SetFrequency(double mhz);
    bool Tunable() const { return tunable_; }

private:
    bool tunable_ = false;
};

// The reported frequency as the channel display shows it when no channel matches: the five
// bytes from the last to the first as two hexadecimal digits each, a point after the fourth
// digit, leading zeros removed (one digit stays before the point): "146.520000".
std::string ReportedFrequencyDigits(const FrequencyReport& report);

} // namespace channels
