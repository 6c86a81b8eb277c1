#include "cycle/operatingcycle.h"

#include "platform/userlocale.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cycle;

// Every press from every mode: what happens is decided by the Run button's tag, which each
// press leaves for the next.
TEST(OperatingCycle, TransitionTable) {
    struct Step {
        Mode press;
        bool fullStart, timersOn, timersOff, fullStop;
        int tagAfter;
    };
    // Off -> Run -> Hold -> Run -> Off -> Hold -> Run -> Off -> Off
    const std::vector<Step> steps = {
        {Mode::Run, true, true, false, false, 1},   // full start
        {Mode::Hold, false, false, true, false, 1}, // timers off, re-estimate
        {Mode::Run, false, true, false, false, 1},  // back from Hold: timers only
        {Mode::Off, false, false, true, true, 0},   // full stop
        {Mode::Hold, false, false, true, false, 0}, // Hold from Off
        {Mode::Run, true, true, false, false, 1},   // still a first Run
        {Mode::Off, false, false, true, true, 0},   {Mode::Off, false, false, true, true, 0},
    };
    int tag = 0;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        const TModeChange c = ModeChange(s.press, tag);
        EXPECT_EQ(c.FullStart, s.fullStart);
        EXPECT_EQ(c.TimersOn, s.timersOn);
        EXPECT_EQ(c.TimersOff, s.timersOff);
        EXPECT_EQ(c.FullStop, s.fullStop);
        EXPECT_EQ(c.Reestimate, s.press != Mode::Run);
        EXPECT_EQ(c.OpenPort, s.press == Mode::Run);
        EXPECT_EQ(c.RunTag, s.tagAfter);
        tag = c.RunTag;
    }
    EXPECT_EQ(ModeChange(Mode::Run, 0).EventLine, "Program set to Run mode\r\n");
    EXPECT_EQ(ModeChange(Mode::Hold, 1).EventLine, "Program set to Hold mode\r\n");
    EXPECT_EQ(ModeChange(Mode::Off, 1).EventLine, "Program set to Off mode\r\n");
}

TEST(OperatingCycle, ItemsFollowTheMode) {
    TItemStates start; // as the window opens, before a map is loaded
    TItemStates run = ApplyItems(start, Mode::Run, 0, true);
    EXPECT_FALSE(run.Print);
    EXPECT_FALSE(run.FileManager);
    EXPECT_FALSE(run.SiteEditor);
    EXPECT_FALSE(run.SerialPort);
    EXPECT_FALSE(run.DFSettings);
    EXPECT_FALSE(run.Options);
    EXPECT_TRUE(run.Calibrate);
    EXPECT_FALSE(run.Playback);
    EXPECT_FALSE(run.ModemButton);

    const TItemStates hold = ApplyItems(run, Mode::Hold, 1, true);
    EXPECT_TRUE(hold.Print);
    EXPECT_FALSE(hold.FileManager);
    EXPECT_TRUE(hold.Calibrate);
    EXPECT_FALSE(hold.SerialPort);

    // Back to Run from Hold: only print and playback change.
    TItemStates again = ApplyItems(hold, Mode::Run, 1, true);
    TItemStates expected = hold;
    expected.Print = false;
    expected.Playback = false;
    EXPECT_EQ(again, expected);

    const TItemStates off = ApplyItems(again, Mode::Off, 1, true);
    EXPECT_TRUE(off.Print && off.FileManager && off.SiteEditor && off.SerialPort &&
                off.DFSettings && off.Options && off.Playback && off.ModemButton);
    EXPECT_FALSE(off.Calibrate);
    // Without a map Off does not offer the site editor or the DF settings.
    const TItemStates offNoMap = ApplyItems(run, Mode::Off, 1, false);
    EXPECT_FALSE(offNoMap.SiteEditor);
    EXPECT_FALSE(offNoMap.DFSettings);

    // Hold straight from Off locks the set-up items.
    const TItemStates holdFromOff = ApplyItems(off, Mode::Hold, 0, true);
    EXPECT_FALSE(holdFromOff.SiteEditor || holdFromOff.SerialPort || holdFromOff.DFSettings ||
                 holdFromOff.Options);
}

