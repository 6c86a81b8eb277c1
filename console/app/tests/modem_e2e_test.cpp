// The simulator first: one of its headers names a function "emit", which Qt defines as a
// keyword macro.
#include "sim/simulator.h"
// Dial-up sites through the window: the modem button pressed on a line of three local modems
// (the simulator's), each calling the DF unit of its site; polling over the modem links; the
// hang-up on release and at close.
#include "azimarkform.h"

#include "platform/programhome.h"
#include "pollcom/modemconnectdialog.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;
using Mode = sim::Modem::Mode;

struct ModemSite {
    int address;
    double lat, lon;
};
const std::vector<ModemSite> kSites = {
    {1, 47.80, -122.30}, {2, 47.45, -121.85}, {3, 47.15, -122.45}};
// The modems' escape guard time here (S12 = 5): the hang-up waits it out for real.
constexpr double kGuardMs = 100;

std::string phone(int n) {
    return "555100" + std::to_string(n);
}

class ConsoleDialUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        home_ = std::make_unique<platform::ScopedProgramHome>(dir_.path());
        sim::Scenario s;
        s.seed = 5;
        sim::TransmitterSpec t;
        t.position = {47.50, -122.30};
        s.transmitters = {t};
        sim::LineSpec line;
        line.name = "modem";
        for (const ModemSite& site : kSites) {
            sim::ModemSpec m;
            m.name = "M" + std::to_string(site.address);
            m.latencyMs = 10;
            m.guardMs = kGuardMs;
            sim::DialSpec d;
            d.number = phone(site.address);
            d.delayMs = 100;
            sim::UnitSpec u;
            u.address = site.address;
            u.position = {site.lat, site.lon};
            u.turnaroundMs = 5;
            u.ascii = false;
            d.units = {u};
            m.numbers = {d};
            line.modems.push_back(m);
        }
        s.lines = {line};
        simulator_ = std::make_unique<sim::Simulator>(s);
        std::string error;
        ASSERT_TRUE(simulator_->start(&error)) << error;
        line_ = simulator_->line("modem");

        std::string text = "[SITES]\r\nNUMSITE=3\r\n";
        for (const ModemSite& site : kSites) {
            const std::string k = std::to_string(site.address);
            text += "NAME" + k + "=Dial" + k + "\r\nLATITUDE" + k + "=" +
                    geo::TLatitude::fromDegrees(site.lat).ToText() + "\r\nLONGITUDE" + k + "=" +
                    geo::TLongitude::fromDegrees(site.lon).ToText() + "\r\nDFADDR" + k + "=0" + k +
                    "\r\nMDMENABLED" + k + "=1\r\nPHONENO" + k + "=" + phone(site.address) + "\r\n";
        }
        text += "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + std::string(DF_DEMO_MAP) + "\r\n";
        text += "[COM]\r\nCOMPORT=0\r\n[OPTIONS]\r\nDFRESPONSETIME=300\r\nPOLLTIME=200\r\n"
                "SOUNDALERT=0\r\n";
        QFile f(dir_.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        f.close();
        qputenv("DFSUITE_PORTS", QByteArray("COM1=") + line_->path().c_str());

        form_ = std::make_unique<azimark::TAzimarkForm>();
        // The dialog shows each status for a moment only; the hang-up waits the modems' guard.
        form_->ModemClock.Pause = [](std::uint32_t) { QThread::msleep(5); };
        form_->HangUpTiming.GuardMs = static_cast<std::uint32_t>(kGuardMs);
        form_->HangUpTiming.MarginMs = 100;
        form_->HangUpTiming.AnswerMs = 500;
        form_->resize(1000, 700);
        form_->show();
        button_ = form_->findChild<QToolButton*>(QStringLiteral("ModemButton"));
        ASSERT_NE(button_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return button_->isVisible(); }, 5000))
            << "the modem button is shown for dial-up sites";
    }
    void TearDown() override {
        form_.reset();
        simulator_.reset();
        home_.reset();
        qunsetenv("DFSUITE_PORTS");
    }

    template <class F> auto WithModem(std::size_t i, F&& f) {
        return line_->locked([&](sim::Line& l) { return f(*l.modems()[i]); });
    }
    Mode ModeOf(std::size_t i) {
        return WithModem(i, [](sim::Modem& m) { return m.mode(); });
    }
    void Power(std::size_t i, bool on) {
        WithModem(i, [on](sim::Modem& m) { return m.powered = on; });
    }
    std::size_t CommandLines(std::size_t i) {
        return WithModem(i, [](sim::Modem& m) { return m.commandLines.size(); });
    }
    // How often the modem saw DTR drop (a pseudo-terminal has no modem lines: the console
    // closing the line is the drop). The modems keep their factory setting: a drop hangs up.
    int DtrDrops(std::size_t i) {
        return WithModem(i, [](sim::Modem& m) { return m.dtrDrops; });
    }
    void Click(const char* button) {
        form_->findChild<QToolButton*>(QString::fromLatin1(button))->click();
    }
    sites::TSite& Site(int i) { return *form_->Sites().Sites()[static_cast<std::size_t>(i)]; }

    // Presses the modem button; `drive` works the modem connection dialog while it is up.
    void Dial(const std::function<void(pollcom::TModemConnectDialog&)>& drive) {
        bool driven = false;
        QTimer::singleShot(0, form_.get(), [&] {
            auto* dialog = form_->findChild<pollcom::TModemConnectDialog*>();
            ASSERT_NE(dialog, nullptr);
            driven = true;
            drive(*dialog);
        });
        button_->click();
        EXPECT_TRUE(driven) << "no modem connection dialog";
    }
    // Calls all three sites; the second one's modem is still off at first, then Retry.
    void ConnectAll() {
        prompts_.expect("Modem Error", pollcom::kModemTestFailedText, platform::Answer::Retry);
        std::vector<std::string> after;
        Dial([&](pollcom::TModemConnectDialog& d) {
            EXPECT_EQ(d.Status->text(), "Turn on Modem 1");
            d.ConnectBtn->click();
            after.push_back(d.Status->text().toStdString());
            Power(1, false); // the operator has not switched it on yet
            d.ConnectBtn->click();
            after.push_back(d.Status->text().toStdString());
            Power(1, true);
            d.ConnectBtn->click();
            after.push_back(d.Status->text().toStdString());
            d.ConnectBtn->click();
            after.push_back(d.Status->text().toStdString());
            EXPECT_EQ(d.ConnectBtn->text(), "OK");
            EXPECT_TRUE(d.CancelBtn->isHidden());
            d.ConnectBtn->click();
        });
        EXPECT_EQ(after, (std::vector<std::string>{"Turn on Modem 2", "Turn on Modem 2",
                                                   "Turn on Modem 3", "All Sites Connected"}));
        EXPECT_TRUE(prompts_.verifyDone());
    }
    bool AllBearingsShown() {
        for (int i = 0; i < 3; ++i)
            if (form_->SitePanelLook(i).Text.find(" S") == std::string::npos)
                return false;
        return true;
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    std::unique_ptr<sim::Simulator> simulator_;
    sim::Line* line_ = nullptr;
    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<azimark::TAzimarkForm> form_;
    QToolButton* button_ = nullptr;
};

