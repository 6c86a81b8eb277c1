// The unit console's window against the simulated DF unit and ICOM receiver, over a serial
// line (pseudo-terminal) and through the site server on loopback, in both protocols.
#include "quorinfixture.h"

#include "controls/floatintedit.h"
#include "platform/guide.h"
#include "transport/zcomm.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace quorintest {
namespace {

class QuorinTest : public QuorinFixture {};

struct LinkCase {
    const char* what;
    Link link;
    bool viaServer;
};

const LinkCase kLinks[] = {
    {"serial, binary", {Protocol::CIV, false, 0}, false},
    {"serial, ASCII", {Protocol::ASCII, false, 0}, false},
    {"site server, binary", {Protocol::CIV, true, 0}, true},
    {"site server, ASCII", {Protocol::ASCII, true, 0}, true},
};

TEST_F(QuorinTest, StartUpFillsThePageAndShowingItSendsNothing) {
    for (const auto& c : kLinks) {
        SCOPED_TRACE(c.what);
        startLine(unit("4.23"));
        // A state unlike the page's first one, so that every shown value moves a control.
        withUnit([](sim::DfUnit& u) {
            u.state().panel.averagesIndex = 4;
            u.state().panel.attenuator = true;
            u.state().panel.bright = false;
            u.state().params.antenna = 3;
            u.state().params.pulseMode = 1;
            u.state().params.selfTest = true;
            u.state().params.frontPanelEnabled = false;
            u.state().params.thresholdIndex = 9;
            u.state().params.port2Bits = 1;
            u.state().params.updateRateCode = 10;
        });
        if (c.viaServer)
            startServer();
        line_->clearHeard();
        openForm(c.link);
        ASSERT_TRUE(populated());
        EXPECT_EQ(form_->DFModelName->text(), "H4700B");
        EXPECT_EQ(form_->SWVersionName->text(), "S4.23");
        EXPECT_EQ(form_->FirmwareVersion(), 423);
        EXPECT_EQ(form_->Disp4790->title(), "PORT 2");
        // The site server puts port 2 back to the ICOM receiver when it starts.
        EXPECT_EQ(form_->Disp4790->ItemIndex(), c.viaServer ? 0 : 1);
        EXPECT_EQ(form_->Averages->ItemIndex(), 0); // "20"
        EXPECT_TRUE(form_->Attenuator->isChecked());
        EXPECT_TRUE(form_->Dim->isChecked());
        EXPECT_EQ(form_->Antenna->ItemIndex(), 2); // "VHF"
        EXPECT_EQ(form_->Sync->ItemIndex(), 1);    // "Pulse"
        EXPECT_EQ(form_->SelfTest->ItemIndex(), 1);
        EXPECT_EQ(form_->FrontPanel->ItemIndex(), 1);
        EXPECT_EQ(form_->SNRatio->currentText(), "0.45");
        EXPECT_TRUE(form_->AvgThresholdLabel->isVisibleTo(form_.get()));
        EXPECT_EQ(form_->Update1->ItemIndex(), 2); // "1.00"
        EXPECT_TRUE(form_->Baud[0]->isChecked());  // the unit's port 2 at 1200
        EXPECT_EQ(form_->Pages->isTabVisible(1), c.link.protocol == Protocol::CIV);
        // Four queries, each Cal On and its code; showing the answers sent nothing more.
        testsupport::pumpFor(300);
        EXPECT_EQ(commandsHeard(), 8u);
        EXPECT_EQ(form_->Path()->CommandsWritten(), 8u);
        form_.reset();
        core_.reset();
        line_.reset();
        prompts_.verifyDone();
    }
}

TEST_F(QuorinTest, ControlsSendTheirCodes) {
    struct Case {
        const char* what;
        std::function<void(QuorinForm&)> act;
        int code;
        std::function<bool(sim::DfUnit&)> took; // the unit's state afterwards, or null
    } cases[] = {
        {"Averages 20", [](QuorinForm& f) { f.Averages->Button(0)->click(); }, 5,
         [](sim::DfUnit& u) { return u.state().panel.averagesIndex == 4; }},
        {"Attenuator", [](QuorinForm& f) { f.Attenuator->click(); }, 11,
         [](sim::DfUnit& u) { return u.state().panel.attenuator; }},
        {"Antenna VHF", [](QuorinForm& f) { f.Antenna->Button(2)->click(); }, 988,
         [](sim::DfUnit& u) { return u.state().params.antenna == 3; }},
        {"Update rate 1.20", [](QuorinForm& f) { f.Update1->Button(3)->click(); }, 992, nullptr},
        {"threshold 0.45", [](QuorinForm& f) { f.SNRatio->setCurrentIndex(9); }, 899,
         [](sim::DfUnit& u) { return u.state().params.thresholdIndex == 9; }},
        {"port 2 AOR", [](QuorinForm& f) { f.Disp4790->Button(2)->click(); }, 673, nullptr},
        {"menu parity even", [](QuorinForm& f) { f.ParityItem[1]->trigger(); }, 31, nullptr},
        {"Test LEDs", [](QuorinForm& f) { f.TestLED->click(); }, 996,
         [](sim::DfUnit& u) { return u.state().ledTestRun; }},
        {"Cal BRG to 206",
         [](QuorinForm& f) {
             f.CalBearingEdit->setText("206");
             f.CalBearing->click();
         },
         239, nullptr},
        {"Cal BRG to 207",
         [](QuorinForm& f) {
             f.CalBearingEdit->setText("207");
             f.CalBearing->click();
         },
         256, nullptr},
    };
    startLine(unit("4.23"));
    openForm({});
    ASSERT_TRUE(populated());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        line_->clearHeard();
        c.act(*form_);
        ASSERT_TRUE(waitUntil([&] { return heardCode(c.code); }, 3000));
        ASSERT_TRUE(waitUntil([&] { return form_->Path()->LastCommand()->Answered; }, 3000));
        if (c.took) {
            bool took = false;
            withUnit([&](sim::DfUnit& u) { took = c.took(u); });
            EXPECT_TRUE(took);
        }
        EXPECT_EQ(commandsHeard(), 2u); // Cal On and the code, nothing else
    }
    // The port-2 choice shows the unit's new state elsewhere without sending.
    EXPECT_EQ(form_->AutoOut->ItemIndex(), 0);
    EXPECT_TRUE(form_->Baud[2]->isChecked());
}

