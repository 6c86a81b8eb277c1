#pragma once
// What the direction-finder page sends for each control and what it shows
// for each reply of the unit, free of widgets. Positions are the zero-based
// positions of a control's items, as the page lists them; firmware versions
// are in hundredths (0 until the unit's version reply).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace unitconsole::dfpanel {

// ---- codes sent by the controls ----
int AveragesCode(int pos);             // "20" "10" "5" "2" "1": 5 - pos
int SweepRateCode(int pos);            // "2400" .. "0": 10 - pos
int DimCode(bool checked);             // 21 / 20
int AttenuatorCode(bool checked);      // 11 / 12
int AutoOutCode(int pos);              // "Off" 981, "On" 980
int SelfTestCode(int pos);             // "Off" 985, "On" 984
int SyncCode(int pos);                 // 14, 13, 977
int AntennaCode(int pos);              // "UHF2" 989, "UHF1" 979, "VHF" 988
int FrontPanelCode(int pos);           // 986, 987
int UpdateCode(int pos);               // firmware 4.2 or lower: 990 + pos
int Update1Code(int pos);              // above 4.2: "0.45" 993, else 989 + pos
int PulseTimeCode(int pos);            // 993 + pos
int SNRatioCode(int pos, int version); // 900 + pos, above 4.18 890 + pos
int DFAddrCode(int pos);               // 512 + pos
// Menu "Port Parameters": positions in the menus' own orders.
int BaudMenuCode(int pos);     // "1200".."9600": 22..25
int DataBitsMenuCode(int pos); // "7", "8": 26, 27
int ParityMenuCode(int pos);   // "None", "Even", "Odd": 30, 31, 32
int StopBitsMenuCode(int pos); // "1", "2": 28, 29
// "Cal BRG to": a whole number 0..359 gives its code; anything else nothing.
std::optional<int> CalBearingCode(const std::string& entry);

// The port-2 choice of `Disp4790`: the code, and what the page then shows in
// "Auto Output" and in the "Baud Rate" menu.
struct Port2Choice {
    int code;
    int autoOutPos;  // 0 "Off", 1 "On"
    int baudMenuPos; // 0 "1200" .. 3 "9600"
};
Port2Choice Port2(int version, int pos);

// ---- what the version decides ----
struct FirmwareLayout {
    bool disp4790Shown; // above 4.21
    bool port2Items;    // 4.23 or higher: "ICOM RX", "4790 Display", "AOR RX" under "PORT 2"
    bool update1Shown;  // above 4.2 (else `Update`)
    bool avgThreshold;  // above 4.18: "Avg Threshold" and the 0.05 list, no `PulseTime`
};
FirmwareLayout LayoutFor(int version);
// The threshold list: before any version reply "0.0" .. "2.0"; 4.18 or lower
// "0", "0.1" .. "2"; above "0", "0.05" .. "1.5".
std::vector<std::string> ThresholdList(int version, bool versionKnown);

// ---- replies ----
struct BearingView {
    std::string bearing = "NV";
    std::string signal = "NV";
    bool operator==(const BearingView&) const = default;
};
BearingView BearingFromPayload(std::span<const std::uint8_t> payload);
BearingView BearingFromAsciiLine(std::span<const std::uint8_t> line);

// Positions the panel reply sets; nothing for a malformed reply.
struct PanelView {
    int averagesPos;
    int sweepRatePos;
    bool dim;
    bool attenuator;
};
std::optional<PanelView> PanelFromPayload(std::span<const std::uint8_t> payload);

// Positions the parameter reply sets; a field without a position leaves the
// control as it is.
struct ParamView {
    int baudMenuPos, dataBitsMenuPos, parityMenuPos, stopBitsMenuPos;
    int thresholdPos;
    int frontPanelPos;
    std::optional<int> updatePos;  // `Update` (4.2 or lower)
    std::optional<int> update1Pos; // `Update1` (above 4.2)
    int selfTestPos;
    int autoOutPos;
    std::optional<int> pulseTimePos;
    int syncPos;
    std::optional<int> antennaPos;
    std::optional<int> disp4790Pos;
};
std::optional<ParamView> ParamsFromPayload(std::span<const std::uint8_t> payload, int version);

// The unit's state after "Factory Defaults".
struct FactoryView {
    int averagesPos = 3;  // "2"
    int sweepRatePos = 1; // "1200"
    int disp4790Pos;      // "ICOM RX" from 4.23, else "Disable"
    bool attenuator = false;
    bool dim = false;
    int baudMenuPos = 0, dataBitsMenuPos = 1, parityMenuPos = 0, stopBitsMenuPos = 0;
    int thresholdPos; // 6 above 4.18, else 12
    int syncPos = 0, autoOutPos = 0, selfTestPos = 0, frontPanelPos = 0, antennaPos = 0;
    int updatePos = 0, pulseTimePos = 0;
};
FactoryView FactoryState(int version);

// The payload of a code command frame (bytes between E0 and FD).
std::vector<std::uint8_t> CodePayload(const std::uint8_t* frame, std::size_t len);

} // namespace unitconsole::dfpanel
