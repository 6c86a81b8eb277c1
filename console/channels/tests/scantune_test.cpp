// Scanning and tuning together, as the main window joins them: the control's OnTune plans the
// frames for the sites from the control's own antenna state.
#include "channels/channelcontrol.h"
#include "channels/tuning.h"

#include <gtest/gtest.h>

using namespace channels;

TEST(ScanAndTune, AnH4700AOnAUhfChannelGetsTheMessageAtEveryTuneThatChangesTheAntenna) {
    TChannelControl ctl;
    ctl.Append("V1", 146.0, AntennaForFrequency(146.0), true);
    ctl.Append("U1", 446.0, AntennaForFrequency(446.0), true);
    ctl.Append("U2", 447.0, AntennaForFrequency(447.0), true);
    const TuneSite sites[] = {{"Hill", true, kRxIcom, 0x4A, false, "H4700A"}};
    std::vector<std::string> messages;
    std::vector<std::string> frames;
    ctl.OnTune = [&](TChannel& ch) {
        for (const TuneStep& s :
             PlanTuning(ch, sites, ctl.AntennaChanges(ch), ctl.SelectedAntenna())) {
            if (s.kind == TuneStep::Kind::Message)
                messages.push_back(ch.Name + ": " + s.message.text);
            else
                frames.push_back(ch.Name + ": " + s.command);
        }
        return true;
    };
    ctl.DWENABLED = true;
    ctl.DwellTimer.interval = 1000;
    ctl.RunButtonDown = true;
    ctl.ChooseFromMenu(&ctl.At(0), 0); // V1: first tune, antenna selected (VHF: no message)
    ctl.AllSitesOnFrequency(0);
    ctl.Advance(3000); // U1, U2, V1
    ctl.Advance(4000); // U1
    const std::string m = "The direction finder at Hill does not support antenna selection";
    EXPECT_EQ(messages, (std::vector<std::string>{"U1: " + m, "U1: " + m}));
    EXPECT_EQ(frames, (std::vector<std::string>{
                          "V1: Set Frequency", "V1: Check Hardware", "U1: Set Frequency",
                          "U1: Check Hardware", "U2: Set Frequency", "V1: Set Frequency",
                          "V1: Check Hardware", "U1: Set Frequency", "U1: Check Hardware"}));
}
