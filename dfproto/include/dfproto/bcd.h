// BCD values of the CI-V protocol: the five frequency bytes, levels, memory channels and banks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace dfproto {

// BCD of 0..99: (v / 10) * 16 + v % 10. Values outside 0..99 give nullopt.
std::optional<std::uint8_t> ToBcd(int value);
// The value of a BCD byte; nullopt when a nibble is above 9.
std::optional<int> FromBcd(std::uint8_t byte);

// Five frequency bytes f1..f5 in wire order, least significant first.
using FrequencyBytes = std::array<std::uint8_t, 5>;

// Highest frequency the five bytes can carry: 9 999.999 999 MHz.
inline constexpr std::uint64_t kMaxFrequencyHz = 9'999'999'999ULL;

// F MHz → f1..f5. H = F * 1 000 000 taken to the nearest hertz; f5 = BCD(H / 10^8), then
// each remainder divided by 10^6, 10^4, 100 and what is left (so 145.0125 MHz, which is
// 145012499.99999997 Hz in double, encodes as 145 012 500 Hz).
// nullopt for NaN, negative frequencies and frequencies of 10 000 MHz or more.
std::optional<FrequencyBytes> EncodeFrequency(double mhz);
// Exact form from whole hertz (device side, tests). nullopt above kMaxFrequencyHz.
std::optional<FrequencyBytes> EncodeFrequencyHz(std::uint64_t hz);

// f1..f5 → Hz: the bytes written as hexadecimal digits, f5 first, are the ten decimal digits
// of the frequency in Hz. nullopt when any nibble is not a decimal digit (FF = no frequency).
std::optional<std::uint64_t> DecodeFrequency(const FrequencyBytes& f);
std::optional<std::uint64_t> DecodeFrequency(std::span<const std::uint8_t> f); // exactly 5 bytes
// The same in MHz.
std::optional<double> DecodeFrequencyMHz(const FrequencyBytes& f);

// The unit console's four frequency entries.
struct FrequencyFields {
    int ghz = 0; // 0..9 (the console offers 0..1)
    int mhz = 0; // 0..999
    int khz = 0; // 0..999
    int hz = 0;  // 0..999
    bool operator==(const FrequencyFields&) const = default;
};
// f1 = BCD(Hz mod 100), f2 = BCD((kHz mod 10) * 10 + Hz / 100), f3 = BCD(kHz / 10),
// f4 = BCD(MHz mod 100), f5 = BCD(GHz * 10 + MHz / 100). nullopt for fields out of range.
std::optional<FrequencyBytes> EncodeFrequencyFields(const FrequencyFields& fields);
// Digit 1 → GHz, digits 2-4 → MHz, 5-7 → kHz, 8-10 → Hz.
FrequencyFields FieldsFromHz(std::uint64_t hz);

// Levels 0..255 (AF gain, squelch, S-meter) as four BCD digits: hh = hundreds (00..02),
// ll = tens and units.
std::optional<std::array<std::uint8_t, 2>> EncodeLevel(int level);
// nullopt for bytes that are not BCD or a value above 255.
std::optional<int> DecodeLevel(std::uint8_t hh, std::uint8_t ll);

// Memory channel 1..99 as one BCD byte (08 cc).
std::optional<std::uint8_t> EncodeMemoryChannel(int channel);
// Memory bank 0..24 as one BCD byte.
std::optional<std::uint8_t> EncodeMemoryBank(int bank);
// Channel within a bank, 0..99, as two BCD bytes cc cc (the first one 00).
std::optional<std::array<std::uint8_t, 2>> EncodeBankChannel(int channel);
// Inverse of EncodeBankChannel: four BCD digits 0..9999.
std::optional<int> DecodeBankChannel(std::uint8_t hi, std::uint8_t lo);

} // namespace dfproto
