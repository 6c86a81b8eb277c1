// The DF settings and calibration dialogs against simulated DF units on a serial line: the
// panel and parameter replies shown without sending, the changes reaching the unit, answers
// of another site ignored, the no-response prompt, and calibrations moving the bearings the
// unit reports.
#include "lines.h" // first: the simulator's headers before Qt's keywords

#include "dfdialog.h"

#include "dfproto/commands.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

using dialogs::TCalibrateDlg;
using dialogs::TDFDialog;
using testsupport::TextMatch;
using testsupport::waitUntil;
using Answer = platform::Answer;

struct Sent : pollcom::TCommViewSink {
    void LogSent(std::span<const std::uint8_t> f) override {
        if (f.size() >= 6) {
            const auto code = dfproto::DecodeCommandCode({f.data() + 4, f.size() - 5});
            names.push_back(std::to_string(code.value_or(-1)) + "@" + std::to_string(f[2]));
        }
    }
    void LogReceived(std::span<const std::uint8_t>) override {}
    int count(const std::string& what) const {
        return static_cast<int>(std::count(names.begin(), names.end(), what));
    }
    std::vector<std::string> names;
};

class DFDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        line_ = std::make_unique<polltest::SimLine>(
            std::vector<polltest::UnitOnLine>{{1, "4.23"}, {2, "4.23"}});
        ASSERT_TRUE(line_->ok());
        engine_.PollCom.Port = line_->path();
        engine_.PollCom.CommView = &sent_;
        engine_.DFRESPONSETIME = 300;
        engine_.POLLTIME = 0;
        sites_.Engine = &engine_;
        for (int a : {1, 2, 3}) {
            auto s = std::make_unique<sites::TSite>(
                geo::TLocation::fromDegrees(47.80 - 0.01 * a, -122.30 + 0.01 * a));
            s->SetName("Unit" + std::to_string(a));
            s->SetDFAddress(static_cast<std::uint8_t>(a));
            s->SetSWVersion("4.23");
            site_[a] = &sites_.AddSite(std::move(s));
        }
        ASSERT_TRUE(engine_.EnsurePortOpen());
    }
    void TearDown() override { engine_.ClosePort(); }
    bool drained(int ms = 5000) {
        return waitUntil([&] { return engine_.PollCom.Queue.Idle(); }, ms);
    }
    // A bearing polled from the unit at `address`.
    int poll(int address) {
        sites::TSite& s = *site_[address];
        s.ClearBearing();
        engine_.RunButtonDown = true;
        engine_.SendToSite(engine_.PollCmd, s);
        EXPECT_TRUE(drained());
        engine_.RunButtonDown = false;
        return s.Bearing();
    }
    static bool near(int a, int b, int tolerance) {
        const int d = std::abs(a - b) % 360;
        return std::min(d, 360 - d) <= tolerance;
    }

    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<polltest::SimLine> line_;
    Sent sent_;
    sites::TSites sites_;
    pollcom::TAzimarkEngine engine_{sites_};
    sites::TSite* site_[4] = {};
};