// The port-2 group follows the firmware version the unit reported last, whether the operator
// asked for it ("SW Version") or a New Connection found another unit: its labels and the codes
// they send change together, both ways.
TEST_F(QuorinTest, Port2GroupFollowsTheVersionLastReported) {
    struct Case {
        const char* firmware;
        bool newConnection; // else "SW Version"
        QString title;
        QStringList items;
        std::vector<int> codes; // sent by each item in turn
    } cases[] = {
        {"4.22", false, "4790 Display", {"Enable", "Disable"}, {671, 672}},
        {"4.23", true, "PORT 2", {"ICOM RX", "4790 Display", "AOR RX"}, {672, 671, 673}},
        {"4.22", true, "4790 Display", {"Enable", "Disable"}, {671, 672}},
        {"4.23", false, "PORT 2", {"ICOM RX", "4790 Display", "AOR RX"}, {672, 671, 673}},
    };
    startLine(unit("4.23"));
    openForm({});
    ASSERT_TRUE(populated());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) +
                     (c.newConnection ? " New Connection" : " SW Version"));
        withUnit([&](sim::DfUnit& u) { u.setFirmware(c.firmware); });
        const QString shown = QStringLiteral("S") + c.firmware;
        if (c.newConnection) {
            prompts_.expect("Ready", TextMatch::contains("Connection is made"),
                            platform::Answer::Ok);
            form_->NewConnection->trigger();
        } else {
            form_->SWVersion->click();
        }
        ASSERT_TRUE(waitUntil([&] { return form_->SWVersionName->text() == shown; }, 4000));
        ASSERT_TRUE(populated());
        EXPECT_EQ(form_->Disp4790->title(), c.title);
        ASSERT_EQ(form_->Disp4790->Items(), c.items);
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            SCOPED_TRACE(c.items[static_cast<int>(i)].toStdString());
            line_->clearHeard();
            {
                // Whatever the unit's parameters showed, this choice is a change.
                const QSignalBlocker quiet(form_->Disp4790);
                form_->Disp4790->SetItemIndex(-1);
            }
            form_->Disp4790->Button(static_cast<int>(i))->click();
            ASSERT_TRUE(waitUntil([&] { return heardCode(c.codes[i]); }, 3000));
            ASSERT_TRUE(waitUntil([&] { return form_->Path()->LastCommand()->Answered; }, 3000));
            EXPECT_EQ(commandsHeard(), 2u); // Cal On and the code
        }
    }
    prompts_.verifyDone();
}

