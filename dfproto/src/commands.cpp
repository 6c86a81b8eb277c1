#include "dfproto/commands.h"

#include "dfproto/firmware.h"

#include <array>

namespace dfproto {

Bytes EncodeCommandCode(int code) {
    if (code < 0 || code > 0xFFFF) {
        return {};
    }
    if (code < 256) {
        return {static_cast<std::uint8_t>(code)};
    }
    return {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)};
}

std::optional<int> DecodeCommandCode(std::span<const std::uint8_t> payload) {
    if (payload.size() == 1) {
        return payload[0];
    }
    if (payload.size() == 2 && payload[0] != 0) {
        return (payload[0] << 8) | payload[1];
    }
    return std::nullopt;
}

std::optional<int> CalibrateBearingCode(int degrees) {
    if (degrees < 0 || degrees > 359) {
        return std::nullopt;
    }
    return degrees <= 206 ? degrees + 33 : degrees + 49;
}

std::optional<int> CalibrateBearingDegrees(int code) {
    if (code >= 33 && code <= 239) {
        return code - 33;
    }
    if (code >= 256 && code <= 408) {
        return code - 49;
    }
    return std::nullopt;
}

std::optional<int> SetAddressCode(int address) {
    if (address < kFirstDfAddress || address > kLastDfAddress) {
        return std::nullopt;
    }
    return code::kFirstSetAddress - 1 + address;
}

std::uint8_t ReplyKey(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::Ack:
        return kAck;
    case ReplyKind::Bearing:
        return 0;
    case ReplyKind::Parameters:
        return 'R';
    case ReplyKind::Hardware:
        return 'H';
    case ReplyKind::Software:
        return 'S';
    case ReplyKind::Panel:
        return 'P';
    }
    return 0;
}

bool FirmwareAllows(FirmwareRule rule, int v) {
    if (v == kAnyFirmware) {
        return true;
    }
    switch (rule) {
    case FirmwareRule::Any:
        return true;
    case FirmwareRule::AtMost418:
        return !HasAveragingThreshold(v);
    case FirmwareRule::Above418:
        return HasAveragingThreshold(v);
    case FirmwareRule::AtMost420:
        return !HasNewUpdateRates(v);
    case FirmwareRule::Above420:
        return HasNewUpdateRates(v);
    case FirmwareRule::Above421:
        return CanSwitchRemoteDisplay(v);
    case FirmwareRule::AtLeast423:
        return HasPort2DeviceSelection(v);
    }
    return false;
}

namespace {

using R = ReplyKind;
using F = FirmwareRule;

// Names in quotes in the command list are the ones the programs show; plain names were chosen
// for the rows that have none (serial port settings, front panel, update rate, ...).
constexpr std::array kTable = {
    CommandInfo{0, 0, "Poll", R::Bearing, F::Any, false},
    CommandInfo{1, 5, "Set Averages", R::Ack, F::Any, false},
    CommandInfo{6, 10, "Set Sweep Rate", R::Ack, F::Any, false},
    CommandInfo{11, 11, "Attenuator On", R::Ack, F::Any, false},
    CommandInfo{12, 12, "Attenuator Off", R::Ack, F::Any, false},
    CommandInfo{13, 13, "Pulse On", R::Ack, F::Any, false},
    CommandInfo{14, 14, "Pulse Off", R::Ack, F::Any, false},
    CommandInfo{15, 15, "Cal On", R::Ack, F::Any, false},
    CommandInfo{16, 16, "Cal Off", R::Ack, F::Any, false},
    CommandInfo{17, 17, "Cal BRG 0", R::Ack, F::Any, false},
    CommandInfo{18, 18, "Calibrate to S0", R::Ack, F::Any, false},
    CommandInfo{19, 19, "Calibrate to S9", R::Ack, F::Any, false},
    CommandInfo{20, 20, "Bright Panel", R::Ack, F::Any, false},
    CommandInfo{21, 21, "Dim Panel", R::Ack, F::Any, false},
    CommandInfo{22, 22, "DF Baud Rate 1200", R::Ack, F::Any, false},
    CommandInfo{23, 23, "DF Baud Rate 2400", R::Ack, F::Any, false},
    CommandInfo{24, 24, "DF Baud Rate 4800", R::Ack, F::Any, false},
    CommandInfo{25, 25, "DF Baud Rate 9600", R::Ack, F::Any, false},
    CommandInfo{26, 26, "DF Data Bits 7", R::Ack, F::Any, false},
    CommandInfo{27, 27, "DF Data Bits 8", R::Ack, F::Any, false},
    CommandInfo{28, 28, "DF Stop Bits 1", R::Ack, F::Any, false},
    CommandInfo{29, 29, "DF Stop Bits 2", R::Ack, F::Any, false},
    CommandInfo{30, 30, "DF Parity None", R::Ack, F::Any, false},
    CommandInfo{31, 31, "DF Parity Even", R::Ack, F::Any, false},
    CommandInfo{32, 32, "DF Parity Odd", R::Ack, F::Any, false},
    CommandInfo{33, 239, "Calibrate Bearing", R::Ack, F::Any, false},
    CommandInfo{256, 408, "Calibrate Bearing", R::Ack, F::Any, false},
    CommandInfo{512, 638, "Set DF Address", R::Ack, F::Any, false},
    CommandInfo{671, 671, "4790 Display", R::Ack, F::Above421, false},
    CommandInfo{672, 672, "ICOM RX", R::Ack, F::Above421, false},
    CommandInfo{673, 673, "AOR RX", R::Ack, F::AtLeast423, false},
    CommandInfo{674, 674, "AOR8600 RX", R::Ack, F::AtLeast423, false},
    CommandInfo{890, 920, "Averaging Threshold", R::Ack, F::Above418, false},
    CommandInfo{900, 920, "S/N Ratio", R::Ack, F::AtMost418, false},
    CommandInfo{943, 943, "Parameter Settings", R::Parameters, F::Any, false},
    CommandInfo{977, 977, "Sync Pulse On", R::Ack, F::Any, false},
    CommandInfo{979, 979, "Set UHF1 Antenna", R::Ack, F::Any, false},
    CommandInfo{980, 980, "Automatic Data Output On", R::Ack, F::Any, false},
    CommandInfo{981, 981, "Automatic Data Output Off", R::Ack, F::Any, false},
    CommandInfo{982, 982, "Check Hardware", R::Hardware, F::Any, false},
    CommandInfo{983, 983, "Check Software", R::Software, F::Any, false},
    CommandInfo{984, 984, "Self Test On", R::Ack, F::Any, false},
    CommandInfo{985, 985, "Self Test Off", R::Ack, F::Any, false},
    CommandInfo{986, 986, "Front Panel Enable", R::Ack, F::Any, false},
    CommandInfo{987, 987, "Front Panel Disable", R::Ack, F::Any, false},
    CommandInfo{988, 988, "Set VHF Antenna", R::Ack, F::Any, false},
    CommandInfo{989, 989, "Set UHF2 Antenna", R::Ack, F::Any, true},
    CommandInfo{990, 992, "Update Rate", R::Ack, F::Any, false},
    CommandInfo{993, 993, "Update Rate", R::Ack, F::Above420, false},
    CommandInfo{993, 995, "Pulse On Time", R::Ack, F::AtMost418, false},
    CommandInfo{996, 996, "Test LEDs", R::Ack, F::Any, false},
    CommandInfo{997, 997, "Panel Settings", R::Panel, F::Any, false},
    CommandInfo{998, 998, "Factory Defaults", R::Ack, F::Any, false},
    CommandInfo{999, 999, "Reset Processor", R::Ack, F::Any, false},
};

} // namespace

