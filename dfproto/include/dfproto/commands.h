// DF command codes: encoding on the wire and the table of all commands with their names,
// replies and firmware conditions.
#pragma once

#include "dfproto/frame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dfproto {

// Frequently used codes.
namespace code {
inline constexpr int kPoll = 0;
inline constexpr int kAttenuatorOn = 11;
inline constexpr int kAttenuatorOff = 12;
inline constexpr int kPulseOn = 13;
inline constexpr int kPulseOff = 14;
inline constexpr int kCalOn = 15;
inline constexpr int kCalOff = 16;
inline constexpr int kCalBearingZero = 17;
inline constexpr int kCalibrateS0 = 18;
inline constexpr int kCalibrateS9 = 19;
inline constexpr int kBrightPanel = 20;
inline constexpr int kDimPanel = 21;
inline constexpr int kFirstSetAddress = 512; // address = code - 511
inline constexpr int kLastSetAddress = 638;
inline constexpr int kRemoteDisplay = 671;   // "4790 Display"
inline constexpr int kIcomReceiver = 672;    // "ICOM RX"
inline constexpr int kAorReceiver = 673;     // "AOR RX"
inline constexpr int kAor8600Receiver = 674; // "AOR8600 RX"
inline constexpr int kParameterSettings = 943;
inline constexpr int kSyncPulseOn = 977;
inline constexpr int kSetUhf1Antenna = 979;
inline constexpr int kAutoOutputOn = 980;
inline constexpr int kAutoOutputOff = 981;
inline constexpr int kCheckHardware = 982;
inline constexpr int kCheckSoftware = 983;
inline constexpr int kSelfTestOn = 984;
inline constexpr int kSelfTestOff = 985;
inline constexpr int kFrontPanelEnabled = 986;
inline constexpr int kFrontPanelDisabled = 987;
inline constexpr int kSetVhfAntenna = 988;
inline constexpr int kSetUhf2Antenna = 989; // "Set UHF Antenna" on model H4700B
inline constexpr int kTestLeds = 996;
inline constexpr int kPanelSettings = 997;
inline constexpr int kFactoryDefaults = 998;
inline constexpr int kResetProcessor = 999;
} // namespace code

// One byte below 256, else two bytes, high byte first. Empty for codes outside 0..0xFFFF.
Bytes EncodeCommandCode(int code);
// The inverse: a payload of one byte or two bytes gives the code; anything else nullopt.
// A two-byte payload with a zero high byte is not a valid encoding (codes below 256 take one
// byte) and gives nullopt.
std::optional<int> DecodeCommandCode(std::span<const std::uint8_t> payload);

// "Calibrate Bearing" to b degrees (0..359): b + 33 up to 206, b + 49 above. nullopt outside.
std::optional<int> CalibrateBearingCode(int degrees);
// The inverse for codes 33..239 and 256..408.
std::optional<int> CalibrateBearingDegrees(int code);
// "Set DF address" to 1..127 is code 511 + address.
std::optional<int> SetAddressCode(int address);

// What a DF unit answers to a command.
enum class ReplyKind : std::uint8_t {
    Ack,        // FB (FA when refused)
    Bearing,    // the two bearing bytes
    Parameters, // 'R' + 5 bytes
    Hardware,   // 'H' + 5 characters
    Software,   // 'S' + 4 characters
    Panel,      // 'P' + 3 characters
};
// The reply key: the first reply byte after the from address. 0 for a bearing (no key byte).
std::uint8_t ReplyKey(ReplyKind kind);

// Which firmware versions a command (or one meaning of a code) belongs to. Versions are in
// hundredths, 0 meaning not yet known (see firmware.h); kAnyFirmware makes a lookup ignore the
// firmware rules.
inline constexpr int kAnyFirmware = -1;
enum class FirmwareRule : std::uint8_t {
    Any,
    AtMost418,  // firmware 4.18 or lower (unknown included)
    Above418,   // firmware above 4.18
    AtMost420,  // firmware 4.2 or lower (unknown included)
    Above420,   // firmware above 4.2
    Above421,   // firmware above 4.21
    AtLeast423, // firmware 4.23 or higher
};
bool FirmwareAllows(FirmwareRule rule, int versionHundredths);

// One row of the command table: a code range with one name and one reply.
struct CommandInfo {
    int firstCode;
    int lastCode;
    const char* name; // the name the programs show in messages and logs
    ReplyKind reply;
    FirmwareRule firmware;
    bool modelDependent; // the name or meaning depends on the DF model (989 on H4700B)
};

// All rows, ordered by first code. Codes 890..920 and 990..995 appear in more than one row,
// each row for its own firmware rule.
std::span<const CommandInfo> CommandTable();

// The row for a code on a unit with the given firmware (hundredths; 0 = unknown, which compares
// as a version below every real one). nullptr when the code is not a command for that
// firmware. With kAnyFirmware the first row holding the code, whatever its rule. Lookup
// ignores the model.
const CommandInfo* FindCommand(int code, int versionHundredths = kAnyFirmware);
// The same after decoding the payload bytes of a command (EncodeCommandCode's output).
const CommandInfo* FindCommandByPayload(std::span<const std::uint8_t> payload,
                                        int versionHundredths = kAnyFirmware);

// The name of a code, as the programs show it; model "H4700B" turns 989 into
// "Set UHF Antenna". Empty when the code is no command for that firmware.
std::string CommandName(int code, int versionHundredths = kAnyFirmware,
                        std::string_view model = {});

// ---- Values selected by the ranged commands (unit-side meaning) ----

// "Set Averages" 1..5 → 1, 2, 5, 10, 20 averages.
std::optional<int> AveragesForCode(int code);
// "Set Sweep Rate" 6..10 → 0, 300, 600, 1200, 2400.
std::optional<int> SweepRateForCode(int code);
// Codes 22..25 → 1200, 2400, 4800, 9600 baud.
std::optional<int> BaudRateForCode(int code);
// Averaging threshold (firmware above 4.18), codes 890..920, in hundredths: (code-890)*5.
std::optional<int> AveragingThresholdHundredths(int code);
// S/N ratio threshold (firmware 4.18 or lower), codes 900..920, in tenths: code-900.
std::optional<int> SnRatioTenths(int code);
// Update rate codes 990..993 in milliseconds for the firmware (993 only above 4.2).
std::optional<int> UpdateRateMsForCode(int code, int versionHundredths);
// Pulse on time codes 993..995 (firmware 4.18 or lower): 150, 180, 200.
std::optional<int> PulseOnTimeForCode(int code, int versionHundredths);

} // namespace dfproto