TEST_F(QuorinTest, BearingEntryOutsideTheCircleSendsNothing) {
    startLine(unit());
    openForm({});
    ASSERT_TRUE(populated());
    line_->clearHeard();
    prompts_.expect("Illegal Bearing Entry",
                    "Bearing must be greater than or equal to zero and less than 360 degrees.",
                    platform::Answer::Ok);
    form_->CalBearingEdit->setText("360");
    form_->CalBearing->click();
    testsupport::pumpFor(200);
    EXPECT_EQ(commandsHeard(), 0u);
    EXPECT_TRUE(prompts_.verifyDone());
}

TEST_F(QuorinTest, BearingAndMaintenanceCommandInBothProtocols) {
    for (Protocol p : {Protocol::CIV, Protocol::ASCII}) {
        SCOPED_TRACE(p == Protocol::CIV ? "binary" : "ASCII");
        startLine(unit());
        openForm({p, false, 0});
        ASSERT_TRUE(populated());
        form_->Bearing->click();
        ASSERT_TRUE(waitUntil([&] { return form_->BearingReading->text() != "NV"; }, 3000));
        EXPECT_NE(form_->SMeter->text(), "NV");
        // Ctrl+Shift+D, 996 and "Send" does what "Test LEDs" does.
        onOtherDialog = [](QDialog& d) { d.findChild<controls::TIntEdit*>("Cmd")->setText("996"); };
        QTest::keyClick(form_->Sent, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([&] { return heardCode(996); }, 3000));
        ASSERT_TRUE(waitUntil(
            [&] {
                bool run = false;
                withUnit([&](sim::DfUnit& u) { run = u.state().ledTestRun; });
                return run;
            },
            3000));
        onOtherDialog = nullptr;
        form_.reset();
        line_.reset();
        prompts_.verifyDone();
    }
}

TEST_F(QuorinTest, FactoryDefaultsShowTheFactoryState) {
    startLine(unit("4.23"));
    withUnit([](sim::DfUnit& u) { u.state().params.antenna = 3; });
    openForm({});
    ASSERT_TRUE(populated());
    ASSERT_EQ(form_->Antenna->ItemIndex(), 2);
    line_->clearHeard();
    form_->FactDef->click();
    ASSERT_TRUE(waitUntil([&] { return form_->Antenna->ItemIndex() == 0; }, 3000));
    EXPECT_EQ(form_->Averages->ItemIndex(), 3);
    EXPECT_EQ(form_->SNRatio->currentIndex(), 6);
    EXPECT_EQ(form_->Disp4790->ItemIndex(), 0);
    testsupport::pumpFor(200);
    EXPECT_EQ(commandsHeard(), 2u);
    EXPECT_EQ(form_->ComParm()->BaudRate->currentIndex(), 0); // the unit's port went to 1200
}

TEST_F(QuorinTest, NewAddressIsUsedOnceTheUnitTookIt) {
    startLine(unit());
    openForm({});
    ASSERT_TRUE(populated());
    form_->DFAddr->setCurrentIndex(4); // address 5: code 516
    ASSERT_TRUE(waitUntil([&] { return form_->Path()->DFAddress() == 5; }, 3000));
    EXPECT_EQ(form_->ComParm()->DFAddressValue(), 5);
    EXPECT_EQ(form_->Path()->GetBearing->Command(), "FEFE05E000FD");
}

TEST_F(QuorinTest, J2ParityChangeReopensThePort) {
    sim::UnitSpec u = unit();
    u.connector = "J2";
    startLine(u);
    // J2 runs at the unit's own settings: 1200 baud as it left the factory.
    onDialog = [](TComParm& d) { d.BaudRate->setCurrentIndex(0); };
    openForm({Protocol::ASCII, false, 1});
    ASSERT_TRUE(populated());
    EXPECT_EQ(dialogs_, 1);
    prompts_.expect("Ready", TextMatch::contains("Connection is made"), platform::Answer::Ok);
    bool sawEven = false;
    onDialog = [&](TComParm& d) { sawEven = d.Parity->currentText() == "Even"; };
    form_->ParityItem[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return dialogs_ == 2; }, 4000));
    EXPECT_TRUE(heardCode(31));
    EXPECT_TRUE(sawEven);
    EXPECT_EQ(form_->ZComm1->Parity, transport::even_parity);
    EXPECT_TRUE(form_->ZComm1->Connected());
}

