// Dial-up of modem sites against the simulator's modems: sites called one after another with
// Retry and Cancel, a connection at another speed that runs into the 90 s dial time-out (on a
// clock that jumps, not on the wall clock), and the hang-up that really takes the modems back
// to command mode.
#include "pollcom/modconnect.h"

#include "platform/tickcount.h"
#include "qtwait.h"
#include "scriptedresponder.h"
#include "sim/simulator.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

using pollcom::TModemConnect;
using pollcom::TPollCom;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;
using Mode = sim::Modem::Mode;

struct Site : pollcom::TModemSite {
    Site(std::string n, std::string p) : name(std::move(n)), phone(std::move(p)) {}
    const std::string& Name() const override { return name; }
    const std::string& TelephoneNumber() const override { return phone; }
    void SetModemReady(bool r) override { ready = r; }
    std::string name, phone;
    bool ready = false;
};

// Local modems on one line, each calling its own site (one call per modem).
sim::Scenario ModemLine(const std::vector<std::pair<sim::DialSpec::Outcome, int>>& calls) {
    sim::Scenario s;
    sim::LineSpec line;
    line.name = "modem";
    int n = 0;
    for (const auto& [outcome, speed] : calls) {
        ++n;
        sim::ModemSpec m;
        m.name = "M" + std::to_string(n);
        m.latencyMs = 10;
        sim::DialSpec d;
        d.number = "555100" + std::to_string(n);
        d.outcome = outcome;
        d.speed = speed;
        d.delayMs = 100;
        sim::UnitSpec u;
        u.address = n;
        d.units = {u};
        m.numbers = {d};
        line.modems.push_back(m);
    }
    s.lines = {line};
    return s;
}

class DialUp : public ::testing::Test {
protected:
    void Start(const sim::Scenario& s) {
        simulator = std::make_unique<sim::Simulator>(s);
        std::string error;
        ASSERT_TRUE(simulator->start(&error)) << error;
        line = simulator->line("modem");
        com.Port = line->path();
        com.BaudRate = 2400;
        for (int i = 1; i <= 3; ++i)
            sites.push_back(
                std::make_unique<Site>("Site " + std::to_string(i), "555100" + std::to_string(i)));
        for (auto& site : sites)
            sitePointers.push_back(site.get());
    }
    template <class F> auto Modem(std::size_t i, F&& f) {
        return line->locked([&](sim::Line& l) { return f(*l.modems()[i]); });
    }
    Mode ModeOf(std::size_t i) {
        return Modem(i, [](sim::Modem& m) { return m.mode(); });
    }
    void Power(std::size_t i, bool on) {
        Modem(i, [on](sim::Modem& m) { return m.powered = on; });
    }
    // The dialog's pauses (a status shown for a second) are short here; replies are real.
    pollcom::TDialClock clock{nullptr, [](std::uint32_t) { QThread::msleep(5); }};

    std::unique_ptr<sim::Simulator> simulator;
    sim::Line* line = nullptr;
    TPollCom com;
    std::vector<std::unique_ptr<Site>> sites;
    std::vector<pollcom::TModemSite*> sitePointers;
};

