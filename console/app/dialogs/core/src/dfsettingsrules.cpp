#include "dialogs/dfsettingsrules.h"

#include "dfproto/commands.h"
#include "dfproto/settings.h"

namespace dialogs::dfset {

int PulseCode(int position) {
    switch (position) {
    case 1:
        return 13;
    case 2:
        return 977;
    default:
        return 14;
    }
}

std::optional<int> CalibrationCode(int bearing) {
    if (bearing < 0 || bearing > 359)
        return std::nullopt;
    return dfproto::CalibrateBearingCode(bearing);
}

std::optional<PanelView> ShowPanel(std::span<const std::uint8_t> payload) {
    const auto p = dfproto::DecodePanel(payload);
    if (!p)
        return std::nullopt;
    // The groups list their values from the largest down.
    return PanelView{4 - p->averagesIndex, 4 - p->sweepRateIndex, !p->bright, p->attenuator,
                     p->pulse};
}

std::optional<ParameterView> ShowParameters(std::span<const std::uint8_t> payload) {
    if (payload.size() != 6 || payload[0] != 'R')
        return std::nullopt;
    return ParameterView{payload[5] & 7, (payload[3] & 0x10) != 0};
}

std::string NoResponseText(const std::string& siteName, const std::string& commandName) {
    return "The direction finder at " + siteName + " did not respond to the last " + commandName +
           " command.\r\nWould you like to try again";
}

} // namespace dialogs::dfset
