#include "options/optionsmodel.h"

#include "scriptedresponder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace options;
using testsupport::ScriptedResponder;

namespace {

struct OptionsModel : ::testing::Test {
    QTemporaryDir home;
    QDir sounds;
    TOptionsInput input;

    void SetUp() override {
        QDir(home.path()).mkdir(QStringLiteral("sounds"));
        sounds = QDir(home.filePath(QStringLiteral("sounds")));
        input.ChannelNames = {"Tower", "Ground", "Marine 16"};
    }
    void addSound(const char* name) {
        QFile f(sounds.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::string soundPath(const char* name) const {
        return sounds.filePath(QString::fromLatin1(name)).toStdString();
    }
};

std::function<TPasswordEntry(const TPasswordRequest&)> typing(std::string a, std::string b,
                                                              int* shown = nullptr) {
    return [=](const TPasswordRequest& r) {
        EXPECT_EQ(r.Label, kEnterPasswordTwice);
        EXPECT_TRUE(r.Twice);
        if (shown)
            ++*shown;
        TPasswordEntry e;
        e.First = a;
        e.Second = b;
        return e;
    };
}

} // namespace

// Filled from the settings and applied unchanged, the dialog gives the settings back (times
// whole seconds where the dialog shows seconds).
TEST_F(OptionsModel, FillThenApplyGivesTheSettingsBack) {
    addSound("alarm.wav");
    addSound("chime.WAV");
    addSound("notes.txt");
    azconfig::TOptions& o = input.Options;
    o.POLLTIME = 750;
    o.DFRESPONSETIME = 600;
    o.RXRESPONSETIME = 700;
    o.IPDFRESPONSETIME = 4000;
    o.IPRXRESPONSETIME = 4500;
    o.RESPONSELIMIT = 3;
    o.GRAYTIME = 20000;
    o.TIMEOUT = 45000;
    o.STDDEV = 3.5;
    o.DISPMIN = true;
    o.LOWVALUE = HashPassword("pw");
    o.SERCHECK = 1;
    o.CALCHECK = 1;
    o.SOUNDALERT = true;
    o.ONEDOWNSOUND = soundPath("chime.WAV");
    o.TWODOWNSOUND = soundPath("alarm.wav");
    o.ONESOUNDINTERVAL = 5000;
    o.TWOSOUNDINTERVAL = 3000;
    o.PRCHANNAME = "Ground";
    o.PRINTERVAL = 12000;
    o.PLAYBACK = true;
    o.RECORD = true;
    o.GEODESIC = true;
    o.REJECT = true;
    o.COTSEND = true;
    o.COTADDR = "ff02::1";
    o.COTPORT = 4242;
    o.SPEEDLIMIT = 80;
    input.VirtualColour = sites::kSiteColours[8].Value;
    input.VirtualWidth = 2;

    TOptionsModel m;
    m.Fill(input, sounds);
    EXPECT_EQ(m.SoundNames, (std::vector<std::string>{"alarm", "chime"}));
    EXPECT_EQ(m.OneSound, 1);
    EXPECT_EQ(m.TwoSound, 0);
    EXPECT_EQ(m.DimTime, 20);
    EXPECT_EQ(m.PHoldTime, 12);
    EXPECT_TRUE(m.AdminEnable);
    EXPECT_TRUE(m.ProtectEnabled);
    EXPECT_EQ(m.PriorityChanSel, 1);
    EXPECT_EQ(m.ColorIndex, 8);
    EXPECT_EQ(m.LineWidthIndex, 1);

    const TOptionsResult r = m.Apply(input, sounds);
    EXPECT_EQ(r.Options, input.Options);
    EXPECT_EQ(r.VirtualColour, input.VirtualColour);
    EXPECT_EQ(r.VirtualWidth, 2);
    EXPECT_EQ(r.PriorityChannel, 1);
}

TEST_F(OptionsModel, UnsetSoundsBecomeTheFirstFileAndAnEmptyFolderChangesNothing) {
    input.Options.ONEDOWNSOUND.clear();
    input.Options.TWODOWNSOUND.clear();
    {
        TOptionsModel m;
        m.Fill(input, sounds);
        EXPECT_TRUE(m.SoundNames.empty());
        EXPECT_EQ(m.OneSound, -1);
        const TOptionsResult r = m.Apply(input, sounds);
        EXPECT_EQ(r.Options.ONEDOWNSOUND, "");
        EXPECT_EQ(r.Options.TWODOWNSOUND, "");
    }
    addSound("b.wav");
    addSound("a.wav");
    TOptionsModel m;
    m.Fill(input, sounds);
    EXPECT_EQ(m.OneSound, 0);
    EXPECT_EQ(m.TwoSound, 0);
    const TOptionsResult r = m.Apply(input, sounds);
    EXPECT_EQ(r.Options.ONEDOWNSOUND, soundPath("a.wav"));
    EXPECT_EQ(r.Options.TWODOWNSOUND, soundPath("a.wav"));
    // A path of an earlier installation names its file after a backslash.
    input.Options.ONEDOWNSOUND = "C:\\Azimark\\sounds\\b.wav";
    m.Fill(input, sounds);
    EXPECT_EQ(m.OneSound, 1);
    // A sound that is not in the folder selects the first entry.
    input.Options.ONEDOWNSOUND = "/elsewhere/b.wav.old";
    m.Fill(input, sounds);
    EXPECT_EQ(m.OneSound, 0);
}

TEST_F(OptionsModel, DefaultsLeaveTheAdministratorPageAlone) {
    input.Options.LOWVALUE = HashPassword("pw");
    input.Options.SITECHECK = 1;
    input.Options.PRCHANNAME = "Tower";
    TOptionsModel m;
    m.Fill(input, sounds);
    m.Button3Click();
    const TOptionsResult r = m.Apply(input, sounds);
    const azconfig::TOptions& o = r.Options;
    EXPECT_EQ(o.POLLTIME, 500);
    EXPECT_EQ(o.DFRESPONSETIME, 500);
    EXPECT_EQ(o.RXRESPONSETIME, 500);
    EXPECT_EQ(o.IPDFRESPONSETIME, 5000);
    EXPECT_EQ(o.IPRXRESPONSETIME, 5000);
    EXPECT_EQ(o.RESPONSELIMIT, 10);
    EXPECT_EQ(o.GRAYTIME, 30000);
    EXPECT_EQ(o.TIMEOUT, 60000);
    EXPECT_EQ(o.STDDEV, 2);
    EXPECT_FALSE(o.DISPMIN);
    EXPECT_EQ(o.PRCHANNAME, "");
    EXPECT_EQ(r.PriorityChannel, -1);
    EXPECT_EQ(o.PRINTERVAL, 30000);
    EXPECT_EQ(o.ONESOUNDINTERVAL, 20000);
    EXPECT_EQ(o.TWOSOUNDINTERVAL, 10000);
    EXPECT_FALSE(o.SOUNDALERT);
    EXPECT_FALSE(o.PLAYBACK);
    EXPECT_FALSE(o.RECORD);
    EXPECT_EQ(r.VirtualColour, sites::kLime);
    EXPECT_EQ(r.VirtualWidth, 4);
    EXPECT_EQ(o.LOWVALUE, input.Options.LOWVALUE);
    EXPECT_EQ(o.SITECHECK, 1);
}

// Numbers outside their box's range (OK pressed before the box was left) are pulled into it.
TEST_F(OptionsModel, ApplyHoldsNumbersInTheirRange) {
    TOptionsModel m;
    m.Fill(input, sounds);
    m.PollTime = 10;
    m.PollResponses = 0;
    m.DFDelay = m.RXDelay = m.IPDFDelay = m.IPRXDelay = 5;
    m.DimTime = m.HoldTime = 1;
    m.OneFreq = m.TwoFreq = 0;
    m.PHoldTime = 0;
    m.SpeedLimit = 0;
    const azconfig::TOptions o = m.Apply(input, sounds).Options;
    EXPECT_EQ(o.POLLTIME, 500);
    EXPECT_EQ(o.RESPONSELIMIT, 1);
    EXPECT_EQ(o.DFRESPONSETIME, 200);
    EXPECT_EQ(o.IPRXRESPONSETIME, 200);
    EXPECT_EQ(o.GRAYTIME, 10000);
    EXPECT_EQ(o.TIMEOUT, 10000);
    EXPECT_EQ(o.ONESOUNDINTERVAL, 1000);
    EXPECT_EQ(o.PRINTERVAL, 1000);
    EXPECT_EQ(o.SPEEDLIMIT, 1);
    m.PHoldTime = 20000;
    m.SpeedLimit = 5000;
    EXPECT_EQ(m.Apply(input, sounds).Options.PRINTERVAL, 9000000);
    EXPECT_EQ(m.Apply(input, sounds).Options.SPEEDLIMIT, 1000);
}

TEST_F(OptionsModel, AdministratorBoxSetsMismatchesAndClearsThePassword) {
    TOptionsModel m;
    m.Fill(input, sounds);
    ASSERT_FALSE(m.AdminEnable);
    {
        ScriptedResponder prompts;
        prompts.expect(kPasswordErrorCaption, kPasswordsDoNotMatch, platform::Answer::Ok);
        m.AdminEnableClick(true, typing("one", "two"));
        EXPECT_FALSE(m.AdminEnable);
        EXPECT_TRUE(m.Password.empty());
    }
    m.AdminEnableClick(true, typing("", ""));
    EXPECT_FALSE(m.AdminEnable);
    EXPECT_FALSE(m.ProtectEnabled);

    m.AdminEnableClick(true, typing("secret", "secret"));
    EXPECT_TRUE(m.AdminEnable);
    EXPECT_TRUE(m.ProtectEnabled);
    EXPECT_TRUE(VerifyPassword(m.Password, "secret"));
    m.Protect[pSerialPort] = true;
    azconfig::TOptions o = m.Apply(input, sounds).Options;
    EXPECT_TRUE(VerifyPassword(o.LOWVALUE, "secret"));
    EXPECT_EQ(o.SERCHECK, 1);

    // Filled with a password, checking the box asks nothing.
    input.Options = o;
    TOptionsModel again;
    again.Fill(input, sounds);
    int shown = 0;
    again.AdminEnableClick(true, typing("x", "x", &shown));
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(again.Password == o.LOWVALUE);

    // Unchecked: the password goes, the flags stay.
    again.AdminEnableClick(false, {});
    EXPECT_FALSE(again.ProtectEnabled);
    o = again.Apply(input, sounds).Options;
    EXPECT_EQ(o.LOWVALUE, "");
    EXPECT_EQ(o.SERCHECK, 1);
}

TEST_F(OptionsModel, PriorityChannelBox) {
    input.Options.PRCHANNAME = "Marine 16";
    TOptionsModel m;
    m.Fill(input, sounds);
    EXPECT_EQ(m.PriorityChanSel, 2);
    m.PriorityChanClick(false);
    EXPECT_EQ(m.Apply(input, sounds).Options.PRCHANNAME, "");
    // Checked again: the current one is gone, so the first channel becomes the priority channel.
    m.PriorityChanClick(true);
    EXPECT_EQ(m.PriorityChanSel, 0);
    m.PriorityChanSelChange(1);
    TOptionsResult r = m.Apply(input, sounds);
    EXPECT_EQ(r.Options.PRCHANNAME, "Ground");
    EXPECT_EQ(r.PriorityChannel, 1);
    // A priority channel name that is not in the list: checked, nothing selected.
    input.Options.PRCHANNAME = "Gone";
    m.Fill(input, sounds);
    EXPECT_TRUE(m.PriorityChan);
    EXPECT_EQ(m.PriorityChanSel, -1);
    EXPECT_EQ(m.Apply(input, sounds).Options.PRCHANNAME, "");
    // No channels at all.
    input.ChannelNames.clear();
    m.Fill(input, sounds);
    m.PriorityChanClick(true);
    EXPECT_EQ(m.PriorityChanSel, -1);
}
