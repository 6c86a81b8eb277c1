// AOR receiver text commands, carried as the whole payload of a frame to the AOR port address
// (DF address + 0x20).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dfproto::aor {

inline constexpr std::uint8_t kPortOffset = 0x20;
inline constexpr std::uint8_t kReplyKey = 'V'; // 0x56, first byte of the state answer

constexpr std::uint8_t PortAddress(std::uint8_t dfAddress) {
    return static_cast<std::uint8_t>(dfAddress + kPortOffset);
}

// "RX\r\n": read the receiver state.
std::string ReadState();
// The frequency in MHz as "###0.000000" (at least one integer digit, six decimals, '.' as the
// separator whatever the locale, rounded to the nearest Hz). Empty for NaN, negative or
// 10 000 MHz and above.
std::string FormatFrequency(double mhz);
// "RF" + FormatFrequency + "\r\nRX\r\n"; empty when the frequency cannot be formatted.
std::string SetFrequency(double mhz);

// The tracking console's acceptance of a state answer: it contains "RF", "AU" and "ST", and
// the ten characters after the first "RF" are all decimal digits; gives the frequency in Hz.
std::optional<std::uint64_t> ParseStateAnswer(std::string_view text);

// ---- Device side ----
struct ReceiverState {
    std::uint64_t hz = 0;  // at most 9 999 999 999
    int signal = 0;        // ST field, 0..255
    bool autoMode = false; // AU field
};
// A state answer beginning with 'V' that holds "RF" + ten digits, "AU" and "ST", ending in
// CR LF; short enough for one frame.
std::string StateAnswer(const ReceiverState& state);
// The frequency of a set command ("RF" + MHz text, up to CR), in Hz; nullopt if malformed.
std::optional<std::uint64_t> ParseSetFrequency(std::string_view text);

} // namespace dfproto::aor