// The second site's modem is not switched on: its test fails, Retry calls it again once it
// is on, and all three end connected. Then the hang-up takes every modem back to command mode.
TEST_F(DialUp, SecondSiteFailsThenRetryConnectsAllAndHangUpDropsThem) {
    using O = sim::DialSpec::Outcome;
    Start(ModemLine({{O::Connect, 2400}, {O::Connect, 2400}, {O::Connect, 2400}}));
    ScriptedResponder prompts;
    prompts.expect("Modem Error", pollcom::kModemTestFailedText, platform::Answer::Retry);

    std::vector<std::string> shown;
    bool closedOk = false;
    bool shownDialog = false;
    pollcom::ConnectModems(
        com, sitePointers,
        [&](TModemConnect& d) {
            shownDialog = true;
            EXPECT_EQ(d.Caption, "Modem Connections");
            EXPECT_EQ(d.Status, "Turn on Modem 1");
            d.OnRepaint = [&] { shown.push_back(d.Status); };
            d.OnClose = [&](bool ok) { closedOk = ok; };

            d.ConnectBtnClick();
            EXPECT_EQ(d.Caption, "Site 1");
            EXPECT_EQ(shown, (std::vector<std::string>{"Testing Modem", "Modem OK", "Dialing",
                                                       "Connected", "Turn on Modem 2"}));
            EXPECT_TRUE(d.ConnectEnabled && d.CancelEnabled);

            Power(1, false); // the operator has not switched it on yet
            d.ConnectBtnClick();
            EXPECT_EQ(d.Status, "Turn on Modem 2");
            EXPECT_EQ(d.NextIndex(), 1);
            EXPECT_EQ(d.SitesConnected(), 1);
            EXPECT_TRUE(Modem(1, [](sim::Modem& m) { return m.lastDialled(); }).empty())
                << "no dial after a failed test";
            EXPECT_FALSE(sites[1]->ready);

            Power(1, true);
            d.ConnectBtnClick();
            EXPECT_EQ(d.Status, "Turn on Modem 3");
            d.ConnectBtnClick();
            EXPECT_EQ(d.Status, pollcom::kAllConnectedStatus);
            EXPECT_TRUE(d.ConnectIsOk && d.ConnectEnabled);
            EXPECT_FALSE(d.CancelVisible || d.CancelEnabled);
            d.ConnectBtnClick(); // the final OK
        },
        clock);
    ASSERT_TRUE(shownDialog);
    EXPECT_TRUE(closedOk);
    EXPECT_EQ(com.Connected(), 0) << "the dialog's synchronous mode ends with it";
    EXPECT_TRUE(com.LineHeld()) << "the line stays open for the calls";
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ModeOf(i), Mode::Online) << i;
        EXPECT_TRUE(sites[i]->ready) << i;
    }

    EXPECT_EQ(pollcom::HangUpModems(com), pollcom::HangUpResult::HungUp);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ModeOf(i), Mode::Command) << i;
        EXPECT_FALSE(Modem(i, [](sim::Modem& m) { return m.connected(); })) << i;
    }
    EXPECT_EQ(com.Connected(), 0) << "a closed port is closed again";
    EXPECT_FALSE(com.LineHeld()) << "the line is let go";
    EXPECT_TRUE(prompts.verifyDone());
}

// BUSY at the second site, cancelled: the third is called next (still asking for modem 2, as
// only one site is connected). The third answers at 9600, which is not taken: the dial waits
// out its 90 s, on a clock that jumps once that modem is on line. No to the hang-up sends
// nothing.
TEST_F(DialUp, BusyCancelledAndOtherSpeedTimesOut) {
    using O = sim::DialSpec::Outcome;
    Start(ModemLine({{O::Connect, 2400}, {O::Busy, 2400}, {O::Connect, 9600}}));
    // The clock jumps by the dial time-out once the other speed's connect line has come in.
    TModemConnect* dialog = nullptr;
    clock.Ticks = [&dialog] {
        const bool late = dialog && dialog->LastLine() == "CONNECT 9600";
        return platform::tickCount() + (late ? pollcom::kModemDialTimeOutMs : 0);
    };
    ScriptedResponder prompts;
    prompts.expect("Modem Error", "BUSY", platform::Answer::Cancel);
    prompts.expect("Modem Error", pollcom::kModemDialTimeOutText, platform::Answer::Cancel);

    QElapsedTimer wall;
    wall.start();
    pollcom::ConnectModems(
        com, sitePointers,
        [&](TModemConnect& d) {
            dialog = &d;
            d.ConnectBtnClick();
            d.ConnectBtnClick(); // BUSY, Cancel
            EXPECT_EQ(d.Status, "Turn on Modem 2");
            EXPECT_EQ(d.NextIndex(), 2);
            EXPECT_FALSE(sites[1]->ready) << "its local modem passed the test, but no call";
            Power(1, false); // the operator switches the next modem on in its place
            Power(2, true);
            d.ConnectBtnClick(); // CONNECT 9600, then the time-out
            EXPECT_EQ(d.LastLine(), "CONNECT 9600");
            EXPECT_EQ(d.SitesConnected(), 1);
            EXPECT_EQ(d.Status, pollcom::kNotAllConnectedStatus);
            EXPECT_FALSE(d.CancelVisible);
        },
        clock);
    EXPECT_LT(wall.elapsed(), 15000) << "the 90 s were waited on the wall clock";
    EXPECT_TRUE(prompts.verifyDone());
    EXPECT_EQ(com.SyncTicks, nullptr) << "the dialog's clock goes with it";

    const auto linesBefore = Modem(0, [](sim::Modem& m) { return m.commandLines.size(); });
    prompts.expect(pollcom::kHangUpCaption, pollcom::kHangUpQuestion, platform::Answer::No);
    EXPECT_EQ(pollcom::ModemButtonReleased(com), std::nullopt);
    EXPECT_EQ(ModeOf(0), Mode::Online);
    EXPECT_EQ(Modem(0, [](sim::Modem& m) { return m.commandLines.size(); }), linesBefore);
    EXPECT_EQ(com.Connected(), 0);
}

