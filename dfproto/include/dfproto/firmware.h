// Firmware version and hardware model of a DF unit, and the protocol differences they bring.
//
// Versions are kept in hundredths as integers (4.23 → 423, 4.2 → 420) so that thresholds such
// as 4.18 and 4.2 compare exactly. 0 means not yet read, or not readable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dfproto {

inline constexpr int kUnknownVersion = 0;

// The four characters of the 'S' reply read as a decimal number: optional surrounding spaces,
// digits, an optional '.', digits (at least one digit in all; '.' is the separator whatever
// the user's locale). Digits past the hundredths are dropped. Anything else is unknown (0).
int ParseFirmwareVersion(std::string_view text);
// From a whole 'S' payload: 'S' + four characters (exactly five bytes), else nullopt.
std::optional<int> VersionFromSoftwareReply(std::span<const std::uint8_t> payload);
// Device side: the 'S' payload for a version, e.g. 423 → "S4.23". Versions 0..999 (others
// give "S0.00").
std::vector<std::uint8_t> SoftwareReplyPayload(int versionHundredths);
// "4.23" for 423.
std::string FormatFirmwareVersion(int versionHundredths);

// The tracking console ends every configuration sequence with Cal Off: 4.03 or lower, or unknown.
constexpr bool NeedsCalOff(int v) {
    return v <= 403;
}
// The site server refuses to run with the unit: 4.04 or lower (unknown included).
constexpr bool ServerRefusesFirmware(int v) {
    return v <= 404;
}
// The S/N ratio setting is an averaging threshold, the pulse-on-time setting is gone: above 4.18.
constexpr bool HasAveragingThreshold(int v) {
    return v > 418;
}
// Update-rate codes 990..993 have their new meaning: above 4.2.
constexpr bool HasNewUpdateRates(int v) {
    return v > 420;
}
// The remote display on port 2 can be enabled (671) or disabled (672): above 4.21.
constexpr bool CanSwitchRemoteDisplay(int v) {
    return v > 421;
}
// Port 2 carries a device selection (ICOM, remote display, AOR): 4.23 or higher.
constexpr bool HasPort2DeviceSelection(int v) {
    return v >= 423;
}

// ---- Hardware model ('H' reply) ----

inline constexpr std::string_view kModelH4700A = "H4700A";
inline constexpr std::string_view kModelH4700B = "H4700B";

// The model identifier is all six characters of the 'H' payload, 'H' included. nullopt unless
// the payload is exactly six bytes starting with 'H'.
std::optional<std::string> ModelFromHardwareReply(std::span<const std::uint8_t> payload);
// Device side: the 'H' payload for a model of six characters beginning with 'H'; empty else.
std::vector<std::uint8_t> HardwareReplyPayload(std::string_view model);

// Antenna numbers as channels store them.
enum class Antenna : std::uint8_t { Vhf = 0, Uhf1 = 1, Uhf2 = 2 };

// The antenna command for a model: "H4700B" takes VHF (988) and one UHF input (989, named
// "Set UHF Antenna", for antenna 1); "H4700A" takes none; every other model VHF (988),
// UHF1 (979) and UHF2 (989). nullopt where the model has no such input.
std::optional<int> AntennaCommandCode(std::string_view model, Antenna antenna);

} // namespace dfproto
