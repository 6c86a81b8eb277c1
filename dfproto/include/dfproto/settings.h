// Panel ('P') and parameter ('R') replies of a DF unit: decoders and the matching device-side
// encoders. Decode(Encode(s)) == s for every struct with fields in range.
#pragma once

#include "dfproto/frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace dfproto {

// 'P' + three ASCII characters.
struct PanelSettings {
    int averagesIndex = 1;   // 0..4 → 1, 2, 5, 10, 20 averages (Set Averages code - 1)
    int sweepRateIndex = 3;  // 0..4 → 0, 300, 600, 1200, 2400 (Set Sweep Rate code - 6)
    bool bright = true;      // flags bit 0
    bool attenuator = false; // flags bit 1
    bool pulse = false;      // flags bit 2
    bool operator==(const PanelSettings&) const = default;
};

inline constexpr std::array<int, 5> kAveragesValues = {1, 2, 5, 10, 20};
inline constexpr std::array<int, 5> kSweepRateValues = {0, 300, 600, 1200, 2400};

// From a whole 'P' payload (exactly 4 bytes, first 'P'). Digits outside '0'..'4' or a flags
// character that is not a hexadecimal digit give nullopt. Flag bit 3 is ignored.
std::optional<PanelSettings> DecodePanel(std::span<const std::uint8_t> payload);
// 'P' + the three characters (flags as '0'..'9', 'A'..'F'); empty if a field is out of range.
Bytes EncodePanel(const PanelSettings& settings);

enum class Parity : std::uint8_t { None = 0, Even = 1, Odd = 2 };
enum class PulseMode : std::uint8_t { Continuous = 0, Pulse = 1, SyncPulse = 2 };
// r5 bits 3-4; 2 is not a documented value.
enum class AntennaSetting : std::uint8_t { Uhf2 = 0, Uhf1 = 1, Vhf = 3 };
// r5 bits 6-7 from firmware 4.23; 3 is not a documented value.
enum class Port2Device : std::uint8_t { IcomReceiver = 0, RemoteDisplay = 1, AorReceiver = 2 };

// 'R' + r1..r5. r1..r4 carry their value + 0x20; r5 is taken as it stands. The fields hold the
// raw bit-field values; the functions below give their meaning.
struct ParameterSettings {
    // r1
    int baudIndex = 0;      // bits 0-1: 0 = 1200, 1 = 2400, 2 = 4800, 3 = 9600
    bool dataBits8 = true;  // bit 2: 0 = 7, 1 = 8
    int parity = 0;         // bits 3-4: 0 = none, 1 = even, 2 = odd
    bool stopBits2 = false; // bit 6: 0 = 1, 1 = 2
    // r2
    int thresholdIndex = 12;       // bits 0-4
    bool frontPanelEnabled = true; // bit 6
    // r3
    int updateRateCode = 5;  // bits 0-3: 4 = 0.45 s, 5 = 0.5 s, 10 = 1.0 s, 15 = 1.5 s / 1.20 s
    bool selfTest = false;   // bit 4
    bool autoOutput = false; // bit 6
    // r4
    int pulseOnTimeTens = 15; // bits 0-4: pulse on time / 10 (15, 18, 20)
    // r5
    int pulseMode = 0; // bits 0-2: 0 continuous, 1 pulse, 2 sync pulse
    int antenna = 0;   // bits 3-4: 0 UHF2, 1 UHF1, 3 VHF
    int port2Bits = 0; // bits 6-7. From 4.23 the port-2 device; below 4.23 bit 6 alone is
                       // "remote display enabled" (see RemoteDisplayEnabled).
    bool operator==(const ParameterSettings&) const = default;
};

// From a whole 'R' payload (exactly 6 bytes, first 'R'). Bits outside the documented fields
// are ignored.
std::optional<ParameterSettings> DecodeParameters(std::span<const std::uint8_t> payload);
// 'R' + r1..r5; empty if a field is out of its bit range. The encoder never sets the
// undocumented bits, so the payload holds no 0xFD, 0xFE or 0xE0.
Bytes EncodeParameters(const ParameterSettings& settings);

int BaudRate(const ParameterSettings& p); // 1200..9600
int DataBits(const ParameterSettings& p); // 7 or 8
int StopBits(const ParameterSettings& p); // 1 or 2
// Threshold in hundredths: averaging threshold i * 5 above firmware 4.18, S/N ratio i * 10.
int ThresholdHundredths(const ParameterSettings& p, int versionHundredths);
// Update rate in ms for the firmware: 4 → 450, 5 → 500, 10 → 1000, 15 → 1500 (1200 above 4.2).
// nullopt for other codes (and 4 at 4.2 or lower).
std::optional<int> UpdateRateMs(const ParameterSettings& p, int versionHundredths);
int PulseOnTime(const ParameterSettings& p); // pulseOnTimeTens * 10
// Port-2 device from firmware 4.23; nullopt below 4.23 or for the undocumented value 3.
std::optional<Port2Device> Port2DeviceSetting(const ParameterSettings& p, int versionHundredths);
// Below 4.23: r5 bit 6.
bool RemoteDisplayEnabled(const ParameterSettings& p);

// The state a unit is in after "restore factory defaults" (998) for the firmware.
ParameterSettings FactoryParameters(int versionHundredths);
PanelSettings FactoryPanel();

} // namespace dfproto
