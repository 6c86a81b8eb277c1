#include "channels/channelcontrol.h"

#include "platform/inifile.h"

#include <gtest/gtest.h>

using namespace channels;

namespace {

// A control with channels A (146), B (disabled, 147), C (446), D (146 again), and a record of
// every tune.
class ControlTest : public ::testing::Test {
protected:
    TChannelControl ctl;
    std::vector<std::string> tuned;
    bool canTune = true;
    void SetUp() override {
        ctl.Append("A", 146.0, 0, true);
        ctl.Append("B", 147.0, 0, false);
        ctl.Append("C", 446.0, 1, true);
        ctl.Append("D", 146.0, 0, true);
        ctl.OnTune = [this](TChannel& c) {
            if (canTune)
                tuned.push_back(c.Name);
            return canTune;
        };
    }
    TChannel* Named(const std::string& n) {
        return &ctl.At(static_cast<std::size_t>(ctl.IndexOfName(n)));
    }
    std::string Selected() const { return ctl.SelectedChannel ? ctl.SelectedChannel->Name : "-"; }
};

} // namespace

TEST_F(ControlTest, DwellStepsThroughTheEnabledChannelsAndWraps) {
    ctl.DWENABLED = true;
    ctl.DwellTimer.interval = 15000;
    ctl.RunButtonDown = true;
    ctl.ChooseFromMenu(Named("A"), 0);
    ctl.AllSitesOnFrequency(100);
    ctl.Advance(15099);
    EXPECT_EQ(Selected(), "A");
    ctl.Advance(15100);
    EXPECT_EQ(Selected(), "C");
    ctl.Advance(15100 + 15000);
    EXPECT_EQ(Selected(), "D");
    ctl.Advance(15100 + 30000);
    EXPECT_EQ(Selected(), "A");
    EXPECT_EQ(tuned, (std::vector<std::string>{"A", "C", "D", "A"}));
    EXPECT_EQ(ctl.ChanNameText(), " A ");
    ASSERT_EQ(ctl.Checked().size(), 1u);
    EXPECT_EQ(ctl.Checked()[0], Named("A"));
}

TEST_F(ControlTest, OneEnabledChannelIsRetunedAtEveryDwellEnd) {
    ctl.ApplyEditor({{146.0, "Only", true}, {147.0, "Off", false}}, 0);
    tuned.clear();
    ctl.DWENABLED = true;
    ctl.DwellTimer.interval = 1000;
    ctl.RunButtonDown = true;
    ctl.AllSitesOnFrequency(0);
    ctl.Advance(3500);
    EXPECT_EQ(tuned, (std::vector<std::string>{"Only", "Only", "Only"}));
}

TEST_F(ControlTest, DelayAfterTheFirstBearingAndNoBearingDelayAfterTheLast) {
    ctl.DWENABLED = ctl.DELAYENABLED = true;
    ctl.DwellTimer.interval = 15000;
    ctl.DelayTimer.interval = 2000;
    ctl.RunButtonDown = true;
    ctl.ChooseFromMenu(Named("A"), 0);
    ctl.AllSitesOnFrequency(0);
    ctl.BearingArrived(1000);
    ctl.BearingArrived(2500); // a running delay is not restarted
    ctl.Advance(2999);
    EXPECT_EQ(Selected(), "A");
    ctl.Advance(3000);
    EXPECT_EQ(Selected(), "C");
    EXPECT_FALSE(ctl.DelayTimer.enabled);

    ctl.DELAYENABLED = false;
    ctl.NOBRGDLYEN = true;
    ctl.NoBearingDelayTimer.interval = 2000;
    for (int t = 4000; t <= 19000; t += 1500) // bearings keep coming: the console stays
        ctl.BearingArrived(static_cast<Millis>(t));
    ctl.Advance(20999); // the last bearing came at 19000
    EXPECT_EQ(Selected(), "C");
    ctl.Advance(21000);
    EXPECT_EQ(Selected(), "D");
}