// Dialled with one Retry, polled through the modems, No keeps the links, Yes drops them.
TEST_F(ConsoleDialUp, DialPollAndHangUpOnRelease) {
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Site(i).ModemReady());
    ConnectAll();
    EXPECT_TRUE(button_->isChecked());
    EXPECT_EQ(button_->toolTip(), "Disconnect");
    // The dialog is over, but the line stays open with DTR up for the calls.
    EXPECT_EQ(form_->Engine().PollCom.Connected(), 0);
    EXPECT_TRUE(form_->Engine().PollCom.LineHeld());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ModeOf(i), Mode::Online) << i;
        EXPECT_TRUE(Site(static_cast<int>(i)).ModemReady()) << i;
    }

    // Run: the start commands and the polls reach every unit over its modem link, twice
    // (Off between them), and DTR never dropped.
    for (int run = 0; run < 2; ++run) {
        Click("RunBtn");
        EXPECT_FALSE(button_->isEnabled()) << "no dial-up or hang-up while polling";
        ASSERT_TRUE(waitUntil([&] { return AllBearingsShown(); }, 15000)) << run;
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(Site(i).SWVersion().empty())
                << "Check Software answered through modem " << i;
        Click("OffBtn");
        ASSERT_TRUE(button_->isEnabled());
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(DtrDrops(i), 0) << i;
            EXPECT_EQ(ModeOf(i), Mode::Online) << i;
        }
    }

    // Released, No: the button goes down again and the modems hear nothing.
    const std::size_t before = CommandLines(0);
    prompts_.expect(pollcom::kHangUpCaption, pollcom::kHangUpQuestion, platform::Answer::No);
    button_->click();
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_TRUE(button_->isChecked());
    EXPECT_EQ(button_->toolTip(), "Disconnect");
    testsupport::pumpFor(3 * kGuardMs); // an escape would have been answered by now
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ModeOf(i), Mode::Online) << i;
    EXPECT_EQ(CommandLines(0), before);

    // Released, Yes: every modem back in command mode, the links gone.
    prompts_.expect(pollcom::kHangUpCaption, pollcom::kHangUpQuestion, platform::Answer::Yes);
    button_->click();
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_FALSE(button_->isChecked());
    EXPECT_EQ(button_->toolTip(), "Connect");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ModeOf(i), Mode::Command) << i;
        EXPECT_FALSE(WithModem(i, [](sim::Modem& m) { return m.connected(); })) << i;
        EXPECT_FALSE(Site(static_cast<int>(i)).ModemReady()) << i;
    }
    // The line is let go after the hang-up.
    EXPECT_FALSE(form_->Engine().PollCom.LineHeld());
    EXPECT_TRUE(waitUntil([&] { return DtrDrops(0) == 1; }, 2000));
}