TEST_F(QuorinTest, ReceiverPageCommandsTheReceiver) {
    startLine(unit());
    openForm({});
    ASSERT_TRUE(populated());
    QuorinForm& f = *form_;
    f.Receiver->Button(1)->click(); // R8500: power on is sent
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(rxFrame({0x18, 0x01})) == 1; }));
    EXPECT_FALSE(f.AFGainBox->isHidden());

    f.GHz->setValue(0);
    f.MHz->setValue(146);
    f.kHz->setValue(520);
    f.Hz->setValue(0);
    f.SetFrequency->click();
    auto rxHz = [&] {
        std::uint64_t hz = 0;
        withUnit([&](sim::DfUnit& u) { hz = u.icom()->state.frequencyHz; });
        return hz;
    };
    ASSERT_TRUE(waitUntil([&] { return rxHz() == 146'520'000u; }));

    withUnit([](sim::DfUnit& u) { u.icom()->state.frequencyHz = 30'125'500; });
    f.GetFrequency->click();
    // The acknowledgement of the frequency may still be on its way: it must not count as
    // the frequency's answer.
    ASSERT_TRUE(waitUntil([&] { return f.kHz->value() == 125; }));
    EXPECT_EQ(f.MHz->value(), 30); // below the entry's first value, shown as it is
    EXPECT_EQ(f.Hz->value(), 500);

    // Save into channel 12, tune elsewhere, recall: the entries show the channel again.
    f.MemorySelect->setValue(12);
    f.MHz->setValue(433);
    f.kHz->setValue(100);
    f.Hz->setValue(0);
    line_->clearHeard();
    f.MemSave->click();
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(rxFrame({0x09})) == 1; })) << [&] {
        std::string all;
        for (const auto& l : f.Path()->Received().lines())
            all += l + "\n";
        for (const auto& l : f.Path()->Sent().lines())
            all += "> " + l + "\n";
        return all;
    }();
    EXPECT_EQ(line_->heardFrames(),
              (std::vector<Bytes>{rxFrame({0x08, 0x12}),
                                  rxFrame({0x05, 0x00, 0x00, 0x10, 0x33, 0x04}), rxFrame({0x09})}));
    withUnit([](sim::DfUnit& u) { u.icom()->state.frequencyHz = 145'000'000; });
    f.MemRecall->click();
    ASSERT_TRUE(waitUntil([&] { return f.MHz->value() == 433 && f.kHz->value() == 100; }));

    f.AFGain->setText("255");
    f.SetAFGain->click();
    ASSERT_TRUE(waitUntil([&] {
        int g = 0;
        withUnit([&](sim::DfUnit& u) { g = u.icom()->state.afGain; });
        return g == 255;
    }));
    EXPECT_EQ(f.AFGainBar->value(), -255);
    f.SquelchBar->setValue(-40);
    EXPECT_EQ(f.Squelch->text(), "40");

    f.RXCommandEdit->setText("1A0");
    line_->clearHeard();
    f.SendRXCommand->click();
    f.RXCommandEdit->setText("0401");
    f.SendRXCommand->click(); // not a command the receiver knows; it goes out all the same
    ASSERT_TRUE(waitUntil([&] { return !line_->heardFrames().empty(); }));
    EXPECT_EQ(line_->heardFrames(), (std::vector<Bytes>{rxFrame({0x04, 0x01})}));

    f.Button4->click();
    ASSERT_TRUE(waitUntil([&] { return f.Path()->SMeterCmd->Answered; }));

    f.RXAttenuator->Button(3)->click();
    ASSERT_TRUE(waitUntil([&] {
        int db = 0;
        withUnit([&](sim::DfUnit& u) { db = u.icom()->state.attenuatorDb; });
        return db == 30;
    }));
    f.GetLimits->click();
    ASSERT_TRUE(waitUntil([&] { return f.UpperFreq->text() != "00000000"; }));
    EXPECT_NE(f.Lower->text(), "000000");
    EXPECT_TRUE(f.UpperFreq->text().contains('.'));
}

