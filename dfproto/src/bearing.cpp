#include "dfproto/bearing.h"

namespace dfproto {

std::optional<Bearing> DecodeBearing(std::uint8_t b0, std::uint8_t b1) {
    if ((b1 >> 6) != 1) {
        return std::nullopt;
    }
    const int v = b1 - 0x40;
    const int degrees = (v >> 4) * 200 + b0;
    if (degrees > 359) {
        return std::nullopt; // not a bearing any unit sends; never pass it on as one
    }
    return Bearing{degrees, (v & 0x0F) - 1};
}

std::optional<std::array<std::uint8_t, 2>> EncodeBearing(int degrees, int signal) {
    if (degrees < 0 || degrees > 359 || signal < kMinSignal || signal > kMaxSignal) {
        return std::nullopt;
    }
    const int steps = degrees / 200;
    return std::array<std::uint8_t, 2>{
        static_cast<std::uint8_t>(degrees % 200),
        static_cast<std::uint8_t>(0x40 | (steps << 4) | (signal + 1))};
}

} // namespace dfproto