std::span<const CommandInfo> CommandTable() {
    return kTable;
}

const CommandInfo* FindCommand(int code, int versionHundredths) {
    for (const CommandInfo& row : kTable) {
        if (code >= row.firstCode && code <= row.lastCode &&
            FirmwareAllows(row.firmware, versionHundredths)) {
            return &row;
        }
    }
    return nullptr;
}

const CommandInfo* FindCommandByPayload(std::span<const std::uint8_t> payload,
                                        int versionHundredths) {
    auto code = DecodeCommandCode(payload);
    return code ? FindCommand(*code, versionHundredths) : nullptr;
}

std::string CommandName(int code, int versionHundredths, std::string_view model) {
    const CommandInfo* row = FindCommand(code, versionHundredths);
    if (row == nullptr) {
        return {};
    }
    if (code == code::kSetUhf2Antenna && model == kModelH4700B) {
        return "Set UHF Antenna";
    }
    return row->name;
}

std::optional<int> AveragesForCode(int code) {
    if (code < 1 || code > 5) {
        return std::nullopt;
    }
    static constexpr std::array<int, 5> kValues = {1, 2, 5, 10, 20};
    return kValues[static_cast<std::size_t>(code - 1)];
}

std::optional<int> SweepRateForCode(int code) {
    if (code < 6 || code > 10) {
        return std::nullopt;
    }
    static constexpr std::array<int, 5> kValues = {0, 300, 600, 1200, 2400};
    return kValues[static_cast<std::size_t>(code - 6)];
}

std::optional<int> BaudRateForCode(int code) {
    if (code < 22 || code > 25) {
        return std::nullopt;
    }
    return 1200 << (code - 22);
}

std::optional<int> AveragingThresholdHundredths(int code) {
    if (code < 890 || code > 920) {
        return std::nullopt;
    }
    return (code - 890) * 5;
}

std::optional<int> SnRatioTenths(int code) {
    if (code < 900 || code > 920) {
        return std::nullopt;
    }
    return code - 900;
}

std::optional<int> UpdateRateMsForCode(int code, int versionHundredths) {
    const bool newRates = HasNewUpdateRates(versionHundredths);
    switch (code) {
    case 990:
        return 500;
    case 991:
        return 1000;
    case 992:
        return newRates ? 1200 : 1500;
    case 993:
        if (newRates) {
            return 450;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<int> PulseOnTimeForCode(int code, int versionHundredths) {
    if (HasAveragingThreshold(versionHundredths) || code < 993 || code > 995) {
        return std::nullopt;
    }
    static constexpr std::array<int, 3> kValues = {150, 180, 200};
    return kValues[static_cast<std::size_t>(code - 993)];
}

} // namespace dfproto