TEST_F(QuorinTest, ModeRepliesAreShownWithoutRetuning) {
    startLine(unit());
    openForm({});
    ASSERT_TRUE(populated());
    QuorinForm& f = *form_;
    f.Receiver->Button(1)->click();
    withUnit([](sim::DfUnit& u) {
        u.icom()->state.mode = 0x00; // LSB
        u.icom()->state.filter = 0x02;
    });
    ASSERT_TRUE(waitUntil([&] { return f.Path()->Received().lines().size() == 9; }));
    line_->clearHeard();
    f.Button2->click();
    ASSERT_TRUE(waitUntil([&] { return f.Mode2->ItemIndex() == 3; }));
    EXPECT_EQ(f.BW->ItemIndex(), 1);
    testsupport::pumpFor(200);
    EXPECT_EQ(line_->heardFrames(), (std::vector<Bytes>{rxFrame({0x04})}));
    f.BW->Button(0)->click(); // the operator's choice does go out
    ASSERT_TRUE(waitUntil([&] { return line_->heardCount(rxFrame({0x06, 0x00, 0x01})) == 1; }));

    f.Receiver->Button(0)->click(); // R7000 lamps; the power check clears: power off
    ASSERT_TRUE(waitUntil([&] { return f.Path()->Received().lines().size() == 12; }));
    withUnit([](sim::DfUnit& u) {
        u.icom()->state.power = true;
        u.icom()->state.mode = 0x05;
        u.icom()->state.filter = 0x02;
    });
    f.Button1->click();
    ASSERT_TRUE(waitUntil([&] { return f.Mode1->ItemIndex() == 2; })) << [&] {
        std::string all;
        for (const auto& l : f.Path()->Received().lines())
            all += l + "\n";
        return all;
    }(); // "FMn"
}

TEST_F(QuorinTest, LostLinksAreReportedAndNewConnectionWorks) {
    startLine(unit());
    openForm({});
    ASSERT_TRUE(populated());
    prompts_.expect("COMM Port Error", TextMatch::contains("stopped working"),
                    platform::Answer::Ok);
    line_->line().vanish(300);
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 4000));
    ASSERT_TRUE(waitUntil([&] { return line_->line().present(); }, 4000));
    prompts_.expect("Ready", TextMatch::contains("Connection is made"), platform::Answer::Ok);
    form_->NewConnection->trigger();
    ASSERT_TRUE(populated());
    EXPECT_EQ(form_->SWVersionName->text(), "S4.23");
    form_.reset();

    // Through the server: the server going away is a message, not a hang.
    startServer();
    openForm({Protocol::CIV, true, 0});
    ASSERT_TRUE(populated());
    prompts_.expect("Socket Error", TextMatch::any(), platform::Answer::Ok);
    core_.reset();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 4000));
    EXPECT_EQ(form_->ZSocket1->State(), transport::zsIdle);
    // A server that is not there: the error comes as a message too.
    prompts_.expect("Socket Error", TextMatch::contains("refused"), platform::Answer::Ok);
    form_->NewConnection->trigger();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }, 4000));
}