// The port vanishes while the modem dials: the call ends at once with a message, not after
// the 90 s reply wait.
TEST_F(DialUp, VanishedPortEndsTheCallAtOnce) {
    using O = sim::DialSpec::Outcome;
    Start(ModemLine({{O::Silent, 2400}}));
    sitePointers.resize(1);
    ScriptedResponder prompts;
    prompts.expect("Modem Error", pollcom::kModemPortLostText, platform::Answer::Ok);
    std::thread unplug([this] {
        // This thread has no event loop: a plain deadline.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ModeOf(0) != Mode::Dialing && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        line->vanish(300);
    });
    QElapsedTimer wall;
    pollcom::ConnectModems(
        com, sitePointers,
        [&](TModemConnect& d) {
            wall.start();
            d.ConnectBtnClick();
            EXPECT_EQ(d.Status, pollcom::kNotAllConnectedStatus);
        },
        clock);
    unplug.join();
    EXPECT_LT(wall.elapsed(), 5000);
    EXPECT_TRUE(prompts.verifyDone());
}

// A modem that does not answer at all (no modem on the line): the hang-up says so instead of
// reporting success.
TEST(DialUpHangUp, NoModemAnswersIsReported) {
    sim::Scenario s;
    sim::LineSpec l;
    l.name = "modem";
    s.lines = {l};
    sim::Simulator simulator(s);
    ASSERT_TRUE(simulator.start());
    TPollCom com;
    com.Port = simulator.line("modem")->path();
    com.BaudRate = 2400;
    pollcom::THangUpTiming quick;
    quick.GuardMs = 50;
    quick.AnswerMs = 200;
    EXPECT_EQ(pollcom::HangUpModems(com, quick), pollcom::HangUpResult::NoEscape);
    EXPECT_NE(pollcom::HangUpFailureText(pollcom::HangUpResult::NoEscape), nullptr);
    com.Port = "/dev/does-not-exist";
    EXPECT_EQ(pollcom::HangUpModems(com, quick), pollcom::HangUpResult::PortFailed);
}

TEST(DialUpCommands, DialTextAndFailureLines) {
    EXPECT_EQ(pollcom::DialCommandText("5551234"), "AT D5551234\r\n");
    EXPECT_EQ(pollcom::DialCommandText(std::string(100, '9')).size(), 79u);
    EXPECT_EQ(std::string(pollcom::DialFailureText("ERROR\r\n")), "MODEM ERROR");
    EXPECT_EQ(std::string(pollcom::DialFailureText("NO DIALTONE\r\n")), "NO DIALTONE");
    EXPECT_EQ(pollcom::DialFailureText("CONNECT 9600\r\n"), nullptr);
    EXPECT_EQ(pollcom::DialFailureText("BUSY"), nullptr) << "only whole result lines";
}

} // namespace

#include "pollcom/modemconnectdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// The dialog on screen, as the operator sees it: one site called, the final OK alone.
TEST_F(DialUp, DialogShowsTheCallAndEndsWithOk) {
    using O = sim::DialSpec::Outcome;
    Start(ModemLine({{O::Connect, 2400}}));
    sitePointers.resize(1);
    ScriptedResponder prompts;
    int result = -1;
    std::vector<std::pair<std::string, bool>> seen; // status, Connect enabled
    pollcom::ConnectModems(
        com, sitePointers,
        [&](TModemConnect& core) {
            pollcom::TModemConnectDialog dialog(core);
            EXPECT_EQ(dialog.windowTitle(), "Modem Connections");
            EXPECT_EQ(dialog.Status->text(), "Turn on Modem 1");
            auto previous = core.OnRepaint;
            core.OnRepaint = [&] {
                previous();
                seen.emplace_back(dialog.Status->text().toStdString(),
                                  dialog.ConnectBtn->isEnabled() || dialog.CancelBtn->isEnabled());
            };
            QTimer::singleShot(0, &dialog, [&] {
                dialog.ConnectBtn->click();
                EXPECT_EQ(dialog.windowTitle(), "Site 1");
                EXPECT_EQ(dialog.ConnectBtn->text(), "OK");
                EXPECT_TRUE(dialog.ConnectBtn->isEnabled());
                EXPECT_TRUE(dialog.CancelBtn->isHidden());
                dialog.ConnectBtn->click();
            });
            result = dialog.exec();
        },
        clock);
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, pollcom::kAllConnectedStatus);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_FALSE(seen[i].second) << "a button was usable while calling: " << seen[i].first;
}

} // namespace