TEST_F(DFDialogs, ShowsTheUnitChangesItAndIgnoresOtherSites) {
    site_[3]->SetEnabled(false); // not on the line, and no tab
    TDFDialog dlg(sites_, engine_);
    dlg.LoadSites();
    ASSERT_EQ(dlg.DFTabCtrl->count(), 2);
    EXPECT_EQ(dlg.DFAddr->text(), "DF Address 01");
    EXPECT_TRUE(dlg.Quiet());
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
    // Showing the unit's state sent no setting.
    EXPECT_EQ(sent_.count("997@1"), 1);
    EXPECT_EQ(sent_.count("943@1"), 1);
    const std::string calOn = std::to_string(dfproto::code::kCalOn) + "@1";
    for (const auto& n : sent_.names)
        EXPECT_TRUE(n == "997@1" || n == "943@1" || n == calOn) << n;
    const int before = static_cast<int>(sent_.names.size());

    // "2" averages (position 3): code 2 goes out, and the refresh shows it back.
    dlg.AveragesGroup->button(3)->click();
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
    EXPECT_EQ(sent_.count("2@1"), 1);
    EXPECT_TRUE(dlg.AveragesGroup->button(3)->isChecked());
    dlg.Attenuator->click();
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
    EXPECT_EQ(sent_.count("11@1"), 1);
    EXPECT_TRUE(dlg.Attenuator->isChecked());
    EXPECT_GT(static_cast<int>(sent_.names.size()), before);

    // The second tab refreshes the second unit; the first one's answers no longer count.
    dlg.DFTabCtrl->setCurrentIndex(1);
    EXPECT_EQ(dlg.DFAddr->text(), "DF Address 02");
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
    EXPECT_FALSE(dlg.Attenuator->isChecked()); // unit 2 still has its attenuator off
    dlg.PanelMessage(*site_[1], dfproto::Bytes{1, 'P', '0', '0', '2'});
    EXPECT_FALSE(dlg.Attenuator->isChecked());
    dlg.PanelMessage(*site_[2], dfproto::Bytes{2, 'P', '0', '0', '4'});
    EXPECT_TRUE(dlg.Dim->isChecked());
    EXPECT_TRUE(dlg.PulseGroup->button(1)->isChecked());
    EXPECT_TRUE(dlg.AveragesGroup->button(4)->isChecked()); // '0': one average
}

TEST_F(DFDialogs, CalibrationMovesTheReportedBearings) {
    const int before = poll(1);
    ASSERT_GE(before, 0);
    const int target = (before + 40) % 360;
    TDFDialog dlg(sites_, engine_);
    dlg.LoadSites();
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));

    // Outside 0..359 is refused before anything is sent.
    prompts_.expect("Illegal Bearing Entry",
                    "Bearing must be greater than or equal to zero and less than 360 degrees.",
                    Answer::Ok);
    dlg.CalBearingEdit->setText("360");
    dlg.CalBearing->click();
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_EQ(prompts_.seen().back().owner, &dlg); // the box opens over the dialog
    EXPECT_FALSE(dlg.Quiet());

    dlg.CalBearingEdit->setText(QString::number(target));
    dlg.CalBearing->click();
    EXPECT_EQ(site_[1]->Calibration(), target);
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000)); // the acknowledgement
    EXPECT_EQ(sent_.count(std::to_string(*dfproto::CalibrateBearingCode(target)) + "@1"), 1);
    dlg.accept();
    EXPECT_TRUE(near(poll(1), target, 4)) << "before " << before << " target " << target;

    // The calibration dialog, while the console polls: above 206 the code has two bytes.
    TCalibrateDlg cal(*site_[1], engine_);
    EXPECT_EQ(cal.SiteLabel->text(), "Calibrate the beaaring at Unit1 to");
    EXPECT_EQ(cal.CalValue->GetValue(), target);
    cal.CalValue->SetValue(300);
    cal.CalBtn->click();
    EXPECT_FALSE(cal.CalBtn->isEnabled());
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return cal.CalBtn->isEnabled(); }, 3000));
    EXPECT_EQ(site_[1]->Calibration(), 300);
    EXPECT_EQ(sent_.count("349@1"), 1);
    EXPECT_TRUE(near(poll(1), 300, 4));
}

TEST_F(DFDialogs, NoResponsePromptDeclinedLeavesTheDialogUsable) {
    site_[1]->SetEnabled(false);
    site_[2]->SetEnabled(false);
    engine_.DFRESPONSETIME = 100;
    TDFDialog dlg(sites_, engine_); // only unit 3, which is not on the line
    // Cal On goes first and is lost; declined, the rest of the sequence goes on unanswered.
    prompts_.allow(
        "DF Response Error",
        TextMatch::regex("^The direction finder at Unit3 did not respond to the last "
                         "(Cal On|Panel Settings|Parameter Settings|Set Averages) command\\.\r\n"
                         "Would you like to try again$"),
        Answer::No);
    dlg.LoadSites();
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
    EXPECT_FALSE(prompts_.seen().empty());
    // Usable: a change still goes out (and is lost again).
    const auto prompted = prompts_.seen().size();
    dlg.AveragesGroup->button(0)->click();
    ASSERT_TRUE(drained());
    EXPECT_GT(prompts_.seen().size(), prompted);
    EXPECT_FALSE(dlg.Quiet());
}

} // namespace