// Line errors (a byte garbled while the unit restarts or changes speed) are reported by the
// serial component and reading goes on: the port stays open and the unit is still heard. Only
// a device that went away closes it (above).
TEST_F(QuorinTest, LineErrorsLeaveThePortOpen) {
    auto u = unit();
    u.autoOutput = true; // bearings keep coming without being asked
    u.updateRateCode = 4;
    startLine(u);
    openForm({});
    ASSERT_TRUE(populated());
    // The driver's error counters as the port reads them; shared, as the window outlives the
    // test body.
    auto counts = std::make_shared<transport::zcommline::LineErrorCounts>();
    form_->ZComm1->SetLineErrorSource([counts](int, transport::zcommline::LineErrorCounts& out) {
        out = *counts;
        return true;
    });
    const struct {
        const char* what;
        std::uint32_t transport::zcommline::LineErrorCounts::*counter;
    } cases[] = {
        {"framing", &transport::zcommline::LineErrorCounts::frame},
        {"parity", &transport::zcommline::LineErrorCounts::parity},
        {"break", &transport::zcommline::LineErrorCounts::brk},
        {"overrun", &transport::zcommline::LineErrorCounts::overrun},
        {"receive buffer overflow", &transport::zcommline::LineErrorCounts::bufOverrun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = form_->Path()->RepliesDispatched();
        ++((*counts).*(c.counter));
        // The read that reports the error still delivers its bearing.
        ASSERT_TRUE(waitUntil([&] { return form_->Path()->RepliesDispatched() > before; }, 3000));
        EXPECT_TRUE(form_->ZComm1->Connected());
    }
    // Commands still go out and are answered.
    form_->Path()->DFModelCmd->Answered = false;
    form_->DFModel->click();
    EXPECT_TRUE(waitUntil([&] { return form_->Path()->DFModelCmd->Answered; }, 3000));
    prompts_.verifyDone();
}

TEST_F(QuorinTest, AUnitThatDoesNotAnswerIsShown) {
    startLine(unit());
    onDialog = [](TComParm& d) { d.DFAddress->setCurrentIndex(1); }; // nobody at address 2
    openForm({});
    ASSERT_TRUE(waitUntil([&] { return !form_->Status->text().isEmpty(); },
                          unitconsole::TUnitCommandPath::kNoAnswerMs + 2000));
    EXPECT_EQ(form_->Status->text(), "No answer from the DF unit.");
    EXPECT_EQ(form_->Path()->Sent().lines().size(), 1u); // the first query waits
    onDialog = nullptr;
    prompts_.expect("Ready", TextMatch::contains("Connection is made"), platform::Answer::Ok);
    form_->NewConnection->trigger();
    ASSERT_TRUE(populated());
    EXPECT_TRUE(form_->Status->text().isEmpty());
}

TEST_F(QuorinTest, AStoredPortPastTheListSelectsTheLastPort) {
    startLine(unit());
    ::setenv("DFSUITE_PORTS", ("COM1=" + line_->path() + ";COM2=/dev/null;COM3=/dev/null").c_str(),
             1);
    platform::IniFile ini(home_.filePath("Quorin.ini").toStdString());
    ini.writeInteger("PCCOM", "COM", 7);
    ASSERT_TRUE(ini.save());
    openForm({});
    int shown = -1, count = 0;
    form_->RunDialog = [&](QDialog& d) {
        auto& p = static_cast<TComParm&>(d);
        shown = p.PCPort->currentIndex();
        count = p.PCPort->count();
        configure(p, link_);
        d.done(QDialog::Accepted);
        return static_cast<int>(QDialog::Accepted);
    };
    ASSERT_TRUE(populated());
    EXPECT_GE(count, 3);
    EXPECT_EQ(shown, count - 1);
}

// Nothing stored: the list starts with the port map's ports in their order, each shown with
// the device it opens, and the first of them is the one chosen.
TEST_F(QuorinTest, ThePortListStartsWithTheMapsPortsAndChoosesTheFirst) {
    startLine(unit());
    ::setenv("DFSUITE_PORTS", ("COM10=/dev/null;COM9=" + line_->path()).c_str(), 1);
    openForm({});
    QStringList shown;
    std::vector<std::string> names;
    form_->RunDialog = [&](QDialog& d) {
        auto& p = static_cast<TComParm&>(d);
        for (int i = 0; i < p.PCPort->count(); ++i)
            shown << p.PCPort->itemText(i);
        shown << p.PCPort->currentText();
        names = p.PortDevices();
        d.done(QDialog::Accepted); // the choices as offered
        return static_cast<int>(QDialog::Accepted);
    };
    ASSERT_TRUE(populated());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "COM9");
    EXPECT_EQ(names[1], "COM10");
    EXPECT_EQ(shown.front(), QString::fromStdString("COM9  (" + line_->path() + ")"));
    EXPECT_EQ(shown.back(), shown.front()) << "the chosen one";
    EXPECT_EQ(shown[1], "COM10  (/dev/null)");
}

