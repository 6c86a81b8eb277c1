// Reply matching: what a reply from a DF unit is, and the acceptance rules of the programs.
#pragma once

#include "dfproto/bearing.h"
#include "dfproto/frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dfproto {

// The bytes kept by the E0-based framers and the site server: from address, then payload.
struct Reply {
    std::uint8_t from = 0;
    Bytes payload;
    bool operator==(const Reply&) const = default;
};
// nullopt for an empty input.
std::optional<Reply> SplitReply(std::span<const std::uint8_t> kept);
// From a whole frame as the unit console and the memory loader keep it (FE .. FD).
std::optional<Reply> ReplyFromFrame(std::span<const std::uint8_t> frame);

enum class DfReplyKind : std::uint8_t {
    Ack,        // FB, one byte
    Refused,    // FA, one byte
    Bearing,    // exactly two bytes (whatever the first byte: 'H' = 72 is a valid b0)
    Hardware,   // 'H' + 5, exactly six bytes
    Software,   // 'S' + 4, exactly five bytes
    Panel,      // 'P' + 3, exactly four bytes
    Parameters, // 'R' + 5, exactly six bytes
    Unknown,
};
DfReplyKind ClassifyDfReply(std::span<const std::uint8_t> payload);

// The tracking console's acceptance rules.
// A bearing only with exactly two payload bytes (nullopt also when they carry no bearing:
// use IsBearingPayload to tell the two apart).
bool IsBearingPayload(std::span<const std::uint8_t> payload);
std::optional<Bearing> AcceptBearing(std::span<const std::uint8_t> payload);
// A model only with exactly six payload bytes beginning with 'H'.
std::optional<std::string> AcceptModel(std::span<const std::uint8_t> payload);
// A version only with exactly five payload bytes beginning with 'S'; the version in hundredths
// (0 when the text is not a decimal number).
std::optional<int> AcceptVersion(std::span<const std::uint8_t> payload);

// The unit console ignores payloads of ten bytes or more.
inline constexpr std::size_t kUnitConsolePayloadLimit = 10;
bool UnitConsoleIgnores(std::span<const std::uint8_t> payload);

// Network path and site server: does a reply answer the outstanding command whose reply key is
// `key` (FB, 'R', 'H', 'S', 'P', 3, 'V'; 0 for a bearing)? FA answers a command waiting for FB.
// With key 0 the reply must be a two-byte bearing payload.
bool MatchesReplyKey(std::span<const std::uint8_t> payload, std::uint8_t key);

} // namespace dfproto