// A bearing holds the console on a live channel: whichever delay is on, the dwell stops, so a
// dwell shorter than the delay never moves on while bearings come in. The control is its own
// here, with a dwell of 2 s under a delay of 5 s.
TEST(ScanDwell, ABearingStopsTheDwellWhicheverDelayIsOn) {
    struct Case {
        const char* what;
        bool delay, noBearing;
    };
    const Case cases[] = {{"delay after the first bearing", true, false},
                          {"delay after the last bearing", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TChannelControl ctl;
        ctl.Append("A", 146.0, 0, true);
        ctl.Append("B", 446.0, 1, true);
        ctl.Append("C", 147.0, 0, true);
        ctl.OnTune = [](TChannel&) { return true; };
        ctl.DWENABLED = true;
        ctl.DELAYENABLED = c.delay;
        ctl.NOBRGDLYEN = c.noBearing;
        ctl.DwellTimer.interval = 2000;
        ctl.DelayTimer.interval = ctl.NoBearingDelayTimer.interval = 5000;
        ctl.RunButtonDown = true;
        ctl.ChooseFromMenu(&ctl.At(0), 0);
        ctl.AllSitesOnFrequency(0);
        ASSERT_TRUE(ctl.DwellTimer.enabled);
        ctl.BearingArrived(1000);
        EXPECT_FALSE(ctl.DwellTimer.enabled);
        ctl.Advance(5999); // past the dwell's end
        EXPECT_EQ(ctl.SelectedChannel->Name, "A");
        ctl.Advance(6000); // the delay's end moves on, and the next channel dwells again
        EXPECT_EQ(ctl.SelectedChannel->Name, "B");
        EXPECT_TRUE(ctl.DwellTimer.enabled);
    }
}

TEST_F(ControlTest, PriorityChannelPullsBackInRunButScanningDoesNotStartIt) {
    ctl.SetPriorityByName("C");
    ctl.PriorityTimer.interval = 30000;
    ctl.ChooseFromMenu(Named("A"), 0); // not in Run: no priority timer
    EXPECT_FALSE(ctl.PriorityTimer.enabled);
    ctl.RunButtonDown = true;
    ctl.ChooseFromMenu(Named("D"), 1000);
    ASSERT_TRUE(ctl.PriorityTimer.enabled);
    ctl.Advance(31000);
    EXPECT_EQ(Selected(), "C");
    EXPECT_FALSE(ctl.PriorityTimer.enabled);
    ctl.ScanStopped();
    EXPECT_FALSE(ctl.DwellTimer.enabled || ctl.DelayTimer.enabled ||
                 ctl.NoBearingDelayTimer.enabled || ctl.PriorityTimer.enabled);
}

TEST_F(ControlTest, AReportMatchingTwoChannelsChecksBothAndSelectsTheLater) {
    ctl.RunButtonDown = true;
    ctl.ShowReportedFrequency(TChannel("x", 146.0).SetFreqBytes);
    EXPECT_EQ(ctl.Checked(), (std::vector<const TChannel*>{Named("A"), Named("D")}));
    EXPECT_EQ(Selected(), "D");
    ctl.ShowReportedFrequency(TChannel("x", 146.52).SetFreqBytes);
    EXPECT_TRUE(ctl.Checked().empty());
    EXPECT_EQ(ctl.ChanNameText(), " 146.520000 ");
    ctl.ShowReportedFrequency(TChannel("x", 147.0).SetFreqBytes); // B has no menu item
    EXPECT_TRUE(ctl.Checked().empty());
}

// Out of Run nothing but the operator moves the selection: not the bearings that still come
// (network sites connected for the DF settings dialog in Off, queued polls in Hold), not a
// receiver's frequency report, not a timer that was due when Run ended.
TEST_F(ControlTest, InOffAndHoldOnlyTheOperatorChangesTheChannel) {
    struct Case {
        const char* what;
        bool delay, noBearing;
        bool ranBefore; // Hold (or Off) after a Run with the dwell time running
    };
    for (const Case& c : {Case{"Off, delay after a bearing", true, false, false},
                          Case{"Off, delay after the last bearing", false, true, false},
                          Case{"Hold, delay after a bearing", true, false, true},
                          Case{"Hold, delay after the last bearing", false, true, true}}) {
        SCOPED_TRACE(c.what);
        ctl.RunButtonDown = false;
        ctl.ScanStopped();
        ctl.DWENABLED = true;
        ctl.DELAYENABLED = c.delay;
        ctl.NOBRGDLYEN = c.noBearing;
        ctl.DwellTimer.interval = 15000;
        ctl.DelayTimer.interval = ctl.NoBearingDelayTimer.interval = 1000;
        ctl.ChooseFromMenu(Named("A"), 0);
        if (c.ranBefore) {
            ctl.RunButtonDown = true;
            ctl.AllSitesOnFrequency(0);
            ctl.RunButtonDown = false; // Hold, without stopping the timers first
        }
        tuned.clear();
        for (Millis t = 100; t < 60000; t += 700) {
            ctl.BearingArrived(t);
            ctl.AllSitesOnFrequency(t);
            ctl.ShowReportedFrequency(TChannel("x", 446.0).SetFreqBytes); // channel C
            ctl.Advance(t);
        }
        EXPECT_EQ(Selected(), "A");
        EXPECT_EQ(ctl.ChanNameText(), " A ");
        ASSERT_EQ(ctl.Checked().size(), 1u);
        EXPECT_EQ(ctl.Checked()[0], Named("A"));
        EXPECT_TRUE(tuned.empty());
        EXPECT_FALSE(ctl.DwellTimer.enabled || ctl.DelayTimer.enabled ||
                     ctl.NoBearingDelayTimer.enabled);
    }
}

TEST_F(ControlTest, SelectByFrequencyPrefersAStoredChannelAndFreesReplacedTemporaries) {
    auto temp = std::make_unique<TChannel>("146", 146.0);
    ctl.SelectByFrequency(std::move(temp), 0);
    EXPECT_EQ(Selected(), "D");
    auto t1 = std::make_unique<TChannel>("151.1", 151.1);
    TChannel* first = t1.get();
    ctl.SelectByFrequency(std::move(t1), 0);
    EXPECT_EQ(ctl.TunedChannel, first);
    EXPECT_TRUE(first->Temporary);
    ctl.ChooseFromMenu(Named("C"), 0);       // the temporary one is freed (ASan would see a leak or
    EXPECT_EQ(ctl.TunedChannel, Named("C")); // a use after free otherwise)
    EXPECT_EQ(tuned, (std::vector<std::string>{"D", "151.1", "C"}));
}

TEST_F(ControlTest, ATuneThatCannotGoAheadLeavesTheTunedChannel) {
    ctl.ChooseFromMenu(Named("A"), 0);
    canTune = false;
    ctl.DwellTimer.Start(0);
    ctl.ChooseFromMenu(Named("C"), 0);
    EXPECT_EQ(ctl.TunedChannel, Named("A"));
    EXPECT_EQ(Selected(), "C");
}

TEST_F(ControlTest, EditorRebuildKeepsTheSelectedFrequencyAndFindsThePriorityAgain) {
    ctl.SetPriorityByName("C");
    ctl.ChooseFromMenu(Named("C"), 0);
    tuned.clear();
    ctl.ApplyEditor({{446.0, "C1", true},
                     {250.0, "V", true},
                     {446.0, "C2", true},
                     {500.0001, "U2", false},
                     {446.0, "C", true}},
                    0);
    EXPECT_EQ(Selected(), "C"); // the last enabled row of the frequency
    EXPECT_EQ(ctl.PriorityChannel, Named("C"));
    EXPECT_EQ(ctl.TunedChannel, nullptr);
    EXPECT_TRUE(tuned.empty());
    EXPECT_EQ(Named("V")->Antenna, kAntennaVhf);
    EXPECT_EQ(Named("C1")->Antenna, kAntennaUhf1);
    EXPECT_EQ(Named("U2")->Antenna, kAntennaUhf2);

    ctl.ApplyEditor({{150.0, "New", true}}, 0); // nothing selected: the first item, tuned
    EXPECT_EQ(Selected(), "New");
    EXPECT_EQ(tuned, (std::vector<std::string>{"New"}));
    EXPECT_EQ(ctl.PriorityChannel, nullptr);
    ctl.ApplyEditor({}, 0);
    EXPECT_EQ(ctl.SelectedChannel, nullptr);
}

TEST_F(ControlTest, SettingsRoundTrip) {
    ctl.SetPriorityByName("D");
    ctl.ChooseFromMenu(Named("C"), 0);
    ctl.DWENABLED = true;
    ctl.NOBRGDLYEN = true;
    ctl.DwellTimer.interval = 9000;
    ctl.NoBearingDelayTimer.interval = 0;
    platform::IniFile ini;
    ctl.WriteSettings(ini);
    ctl.WriteScanSettings(ini);
    EXPECT_EQ(ini.readInteger("CHANNELS", "SELECTED", -5), 2);
    EXPECT_EQ(ini.readString("CHANNELS", "FREQUENCY3"), "446");

    TChannelControl back;
    back.ReadSettings(ini, ctl.PriorityName());
    back.ReadScanSettings(ini);
    ASSERT_EQ(back.Count(), 4u);
    EXPECT_EQ(back.SelectedChannel, &back.At(2));
    EXPECT_EQ(back.PriorityChannel, &back.At(3));
    EXPECT_FALSE(back.At(1).Enabled);
    EXPECT_EQ(back.At(2).Antenna, 1);
    EXPECT_EQ(back.At(2).SetFreqBytes, ctl.At(2).SetFreqBytes);
    EXPECT_TRUE(back.DWENABLED && back.NOBRGDLYEN && !back.DELAYENABLED);
    EXPECT_EQ(back.DwellTimer.interval, 9000u);
    EXPECT_EQ(back.NoBearingDelayTimer.interval, 0u);
}

TEST(ChannelSettings, DefaultsAndASelectionWithoutAMenuItem) {
    platform::IniFile ini = platform::IniFile::fromBytes(
        "[CHANNELS]\r\nNUMCHANNELS=3\r\nSELECTED=0\r\nENABLED1=0\r\nNAME3=Tac\r\n"
        "NAME2=Tac\r\nFREQUENCY2=abc\r\n");
    TChannelControl c;
    c.ReadSettings(ini, "Tac");
    ASSERT_EQ(c.Count(), 3u);
    EXPECT_EQ(c.At(0).Name, "CHANNEL1");
    EXPECT_EQ(c.At(1).Frequency, 100.0);
    EXPECT_EQ(c.SelectedChannel, &c.At(1)); // channel 0 has no item: the first enabled one
    EXPECT_EQ(c.PriorityChannel, &c.At(2)); // the last of equal names
    EXPECT_EQ(c.TunedChannel, nullptr);
}

TEST(ScanDialog, ControlsEnabledForTheCheckBoxes) {
    struct Case {
        bool dwell, delay, noBearing;
        ScanDialogEnables expect;
    };
    const Case cases[] = {
        {false, false, false, {false, true, false, true, false}},
        {true, true, false, {true, true, true, false, false}},
        {true, false, true, {true, false, false, true, true}},
        {true, true, true, {true, true, false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanDialogControls(c.dwell, c.delay, c.noBearing), c.expect)
            << c.dwell << c.delay << c.noBearing;
}

TEST_F(ControlTest, ScanParametersInRunRestartDwellAndStopTheDelays) {
    ctl.RunButtonDown = true;
    ctl.DelayTimer.Start(0);
    ctl.NoBearingDelayTimer.Start(0);
    ctl.ApplyScanParameters(true, 20, true, 3, false, 0, 500);
    EXPECT_TRUE(ctl.DwellTimer.enabled);
    EXPECT_EQ(ctl.DwellTimer.due, 20500u);
    EXPECT_EQ(ctl.DelayTimer.interval, 3000u);
    EXPECT_FALSE(ctl.DelayTimer.enabled || ctl.NoBearingDelayTimer.enabled);
    ctl.ApplyScanParameters(false, 20, true, 3, false, 0, 600);
    EXPECT_FALSE(ctl.DwellTimer.enabled);
}
