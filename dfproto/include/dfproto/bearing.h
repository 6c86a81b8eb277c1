// The two-byte bearing reply b0 b1.
//
// b1 >> 6 must be 1 (b1 in 0x40..0x7F), otherwise there is no bearing. With v = b1 - 0x40:
// bearing = (v >> 4) * 200 + b0, signal = (v & 0x0F) - 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace dfproto {

struct Bearing {
    int degrees = 0; // 0..359
    int signal = 0;  // normally 0..9; the code carries -1..14
    bool operator==(const Bearing&) const = default;
};

inline constexpr int kMinSignal = -1;
inline constexpr int kMaxSignal = 14;

// nullopt when the bytes carry no bearing. A decoded bearing above 359 degrees (possible only
// with b0 above 199, which a unit never sends) is also treated as no bearing.
std::optional<Bearing> DecodeBearing(std::uint8_t b0, std::uint8_t b1);

// Device side: the bytes for a bearing 0..359 and a signal -1..14; nullopt outside that domain.
// DecodeBearing(EncodeBearing(x)) == x for every x of the domain.
std::optional<std::array<std::uint8_t, 2>> EncodeBearing(int degrees, int signal);

// The bytes a unit sends when it has no bearing (b1 = 0x00, so b1 >> 6 is 0).
inline constexpr std::array<std::uint8_t, 2> kNoBearingBytes = {0x00, 0x00};

} // namespace dfproto
