#include "unitconsole/dfpanel.h"

#include "dfproto/ascii.h"
#include "dfproto/bearing.h"
#include "dfproto/commands.h"
#include "dfproto/firmware.h"
#include "dfproto/settings.h"

#include <charconv>
#include <cstdio>

namespace unitconsole::dfpanel {

int AveragesCode(int pos) {
    return 5 - pos;
}
int SweepRateCode(int pos) {
    return 10 - pos;
}
int DimCode(bool checked) {
    return checked ? 21 : 20;
}
int AttenuatorCode(bool checked) {
    return checked ? 11 : 12;
}
int AutoOutCode(int pos) {
    return pos == 0 ? 981 : 980;
}
int SelfTestCode(int pos) {
    return pos == 0 ? 985 : 984;
}
int SyncCode(int pos) {
    static constexpr int codes[] = {14, 13, 977};
    return codes[pos < 0 ? 0 : (pos > 2 ? 2 : pos)];
}
int AntennaCode(int pos) {
    static constexpr int codes[] = {989, 979, 988};
    return codes[pos < 0 ? 0 : (pos > 2 ? 2 : pos)];
}
int FrontPanelCode(int pos) {
    return pos == 0 ? 986 : 987;
}
int UpdateCode(int pos) {
    return 990 + pos;
}
int Update1Code(int pos) {
    return pos == 0 ? 993 : 989 + pos;
}
int PulseTimeCode(int pos) {
    return 993 + pos;
}
int SNRatioCode(int pos, int version) {
    return dfproto::HasAveragingThreshold(version) ? 890 + pos : 900 + pos;
}
int DFAddrCode(int pos) {
    return 512 + pos;
}
int BaudMenuCode(int pos) {
    return 22 + pos;
}
int DataBitsMenuCode(int pos) {
    return 26 + pos;
}
int ParityMenuCode(int pos) {
    return 30 + pos;
}
int StopBitsMenuCode(int pos) {
    return 28 + pos;
}

std::optional<int> CalBearingCode(const std::string& entry) {
    int b = 0;
    const char* first = entry.data();
    const char* last = entry.data() + entry.size();
    if (!entry.empty() && entry[0] == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, b);
    if (entry.empty() || ec != std::errc() || ptr != last || b < 0 || b > 359)
        return std::nullopt;
    return dfproto::CalibrateBearingCode(b);
}

Port2Choice Port2(int version, int pos) {
    if (dfproto::HasPort2DeviceSelection(version)) {
        switch (pos) {
        case 0:
            return {672, 0, 0};
        case 1:
            return {671, 1, 2};
        default:
            return {673, 0, 2};
        }
    }
    return pos == 0 ? Port2Choice{671, 1, 2} : Port2Choice{672, 0, 0};
}

FirmwareLayout LayoutFor(int version) {
    return {dfproto::CanSwitchRemoteDisplay(version), dfproto::HasPort2DeviceSelection(version),
            dfproto::HasNewUpdateRates(version), dfproto::HasAveragingThreshold(version)};
}

std::vector<std::string> ThresholdList(int version, bool versionKnown) {
    std::vector<std::string> out;
    char buf[32];
    if (!versionKnown) {
        for (int i = 0; i <= 20; ++i) {
            std::snprintf(buf, sizeof buf, "%d.%d", i / 10, i % 10);
            out.emplace_back(buf);
        }
        return out;
    }
    const bool fine = dfproto::HasAveragingThreshold(version);
    const int count = fine ? 31 : 21;
    const int stepHundredths = fine ? 5 : 10;
    for (int i = 0; i < count; ++i) {
        const int h = i * stepHundredths;
        if (h % 100 == 0)
            std::snprintf(buf, sizeof buf, "%d", h / 100);
        else if (h % 10 == 0)
            std::snprintf(buf, sizeof buf, "%d.%d", h / 100, (h % 100) / 10);
        else
            std::snprintf(buf, sizeof buf, "%d.%02d", h / 100, h % 100);
        out.emplace_back(buf);
    }
    return out;
}

BearingView BearingFromPayload(std::span<const std::uint8_t> payload) {
    BearingView v;
    if (payload.size() < 2)
        return v;
    if (auto b = dfproto::DecodeBearing(payload[0], payload[1])) {
        v.bearing = std::to_string(b->degrees);
        v.signal = std::to_string(b->signal);
    }
    return v;
}

BearingView BearingFromAsciiLine(std::span<const std::uint8_t> line) {
    BearingView v;
    const auto r = dfproto::ParseAsciiLine(line);
    if (r.kind == dfproto::AsciiLineKind::Bearing && r.bearing) {
        v.bearing = std::to_string(r.bearing->degrees);
        v.signal = std::to_string(r.bearing->signal);
    }
    return v;
}

std::optional<PanelView> PanelFromPayload(std::span<const std::uint8_t> payload) {
    const auto p = dfproto::DecodePanel(payload);
    if (!p)
        return std::nullopt;
    return PanelView{4 - p->averagesIndex, 4 - p->sweepRateIndex, !p->bright, p->attenuator};
}

std::optional<ParamView> ParamsFromPayload(std::span<const std::uint8_t> payload, int version) {
    const auto p = dfproto::DecodeParameters(payload);
    if (!p)
        return std::nullopt;
    ParamView v{};
    v.baudMenuPos = p->baudIndex;
    v.dataBitsMenuPos = p->dataBits8 ? 1 : 0;
    v.parityMenuPos = p->parity > 2 ? 0 : p->parity; // the menu lists None, Even, Odd
    v.stopBitsMenuPos = p->stopBits2 ? 1 : 0;
    v.thresholdPos = p->thresholdIndex;
    v.frontPanelPos = p->frontPanelEnabled ? 0 : 1;
    if (dfproto::HasNewUpdateRates(version)) {
        switch (p->updateRateCode) {
        case 4:
            v.update1Pos = 0;
            break;
        case 5:
            v.update1Pos = 1;
            break;
        case 10:
            v.update1Pos = 2;
            break;
        case 15:
            v.update1Pos = 3;
            break;
        default:
            break;
        }
    } else {
        switch (p->updateRateCode) {
        case 5:
            v.updatePos = 0;
            break;
        case 10:
            v.updatePos = 1;
            break;
        case 15:
            v.updatePos = 2;
            break;
        default:
            break;
        }
    }
    v.selfTestPos = p->selfTest ? 1 : 0;
    v.autoOutPos = p->autoOutput ? 1 : 0;
    switch (p->pulseOnTimeTens) {
    case 15:
        v.pulseTimePos = 0;
        break;
    case 18:
        v.pulseTimePos = 1;
        break;
    case 20:
        v.pulseTimePos = 2;
        break;
    default:
        break;
    }
    // A pulse mode beyond the three items shows as the last one.
    v.syncPos = p->pulseMode > 2 ? 2 : p->pulseMode;
    switch (p->antenna) {
    case 0:
        v.antennaPos = 0;
        break;
    case 1:
        v.antennaPos = 1;
        break;
    case 3:
        v.antennaPos = 2;
        break;
    default:
        break;
    }
    if (dfproto::HasPort2DeviceSelection(version)) {
        if (p->port2Bits <= 2)
            v.disp4790Pos = p->port2Bits;
    } else {
        v.disp4790Pos = dfproto::RemoteDisplayEnabled(*p) ? 0 : 1;
    }
    return v;
}

FactoryView FactoryState(int version) {
    FactoryView f;
    f.disp4790Pos = dfproto::HasPort2DeviceSelection(version) ? 0 : 1;
    f.thresholdPos = dfproto::HasAveragingThreshold(version) ? 6 : 12;
    return f;
}

std::vector<std::uint8_t> CodePayload(const std::uint8_t* frame, std::size_t len) {
    if (len < 5)
        return {};
    return {frame + 4, frame + len - 1};
}

} // namespace unitconsole::dfpanel