TEST_F(QuorinTest, ConnectionSettingsPersist) {
    startLine(unit());
    onDialog = [](TComParm& d) {
        d.DFPort->setCurrentIndex(2); // J4: binary only, two line settings hidden
        EXPECT_EQ(d.ProtocolGroup->ItemIndex(), 1);
        EXPECT_FALSE(d.ProtocolGroup->isEnabled());
        EXPECT_TRUE(d.DataBits->isHidden());
        EXPECT_TRUE(d.Parity->isHidden());
        EXPECT_FALSE(d.BaudRate->isHidden());
        d.BaudRate->setCurrentIndex(3);
        d.RXAddress->setCurrentIndex(0); // the DF address: moves on
        EXPECT_EQ(d.RXAddress->currentIndex(), 1);
    };
    openForm({Protocol::ASCII, false, 0});
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0; }));
    const platform::IniFile ini(home_.filePath("Quorin.ini").toStdString());
    EXPECT_EQ(ini.readInteger("DFCOM", "COM", -1), 2);
    EXPECT_EQ(ini.readInteger("CON", "PROTO", -1), 1);
    EXPECT_EQ(ini.readInteger("PCCOM", "BAUD", -1), 3);
    EXPECT_EQ(ini.readInteger("RX", "ADDR", -1), 1);
    EXPECT_EQ(form_->ZComm1->BaudRate, 9600);
    form_.reset();

    // The next run starts from them, at 2400 baud whatever was stored; choosing TCP/IP is
    // written at once.
    onDialog = [this](TComParm& d) {
        EXPECT_EQ(d.DFPort->currentIndex(), 0); // configure() chose J1 again
        EXPECT_EQ(d.RXAddressValue(), 2);
        d.Connection->Button(1)->click();
        const platform::IniFile now(home_.filePath("Quorin.ini").toStdString());
        EXPECT_EQ(now.readInteger("CON", "TYPE", -1), 1);
        d.Connection->Button(0)->click();
    };
    bool startedAt2400 = false;
    auto configureFirst = form_ ? nullptr : &startedAt2400;
    openForm({Protocol::CIV, false, 0});
    form_->RunDialog = [this, configureFirst](QDialog& d) {
        auto& p = static_cast<TComParm&>(d);
        *configureFirst = p.BaudRate->currentIndex() == 1 && p.DFPort->currentIndex() == 2;
        configure(p, link_);
        onDialog(p);
        d.done(QDialog::Accepted);
        return static_cast<int>(QDialog::Accepted);
    };
    ASSERT_TRUE(populated());
    EXPECT_TRUE(startedAt2400);
    EXPECT_EQ(form_->ZComm1->BaudRate, 2400);
}

// The window as it stands before it connects: the traffic lists carry their captions, and the
// Help menu opens the unit console's page of the guide and tells what the program is.
TEST_F(QuorinTest, TrafficCaptionsAndHelp) {
    unitconsole::QuorinOptions o;
    o.settingsPath = home_.filePath("Quorin.ini").toStdString();
    o.startDelayMs = 600000; // never connects in this test
    QuorinForm f(o);
    f.show();
    for (QListWidget* list : {f.Sent, f.Received}) {
        SCOPED_TRACE(list->objectName().toStdString());
        QLabel* caption = nullptr;
        for (auto* l : f.findChildren<QLabel*>())
            if (l->buddy() == list)
                caption = l;
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), list->objectName());
        EXPECT_TRUE(caption->isVisible());
    }

    auto action = [&f](const char* name) {
        auto* a = f.findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    QUrl shown;
    platform::ScopedGuideOpener opener([&](const QUrl& url) {
        shown = url;
        return true;
    });
    action("Contents1")->trigger();
    EXPECT_TRUE(shown.isLocalFile());
    EXPECT_TRUE(shown.toLocalFile().endsWith("doc/guide/quorin.html"))
        << shown.toString().toStdString();
    EXPECT_FALSE(platform::guidePagePath(QStringLiteral("quorin.html")).isEmpty());

    prompts_.expect("About Quorin", TextMatch::contains("Unit console"), platform::Answer::Ok);
    action("About1")->trigger();
    prompts_.verifyDone();
}

// A unit that ends its ASCII lines with CR LF: the line feed left at the start of each reply is
// not shown.
TEST_F(QuorinTest, AsciiRepliesAreShownWithoutTheLineFeedBeforeThem) {
    unitconsole::QuorinOptions o;
    o.settingsPath = home_.filePath("Quorin.ini").toStdString();
    o.startDelayMs = 600000; // never connects in this test
    QuorinForm f(o);
    f.Path()->SetProtocol(Protocol::ASCII);
    const std::string read = "H4700B\r\nS4.23\r\n";
    f.Path()->CollectASCIILine(reinterpret_cast<const std::uint8_t*>(read.data()), read.size());
    EXPECT_EQ(f.DFModelName->text(), "H4700B");
    EXPECT_EQ(f.SWVersionName->text(), "S4.23");
    EXPECT_EQ(f.FirmwareVersion(), 423);
}

} // namespace
} // namespace quorintest
