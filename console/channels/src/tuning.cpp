#include "channels/tuning.h"

#include "dfproto/aor.h"
#include "dfproto/icom.h"

namespace channels {
namespace {

TuneStep Setting(std::size_t site, std::string command) {
    TuneStep s;
    s.kind = TuneStep::Kind::DFSetting;
    s.site = site;
    s.command = std::move(command);
    return s;
}

TuneStep Message(std::size_t site, std::string text) {
    TuneStep s;
    s.kind = TuneStep::Kind::Message;
    s.site = site;
    s.message = {"Direction Finder Error", std::move(text), platform::Buttons::Ok,
                 platform::Icon::Error};
    return s;
}

TuneStep Receiver(std::size_t site, std::string command, dfproto::Bytes frame) {
    TuneStep s;
    s.kind = TuneStep::Kind::Receiver;
    s.site = site;
    s.command = std::move(command);
    s.frame = std::move(frame);
    return s;
}

dfproto::Bytes Framed(std::uint8_t to, std::string_view text) {
    return dfproto::BuildFrame(to, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace

std::vector<TuneStep> SelectAntenna(const TuneSite& site, std::size_t index, std::uint8_t antenna) {
    std::vector<TuneStep> steps{Setting(index, "Check Hardware")};
    const std::string at = "The direction finder at " + site.name;
    if (site.model == "H4700B") {
        if (antenna == kAntennaVhf)
            steps.push_back(Setting(index, "Set VHF Antenna"));
        else if (antenna == kAntennaUhf1)
            steps.push_back(Setting(index, "Set UHF Antenna"));
        else
            steps.push_back(Message(index, at + " does not support UHF2 antenna selection"));
    } else if (site.model == "H4700A") {
        if (antenna != kAntennaVhf)
            steps.push_back(Message(index, at + " does not support antenna selection"));
    } else {
        static const char* const kCommands[] = {"Set VHF Antenna", "Set UHF1 Antenna",
                                                "Set UHF2 Antenna"};
        if (antenna <= kAntennaUhf2)
            steps.push_back(Setting(index, kCommands[antenna]));
    }
    return steps;
}

std::vector<TuneStep> PlanTuning(const TChannel& channel, std::span<const TuneSite> sites,
                                 bool antennaChanges, std::uint8_t selectedAntenna) {
    std::vector<TuneStep> steps;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const TuneSite& site = sites[i];
        if (!site.enabled)
            continue;
        if (channel.Tunable() && site.rxAddress != 0) {
            if (site.rxType == kRxIcom)
                steps.push_back(Receiver(
                    i, "Set Frequency", dfproto::BuildFrame(site.rxAddress, channel.SetFreqBytes)));
            else
                steps.push_back(
                    Receiver(i, "Set AOR Frequency", Framed(site.rxAddress, channel.AORCommand)));
            if (site.network && site.rxType == kRxIcom)
                steps.push_back(
                    Receiver(i, "Poll Frequency",
                             dfproto::BuildFrame(site.rxAddress, dfproto::civ::ReadFrequency())));
        }
        if (antennaChanges) {
            auto a = SelectAntenna(site, i, selectedAntenna);
            steps.insert(steps.end(), a.begin(), a.end());
        }
    }
    return steps;
}

std::vector<CheckStep> PlanFrequencyCheck(std::span<CheckSite> sites) {
    std::vector<CheckStep> steps;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        CheckSite& s = sites[i];
        if (!s.enabled || !s.network || s.down || s.onFrequency)
            continue;
        // No receiver (type 0, or no receiver address): nothing to check.
        if (s.rxType == kRxNone || s.rxAddress == 0)
            continue;
        if (s.rxType == kRxIcom) {
            steps.push_back({CheckStep::Kind::PollIcom,
                             i,
                             dfproto::BuildFrame(s.rxAddress, dfproto::civ::ReadFrequency()),
                             {}});
            if (++s.checkCount > 4) {
                steps.push_back({CheckStep::Kind::OffFrequency,
                                 i,
                                 {},
                                 platform::Prompt{"Site Not On Frequency",
                                                  "Site " + s.name +
                                                      " may be off frequency.\r\nTry setting the "
                                                      "frequency again",
                                                  platform::Buttons::Ok, platform::Icon::Warning}});
                s.down = true;
            }
            continue;
        }
        if (s.rxType == kRxAor5000)
            steps.push_back(
                {CheckStep::Kind::PollAor, i, Framed(s.rxAddress, dfproto::aor::ReadState()), {}});
        break;
    }
    return steps;
}

} // namespace channels
