#pragma once
// What the receiver page sends and shows, free of widgets. Payloads are CI-V
// command bytes (after E0, before FD); replies are whole frames as the
// command path hands them over (FE FE E0 rx ... FD).
#include "dfproto/bcd.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace unitconsole::rxpanel {

using Bytes = std::vector<std::uint8_t>;

enum class ReceiverKind { R7000 = 0, R8500 = 1, Other = 2 };

// 05 f1..f5 from the four entries; empty when an entry is out of range.
Bytes SetFrequencyPayload(const dfproto::FrequencyFields& f);
// The frequency reply: nothing when the frame is no reply to 03; all zero
// when f1 is FF (or the digits are not decimal).
std::optional<dfproto::FrequencyFields> FrequencyFromFrame(std::span<const std::uint8_t> frame);

// Band edges: the two read-out texts; a side without its 2D / FD is nothing.
struct LimitTexts {
    std::optional<std::string> upper;
    std::optional<std::string> lower;
};
LimitTexts LimitsFromFrame(std::span<const std::uint8_t> frame);

// Mode reply. R7000: the lamp to light ("AM" 0, "FM" 1, "FMn" 2, "SSB" 3).
std::optional<int> R7000ModeLamp(std::span<const std::uint8_t> frame);
// R8500: positions of `Mode2` ("AM", "FM", "USB", "LSB", "CW") and `BW`
// ("Narrow", "Medium", "Wide").
struct R8500Mode {
    int modePos;
    int bwPos;
};
std::optional<R8500Mode> R8500ModeFromFrame(std::span<const std::uint8_t> frame);
// The 06 payload for a mode and bandwidth choice (-1: none chosen).
Bytes ModePayload(int modePos, int bwPos);

Bytes MemoryPayload(int channel); // 08 BCD(c)
Bytes AttenuatorPayload(int pos); // 11 pos*0x10
Bytes PowerPayload(bool on);      // 18 01 / 18 00
Bytes AfcPayload(bool on);        // 16 21 / 16 20
Bytes AFGainPayload(int gain);    // 14 01 hh ll
Bytes SquelchPayload(int level);  // 14 03 hh ll
// S-meter reply: h*100 + tens*10 + units; nothing unless bytes 4, 5 are 15 02.
std::optional<int> SMeterFromFrame(std::span<const std::uint8_t> frame);

// A typed command: the entry as hexadecimal payload digits. Nothing for an
// empty entry, an odd number of characters or a character that is no
// hexadecimal digit.
std::optional<std::string> TypedPayloadDigits(const std::string& entry);

} // namespace unitconsole::rxpanel
