#include "dfproto/frame.h"

#include <algorithm>

namespace dfproto {

std::string AddressLabel(std::uint8_t address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string label = std::to_string(address);
    label += " (";
    label += kHex[address >> 4];
    label += kHex[address & 0x0F];
    label += ')';
    return label;
}

Bytes BuildAddressedFrame(std::uint8_t to, std::uint8_t from,
                          std::span<const std::uint8_t> payload) {
    Bytes frame;
    frame.reserve(payload.size() + kFrameOverhead);
    frame.push_back(kPreamble);
    frame.push_back(kPreamble);
    frame.push_back(to);
    frame.push_back(from);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(kEndOfFrame);
    return frame;
}

Bytes BuildFrame(std::uint8_t to, const std::uint8_t* payload, std::size_t len) {
    if (len >= kCommandPayloadLimit || (payload == nullptr && len != 0)) {
        return {};
    }
    return BuildAddressedFrame(to, kControllerAddress, std::span<const std::uint8_t>(payload, len));
}

Bytes BuildFrame(std::uint8_t to, std::span<const std::uint8_t> payload) {
    return BuildFrame(to, payload.data(), payload.size());
}

Bytes BuildReplyFrame(std::uint8_t from, std::span<const std::uint8_t> payload) {
    return BuildAddressedFrame(kControllerAddress, from, payload);
}

std::optional<Frame> ParseFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFrameOverhead || bytes[0] != kPreamble || bytes[1] != kPreamble ||
        bytes.back() != kEndOfFrame) {
        return std::nullopt;
    }
    auto payload = bytes.subspan(4, bytes.size() - kFrameOverhead);
    if (std::find(payload.begin(), payload.end(), kEndOfFrame) != payload.end()) {
        return std::nullopt;
    }
    // to and from themselves must not be an end of frame either.
    if (bytes[2] == kEndOfFrame || bytes[3] == kEndOfFrame) {
        return std::nullopt;
    }
    return Frame{bytes[2], bytes[3], Bytes(payload.begin(), payload.end())};
}

} // namespace dfproto