TEST(OperatingCycle, SitePanels) {
    struct Case {
        TPanelSite site;
        bool playback;
        TPanelLook look;
    } const cases[] = {
        {{123, 5, false, 0}, false, {"123 S5", PanelStyle::Normal}},
        {{0, 0, false, 0}, false, {"0 S0", PanelStyle::Normal}},
        {{-1, 0, false, 0}, false, {"Normal", PanelStyle::Normal}},
        {{-10, 3, true, 10}, false, {"Down", PanelStyle::Bold}},    // down wins
        {{200, 7, true, 2}, false, {"200 S7", PanelStyle::Italic}}, // then no bearing reported
        {{200, 7, false, 2}, false, {"200 S7", PanelStyle::StrikeOut}},
        {{-1, 0, false, 1}, false, {"Normal", PanelStyle::StrikeOut}},
        {{-5, 0, false, 0}, false, {"", PanelStyle::Normal}},               // any other value
        {{-10, 3, true, 10, true}, false, {"No Link", PanelStyle::Normal}}, // a modem site
        {{-1, 0, false, 0, true}, false, {"No Link", PanelStyle::Normal}},  // without its call
        {{-10, 0, false, 0}, true, {"", PanelStyle::Normal}},               // playback
        {{123, 5, true, 3}, true, {"", PanelStyle::Normal}},
        {{-1, 0, false, 0, true}, true, {"", PanelStyle::Normal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.Bearing);
        EXPECT_EQ(SitePanel(c.site, c.playback), c.look);
    }
}

// Plays the two timers against a clock: CheckTimer every 1000 ms starts the alert, SoundTimer
// fires one interval after its last (re)start. Returns the times and files played.
namespace {
struct Played {
    int at;
    std::string file;
    bool operator==(const Played&) const = default;
};

std::vector<Played> runAlert(TSoundAlert& alert, const std::function<int(int t)>& downAt,
                             int until) {
    std::vector<Played> played;
    int soundDue = -1;
    for (int t = 0; t <= until; t += 100) {
        if (alert.Active() && soundDue == t) {
            if (auto file = alert.Tick(downAt(t)))
                played.push_back({t, *file});
            soundDue = alert.Active() ? t + alert.Interval() : -1;
        }
        if (t % 1000 == 0 && t > 0) {
            if (alert.Start(downAt(t)))
                soundDue = t + alert.Interval();
        }
    }
    return played;
}
} // namespace

TEST(OperatingCycle, SoundAlertIntervals) {
    TSoundAlert alert;
    alert.ONESOUNDINTERVAL = 5000;
    alert.TWOSOUNDINTERVAL = 3000;
    alert.ONEDOWNSOUND = "one.wav";
    alert.TWODOWNSOUND = "two.wav";
    // Two sites down until 10.5 s, one until 20.5 s, then none.
    auto down = [](int t) { return t < 10500 ? 2 : t < 20500 ? 1 : 0; };
    const auto played = runAlert(alert, down, 40000);
    const std::vector<Played> expected = {
        {4000, "two.wav"},
        {7000, "two.wav"},
        {10000, "two.wav"},
        // one back: the check at 11 s gives the one-site interval
        {16000, "one.wav"},
    };
    EXPECT_EQ(played, expected);
    // With none down the timer stops at its next tick; the check timer keeps starting it
    // again, so it plays nothing further.
    EXPECT_FALSE(alert.Tick(0));
    EXPECT_FALSE(alert.Active());

    TSoundAlert off;
    off.SOUNDALERT = false;
    off.ONEDOWNSOUND = "one.wav";
    EXPECT_TRUE(runAlert(
                    off, [](int) { return 1; }, 30000)
                    .empty());
}

TEST(OperatingCycle, SoundAlertWithoutAFileKeepsQuiet) {
    TSoundAlert alert;
    alert.ONESOUNDINTERVAL = 2000;
    alert.TWODOWNSOUND = "two.wav"; // no one-site sound chosen
    const auto played = runAlert(
        alert, [](int) { return 1; }, 10000);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(alert.Active()); // still watching: a second site down would sound
}

TEST(OperatingCycle, PositionAndClockTexts) {
    platform::ScopedLocaleOverride english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const geo::TLocation where = geo::TLocation::fromDegrees(47.5, -122.25);
    EXPECT_EQ(PositionText(where, false), " N47\xB0 30' 00.0\"  W 122\xB0 15' 00.0\" ");
    EXPECT_EQ(PositionText(where, true), " N47\xB0 30.000'  W 122\xB0 15.000' ");
    EXPECT_EQ(PositionText(geo::TLocation::fromDegrees(90.5, 10), false), "");
    EXPECT_EQ(PositionText(geo::TLocation::fromDegrees(-91, 10), false), "");
    EXPECT_FALSE(PositionText(geo::TLocation::fromDegrees(90, 10), false).empty());

    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString text = ClockText(at);
    EXPECT_TRUE(text.startsWith(' ') && text.endsWith(' '));
    EXPECT_EQ(text, QStringLiteral(" %1 %2 ").arg(platform::UserLocale::shortDate(at.date()),
                                                  platform::UserLocale::longTime(at.time())));
}