// A modem site is polled only while its call is up: before any dial-up, for the sites whose
// call failed, and after the hang-up nothing reaches the modems in command mode, and the
// status bar says the link is not there instead of declaring the sites down.
TEST_F(ConsoleDialUp, ModemSitesArePolledOnlyWhileTheirCallIsUp) {
    auto noLink = [&](int i) {
        EXPECT_EQ(form_->SitePanelLook(i).Text, "No Link") << i;
        EXPECT_FALSE(Site(i).IsDown()) << i;
        EXPECT_EQ(Site(i).MissedPolls(), 0) << i;
    };
    // A few poll cycles: each poll that went out unanswered would wait 300 ms.
    const int pollingMs = 2000;

    Click("RunBtn");
    testsupport::pumpFor(pollingMs);
    EXPECT_EQ(line_->bytesRead(), 0u) << "bytes reached a modem in command mode";
    for (int i = 0; i < 3; ++i) {
        noLink(i);
        EXPECT_EQ(ModeOf(static_cast<std::size_t>(i)), Mode::Command);
    }
    Click("OffBtn");

    // Only the first call connects: the second modem is off, and so the third.
    prompts_.expect("Modem Error", pollcom::kModemTestFailedText, platform::Answer::Cancel);
    prompts_.expect("Modem Error", pollcom::kModemTestFailedText, platform::Answer::Cancel);
    Dial([&](pollcom::TModemConnectDialog& d) {
        d.ConnectBtn->click();
        Power(1, false);
        d.ConnectBtn->click();
        d.ConnectBtn->click();
        EXPECT_EQ(d.Status->text(), pollcom::kNotAllConnectedStatus);
        d.ConnectBtn->click();
    });
    EXPECT_TRUE(prompts_.verifyDone());
    Click("RunBtn");
    ASSERT_TRUE(waitUntil(
        [&] { return form_->SitePanelLook(0).Text.find(" S") != std::string::npos; }, 15000));
    testsupport::pumpFor(pollingMs);
    noLink(1);
    noLink(2);
    Click("OffBtn");

    prompts_.expect(pollcom::kHangUpCaption, pollcom::kHangUpQuestion, platform::Answer::Yes);
    button_->click();
    EXPECT_TRUE(prompts_.verifyDone());
    const std::uint64_t afterHangUp = line_->bytesRead();
    Click("RunBtn");
    testsupport::pumpFor(pollingMs);
    EXPECT_EQ(line_->bytesRead(), afterHangUp) << "bytes reached a modem after the hang-up";
    for (int i = 0; i < 3; ++i)
        noLink(i);
}

// Closing the console while the links are up hangs the modems up.
TEST_F(ConsoleDialUp, CloseHangsUp) {
    ConnectAll();
    ASSERT_TRUE(button_->isChecked());
    form_->close();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ModeOf(i), Mode::Command) << i;
    EXPECT_EQ(form_->Engine().PollCom.Connected(), 0);
}

// The far ends dropped the calls before the hang-up: no modem confirms the escape, and the
// console says so instead of reporting the links hung up.
TEST_F(ConsoleDialUp, HangUpThatIsNotConfirmedIsReported) {
    ConnectAll();
    line_->locked([](sim::Line& l) {
        for (std::size_t i = 0; i < l.modems().size(); ++i)
            l.dropCarrier(i);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return ModeOf(2) == Mode::Command; }, 2000));
    prompts_.expect(pollcom::kHangUpCaption, pollcom::kHangUpQuestion, platform::Answer::Yes);
    prompts_.expect(pollcom::kHangUpCaption,
                    pollcom::HangUpFailureText(pollcom::HangUpResult::NoEscape),
                    platform::Answer::Ok);
    button_->click();
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_FALSE(button_->isChecked());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Site(i).ModemReady()) << i;
}

// The port cannot be opened for dialling: no dialog, and the button does not claim links.
TEST_F(ConsoleDialUp, PortThatCannotOpenLeavesTheButtonUp) {
    form_->Engine().PollCom.Port = "/dev/does-not-exist";
    prompts_.expect("Modem Error", testsupport::TextMatch::contains("could not be opened"),
                    platform::Answer::Ok);
    button_->click();
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_FALSE(button_->isChecked());
    EXPECT_EQ(button_->toolTip(), "Connect");
    EXPECT_EQ(form_->findChild<pollcom::TModemConnectDialog*>(), nullptr);
}

} // namespace
