// ASCII variant of the DF protocol ("ASCII" beside the binary "CIV"). No addresses.
//
// Command: "$" + decimal code + CR. Replies: lines ending in CR.
#pragma once

#include "dfproto/bearing.h"
#include "dfproto/frame.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dfproto {

inline constexpr char kAsciiLineEnd = '\r';

// "$" + code + "\r", e.g. "$15\r". Empty for negative codes.
std::string AsciiCommand(int code);
// The code of a command line ("$998\r" → 998); nullopt when the text is not one.
std::optional<int> ParseAsciiCommand(std::string_view line);

// "$O" starting at the first, second or third character acknowledges the last command
// (stray characters such as a line feed may precede it). Starting at the fourth it does not.
bool IsAsciiAck(std::string_view line);

enum class AsciiLineKind : std::uint8_t { Ack, Hardware, Software, Panel, Parameters, Bearing };

struct AsciiReply {
    AsciiLineKind kind = AsciiLineKind::Bearing;
    // Hardware/Software/Panel/Parameters: the same payload as the binary reply of that key
    // (key letter first), the line without its CR.
    Bytes payload;
    // Bearing lines: the bearing, or nullopt for no bearing.
    std::optional<Bearing> bearing;
};

// Classifies one line (with or without its trailing CR; line feeds left at its start from the
// previous line are skipped): acknowledgement first, then a line
// whose first character is 'H', 'S', 'P' or 'R', else a bearing line — characters 1-3 the
// bearing in decimal, 4 the signal digit, 5 '1' when valid. A bearing line that is too short,
// has non-digits there, or a bearing above 359 carries no bearing.
AsciiReply ParseAsciiLine(std::string_view line);
AsciiReply ParseAsciiLine(std::span<const std::uint8_t> line);

// ---- Device side ----
// "$O\r".
std::string AsciiAckLine();
// A payload line: the binary payload (key letter first) followed by CR.
std::string AsciiPayloadLine(std::span<const std::uint8_t> payload);
// "2457" + "1" + CR for a bearing (signal 0..9, clamped); "00000\r" for no bearing.
std::string AsciiBearingLine(const std::optional<Bearing>& bearing);

} // namespace dfproto
