// Binary frames of the DF unit and receiver protocol.
//
//   FE FE <to> <from> <payload...> FD
//
// There is no length field and no check byte. Commands go from the PC (0xE0) to a DF unit,
// a receiver or an AOR port address; replies go the other way, to 0xE0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dfproto {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kPreamble = 0xFE;
inline constexpr std::uint8_t kEndOfFrame = 0xFD;
inline constexpr std::uint8_t kControllerAddress = 0xE0; // the PC
inline constexpr std::uint8_t kAck = 0xFB;
inline constexpr std::uint8_t kNak = 0xFA;

inline constexpr std::uint8_t kFirstDfAddress = 0x01;
inline constexpr std::uint8_t kLastDfAddress = 0x7F;
inline constexpr std::uint8_t kFirstReceiverAddress = 0x01;
inline constexpr std::uint8_t kLastReceiverAddress = 0x9F;
inline constexpr std::uint8_t kDefaultReceiverAddress = 0x4A;

// An address as the programs list it: decimal, then two hexadecimal digits, e.g. "74 (4A)".
std::string AddressLabel(std::uint8_t address);

// Bytes a frame adds around its payload: FE FE to from ... FD.
inline constexpr std::size_t kFrameOverhead = 5;
// BuildFrame refuses payloads of this many bytes or more.
inline constexpr std::size_t kCommandPayloadLimit = 30;

// The one frame builder: FE FE to from payload FD. It has no length limit of its own (receiver
// answers such as memory channel data can be longer than a command may be).
Bytes BuildAddressedFrame(std::uint8_t to, std::uint8_t from,
                          std::span<const std::uint8_t> payload);

// A command frame from the PC: FE FE to E0 payload FD, length + 5 bytes.
// Refusal: a payload of 30 bytes or more (or a null payload with a non-zero length) gives an
// EMPTY vector; every accepted frame has at least 5 bytes, so empty() is the refusal test.
Bytes BuildFrame(std::uint8_t to, const std::uint8_t* payload, std::size_t len);
Bytes BuildFrame(std::uint8_t to, std::span<const std::uint8_t> payload);

// A reply frame as a device sends it: FE FE E0 from payload FD (no length limit).
Bytes BuildReplyFrame(std::uint8_t from, std::span<const std::uint8_t> payload);

// One whole frame taken apart.
struct Frame {
    std::uint8_t to = 0;
    std::uint8_t from = 0;
    Bytes payload;
    bool operator==(const Frame&) const = default;
};

// Parses exactly one frame: FE FE to from payload FD with nothing before or after. The payload
// must not contain FD. Gives nullopt for anything else.
std::optional<Frame> ParseFrame(std::span<const std::uint8_t> bytes);

} // namespace dfproto
