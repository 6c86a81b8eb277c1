#pragma once
// The DF settings and calibration dialogs without their windows: the command code of each
// control, what a panel or parameter reply shows in the controls, the bearing calibration
// check and the no-response question.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dialogs::dfset {

// "Averages": "20", "10", "5", "2", "1"; "Sweep Rate": "2400", "1200", "600", "300", "0".
inline int AveragesCode(int position) {
    return 5 - position;
}
inline int SweepRateCode(int position) {
    return 10 - position;
}
inline int DimCode(bool checked) {
    return checked ? 21 : 20;
}
inline int AttenuatorCode(bool checked) {
    return checked ? 11 : 12;
}
// "Cont", "Pulse", "Sync".
int PulseCode(int position);
inline int SelfTestCode(bool checked) {
    return checked ? 984 : 985;
}
inline constexpr int kCalSig9Code = 19;
inline constexpr int kCalSig0Code = 18;

inline constexpr const char* kIllegalBearingCaption = "Illegal Bearing Entry";
inline constexpr const char* kIllegalBearingText =
    "Bearing must be greater than or equal to zero and less than 360 degrees.";
// The "Calibrate Bearing" code of a bearing 0..359, or nothing.
std::optional<int> CalibrationCode(int bearing);

// What a panel reply ('P' and three characters, sender's address first or not) shows.
struct PanelView {
    int averagesPosition; // in the "Averages" group
    int sweepPosition;    // in the "Sweep Rate" group
    bool dim;
    bool attenuator;
    bool pulse; // "Pulse" is selected; otherwise the mode stays as it was
};
std::optional<PanelView> ShowPanel(std::span<const std::uint8_t> payload);
// What a parameter reply ('R' r1..r5) shows.
struct ParameterView {
    int pulsePosition; // r5 & 7
    bool selfTest;     // r3 bit 4
};
std::optional<ParameterView> ShowParameters(std::span<const std::uint8_t> payload);

inline constexpr const char* kNoResponseCaption = "DF Response Error";
std::string NoResponseText(const std::string& siteName, const std::string& commandName);

} // namespace dialogs::dfset
