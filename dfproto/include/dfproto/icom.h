// ICOM CI-V payloads carried through the DF unit to the receiver address, and their answers.
// All functions work on payloads (the bytes between the from address and FD).
#pragma once

#include "dfproto/bcd.h"
#include "dfproto/frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dfproto::civ {

// Command bytes.
inline constexpr std::uint8_t kReadBandEdges = 0x02;
inline constexpr std::uint8_t kReadFrequency = 0x03;
inline constexpr std::uint8_t kReadMode = 0x04;
inline constexpr std::uint8_t kSetFrequency = 0x05;
inline constexpr std::uint8_t kSetMode = 0x06;
inline constexpr std::uint8_t kSelectMemory = 0x08;
inline constexpr std::uint8_t kWriteMemory = 0x09;
inline constexpr std::uint8_t kAttenuator = 0x11;
inline constexpr std::uint8_t kLevel = 0x14; // 14 01 AF gain, 14 03 squelch
inline constexpr std::uint8_t kAfGainSub = 0x01;
inline constexpr std::uint8_t kSquelchSub = 0x03;
inline constexpr std::uint8_t kMeter = 0x15; // 15 02 S-meter
inline constexpr std::uint8_t kSMeterSub = 0x02;
inline constexpr std::uint8_t kAfc = 0x16;        // 16 20 off, 16 21 on
inline constexpr std::uint8_t kPower = 0x18;      // 18 00 off, 18 01 on
inline constexpr std::uint8_t kMemoryBank = 0x1A; // 1A 01 read channel, 1A 03 bank name
inline constexpr std::uint8_t kReadBankChannelSub = 0x01;
inline constexpr std::uint8_t kReadBankNameSub = 0x03;
inline constexpr std::uint8_t kBandEdgeSeparator = 0x2D;

// Mode bytes.
inline constexpr std::uint8_t kModeLsb = 0x00;
inline constexpr std::uint8_t kModeUsb = 0x01;
inline constexpr std::uint8_t kModeAm = 0x02;
inline constexpr std::uint8_t kModeCw = 0x03;
inline constexpr std::uint8_t kModeFm = 0x05;
inline constexpr std::uint8_t kModeWfm = 0x06;

// ---- Commands (payloads) ----
Bytes ReadBandEdges(); // 02
Bytes ReadFrequency(); // 03
Bytes ReadMode();      // 04
// 05 f1..f5 (EncodeFrequency); empty when the frequency cannot be encoded.
Bytes SetFrequency(double mhz);
Bytes SetFrequency(const FrequencyBytes& f);
// 06 mm [ff]
Bytes SetMode(std::uint8_t mode, std::optional<std::uint8_t> filter);
Bytes SelectMemory(int channel);              // 08 cc, channel 1..99; empty outside
Bytes WriteMemory();                          // 09
Bytes Attenuator(int db);                     // 11 aa for 0, 10, 20, 30 dB; empty otherwise
Bytes AfGain(int level);                      // 14 01 hh ll, 0..255; empty outside
Bytes Squelch(int level);                     // 14 03 hh ll
Bytes ReadSMeter();                           // 15 02
Bytes Afc(bool on);                           // 16 21 / 16 20
Bytes Power(bool on);                         // 18 01 / 18 00
Bytes ReadBankChannel(int bank, int channel); // 1A 01 bb cc cc, bank 0..24, channel 0..99
Bytes ReadBankName(int bank);                 // 1A 03 bb

// ---- Answers ----

// 03 f1..f5: the outer optional is empty when the payload is no frequency answer; the inner
// one when the receiver reports no frequency (FF as first frequency byte, or non-BCD bytes).
std::optional<std::optional<std::uint64_t>>
ParseFrequencyAnswer(std::span<const std::uint8_t> payload);

struct BandEdges {
    std::uint64_t firstHz = 0;  // the five bytes before 2D
    std::uint64_t secondHz = 0; // the five bytes after 2D
    bool operator==(const BandEdges&) const = default;
};
// 02 e1..e5 2D g1..g5 (exactly 12 bytes, both frequencies BCD).
std::optional<BandEdges> ParseBandEdgesAnswer(std::span<const std::uint8_t> payload);

struct ModeFilter {
    std::uint8_t mode = kModeFm;
    std::optional<std::uint8_t> filter; // some receivers omit it
    bool operator==(const ModeFilter&) const = default;
};
// 04 mm [ff]: two or three bytes.
std::optional<ModeFilter> ParseModeAnswer(std::span<const std::uint8_t> payload);

// 15 02 hh ll → 0..255.
std::optional<int> ParseSMeterAnswer(std::span<const std::uint8_t> payload);

struct BankChannel {
    int bank = 0;
    int channel = 0;
    std::optional<std::uint64_t> hz; // nullopt: the channel is blank (FF) or not BCD
    Bytes extra;                     // further channel data after the five frequency bytes
    bool operator==(const BankChannel&) const = default;
};
// 1A 01 bb cc cc f1..f5 [data...]. A blank channel may end right after its FF byte.
std::optional<BankChannel> ParseBankChannelAnswer(std::span<const std::uint8_t> payload);

struct BankName {
    int bank = 0;
    std::string name; // the name characters as bytes
    bool operator==(const BankName&) const = default;
};
// 1A 03 bb name...
std::optional<BankName> ParseBankNameAnswer(std::span<const std::uint8_t> payload);

// ---- Device side answers ----
Bytes FrequencyAnswer(std::optional<std::uint64_t> hz); // 03 f1..f5, or 03 FF FF FF FF FF
Bytes BandEdgesAnswer(std::uint64_t firstHz, std::uint64_t secondHz);
Bytes ModeAnswer(const ModeFilter& mf);
Bytes SMeterAnswer(int level);
Bytes BankChannelAnswer(const BankChannel& ch); // hz nullopt → FF bytes
Bytes BankNameAnswer(const BankName& name);

// ---- The unit console's mode and bandwidth choices ----
enum class RxMode : std::uint8_t { Am, Fm, Usb, Lsb, Cw };
enum class Bandwidth : std::uint8_t { Narrow, Medium, Wide };
// AM 02 01/02/03 for narrow/medium/wide; FM narrow 05 02, medium 05 01, wide 06 01;
// CW narrow 03 02, otherwise 03 01; USB 01 01; LSB 00 01.
ModeFilter UnitConsoleModeFilter(RxMode mode, Bandwidth bandwidth);

} // namespace dfproto::civ
