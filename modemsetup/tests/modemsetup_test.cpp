// The modem setup tool driven as a user does: the connection dialog at every (re)connection,
// the four set-up strings and typed commands on the line, the modem's answer as lines newest
// first, against a bare pseudo-terminal (exact bytes) and the simulator's modem.
#include "modemform.h"

#include "qtwait.h"
#include "scriptedresponder.h"
#include "sim/simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using modemsetup::TComParm;
using modemsetup::TForm1;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;
using testsupport::waitUntil;

// A pseudo-terminal whose master the test reads and writes as the modem.
class RawModem {
public:
    RawModem() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);
        path_ = name;
    }
    ~RawModem() {
        if (master_ >= 0)
            close(master_);
    }
    const std::string& path() const { return path_; }
    void write(const std::string& s) {
        [[maybe_unused]] auto n = ::write(master_, s.data(), s.size());
    }
    // What the program wrote, once `atLeast` bytes are there (or ms have passed).
    std::string read(std::size_t atLeast, int ms = 2000) {
        waitUntil(
            [&] {
                char buf[512];
                pollfd p{master_, POLLIN, 0};
                while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                    const ssize_t n = ::read(master_, buf, sizeof buf);
                    if (n <= 0)
                        break;
                    got_.append(buf, static_cast<std::size_t>(n));
                }
                return got_.size() >= atLeast;
            },
            ms);
        std::string out;
        out.swap(got_);
        return out;
    }
    void vanish() {
        close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
    std::string got_;
};

// COM7 of the port map is `path` for the scope, so the dialog lists it.
class PortOverride {
public:
    explicit PortOverride(const std::string& path) {
        qputenv("DFSUITE_PORTS", QByteArray("COM7=") + path.c_str());
    }
    ~PortOverride() { qunsetenv("DFSUITE_PORTS"); }
};

// Answers the next connection dialog: checks that it starts from its defaults, lets `choose`
// change it, and presses "Ok".
void AnswerDialog(std::function<void(TComParm*)> choose, bool* defaultsSeen = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, choose, defaultsSeen] {
        auto* d = qobject_cast<TComParm*>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer->stop();
        timer->deleteLater();
        if (defaultsSeen)
            *defaultsSeen = d->BaudRate->currentText() == "2400" &&
                            d->DataBits->currentText() == "8" &&
                            d->Parity->currentText() == "None" &&
                            d->StopBits->currentText() == "1" && d->PCPort->currentIndex() == 0 &&
                            // the port map's port, shown with the device it opens
                            d->PCPort->currentData() == "COM7" &&
                            d->PCPort->currentText().startsWith("COM7  (/");
        choose(d);
        d->OkButton->click();
    });
    timer->start();
}

void PickCom7(TComParm* d) {
    const int i = d->PCPort->findData("COM7");
    ASSERT_GE(i, 0) << "COM7 is not in the port list";
    d->PCPort->setCurrentIndex(i);
}

std::string TopLine(QPlainTextEdit* memo) {
    return memo->toPlainText().section('\n', 0, 0).toStdString();
}

TEST(DialsetForm, SetupStringsGoOutExactlyAndSentShowsNewestFirst) {
    RawModem modem;
    PortOverride com7(modem.path());
    ScriptedResponder prompts;
    TForm1 form;
    bool defaults = false;
    AnswerDialog(PickCom7, &defaults);
    form.FormCreate();
    EXPECT_TRUE(defaults);
    ASSERT_TRUE(form.Setup().Connected());
    EXPECT_EQ(form.SerFrame1->StatusBar1->currentMessage(), "Connected");
    EXPECT_EQ(form.windowTitle(), "MT5600 DSVD Modem Setup v1.1");

    const std::pair<QPushButton*, std::string> buttons[] = {
        {form.Button1, "AT &F &D0 -SMS=1 #VLS=5 $SB2400 &E3 E0  X4 &W"},
        {form.Button2, "AT &F &D0 -SMS=1 #VLS=5 $SB2400 &E3 E0 S0=1 &W"},
        {form.Button4, "AT &F &D0 -SMS=1 #VLS=5 $SB38400 &E3 E0  X4 &W"},
        {form.Button5, "AT &F &D0 -SMS=1 #VLS=5 $SB38400 &E3 E0 S0=1 &W"},
    };
    for (const auto& [button, text] : buttons) {
        button->click();
        EXPECT_EQ(modem.read(text.size() + 2), text + "\r\n");
        EXPECT_EQ(TopLine(form.SerFrame1->Sent), text);
    }
    EXPECT_EQ(form.SerFrame1->Sent->toPlainText().count('\n'), 3);

    // A typed command: CR LF added, kept in the history every time.
    for (int i = 0; i < 2; ++i) {
        form.CmdList->setEditText("ATI3");
        form.Button3->click();
        EXPECT_EQ(modem.read(6), "ATI3\r\n");
    }
    EXPECT_EQ(form.CmdList->count(), 2);
    EXPECT_EQ(TopLine(form.SerFrame1->Sent), "ATI3");
    EXPECT_EQ(form.CmdList->lineEdit()->maxLength(), 80);
}

TEST(DialsetForm, ModemLinesAreCollectedAcrossReads) {
    RawModem modem;
    PortOverride com7(modem.path());
    ScriptedResponder prompts;
    TForm1 form;
    AnswerDialog(PickCom7);
    form.FormCreate();
    ASSERT_TRUE(form.Setup().Connected());
    QPlainTextEdit* received = form.SerFrame1->Received;

    modem.write("\r\nO");
    testsupport::pumpFor(50);
    EXPECT_TRUE(received->toPlainText().isEmpty()) << "no line before its line feed";
    modem.write("K\r\n");
    ASSERT_TRUE(waitUntil([&] { return TopLine(received) == "OK"; }));
    // Of a longer line, the first 80 characters and the 81st are lost.
    modem.write(std::string(81, 'x') + "tail\r\n\r\nCONNECT 2400\r\n");
    ASSERT_TRUE(waitUntil([&] { return TopLine(received) == "CONNECT 2400"; }));
    EXPECT_EQ(received->toPlainText(), "CONNECT 2400\ntail\nOK");
}

// The simulator's modem hears the strings as set-up commands and answers them.
TEST(DialsetOnSimulator, TheModemTakesTheSetupStrings) {
    sim::Scenario s;
    sim::LineSpec line;
    line.name = "modem";
    line.modems.push_back(sim::ModemSpec{});
    s.lines.push_back(line);
    sim::Simulator simulator(s);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    PortOverride com7(simulator.line("modem")->path());
    ScriptedResponder prompts;
    TForm1 form;
    AnswerDialog(PickCom7);
    form.FormCreate();
    ASSERT_TRUE(form.Setup().Connected());

    form.Button1->click();
    QPlainTextEdit* received = form.SerFrame1->Received;
    ASSERT_TRUE(waitUntil([&] { return TopLine(received) == "OK"; }));
    form.CmdList->setEditText("ATI3");
    form.Button3->click();
    ASSERT_TRUE(waitUntil([&] { return TopLine(received) == "OK"; }) &&
                waitUntil([&] { return received->toPlainText().contains("MT5600 DSVD"); }));
    const auto lines = simulator.line("modem")->locked(
        [](sim::Line& l) { return l.modems().front()->commandLines; });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], modemsetup::kOrigCmdText);
    EXPECT_EQ(lines[1], "ATI3");
}

TEST(DialsetForm, NoConnectionSendsNothingAndTheDialogResetsAtEveryShowing) {
    RawModem modem;
    PortOverride com7(modem.path());
    ScriptedResponder prompts;
    TForm1 form;
    // First showing: a port that cannot be opened (the device path given as the port).
    AnswerDialog([](TComParm* d) {
        d->PCPort->addItem("/dev/does-not-exist");
        d->PCPort->setCurrentIndex(d->PCPort->count() - 1);
        d->BaudRate->setCurrentText("9600");
        d->Parity->setCurrentText("Even");
    });
    prompts.expect("Error", modemsetup::kOpenFailedText, platform::Answer::Ok);
    form.FormCreate();
    EXPECT_FALSE(form.Setup().Connected());
    EXPECT_EQ(form.SerFrame1->StatusBar1->currentMessage(), "Not Connected");
    EXPECT_EQ(form.Setup().ZComm1.BaudRate, 9600);
    EXPECT_EQ(form.Setup().ZComm1.Parity, transport::even_parity);

    prompts.expect("Error", "No connection", platform::Answer::Ok);
    form.Button2->click();
    prompts.expect("Error", "No connection", platform::Answer::Ok);
    form.CmdList->setEditText("AT");
    form.Button3->click();
    EXPECT_TRUE(form.SerFrame1->Sent->toPlainText().isEmpty());
    EXPECT_EQ(form.CmdList->count(), 0);

    // "Setup COM Port": the dialog starts from its defaults again.
    bool defaults = false;
    AnswerDialog(PickCom7, &defaults);
    form.ComPort->click();
    EXPECT_TRUE(defaults);
    EXPECT_TRUE(form.Setup().Connected());
    EXPECT_EQ(form.Setup().ZComm1.BaudRate, 2400);
    EXPECT_EQ(form.Setup().ZComm1.Parity, transport::no_parity);
    form.Button1->click();
    const std::string orig = std::string(modemsetup::kOrigCmdText) + "\r\n";
    EXPECT_EQ(modem.read(orig.size()), orig);
    EXPECT_TRUE(prompts.verifyDone());
}

// A modem (or its adapter) that vanishes: a message, and the tool no longer takes it as
// connected.
TEST(DialsetForm, VanishedPortIsReported) {
    RawModem modem;
    PortOverride com7(modem.path());
    ScriptedResponder prompts;
    TForm1 form;
    AnswerDialog(PickCom7);
    form.FormCreate();
    ASSERT_TRUE(form.Setup().Connected());
    prompts.expect("Error", modemsetup::kPortLostText, platform::Answer::Ok);
    modem.vanish();
    ASSERT_TRUE(waitUntil([&] { return !form.Setup().Connected(); }));
    EXPECT_EQ(form.SerFrame1->StatusBar1->currentMessage(), "Not Connected");
    EXPECT_TRUE(prompts.verifyDone());
}

} // namespace

namespace {

// The window closed while the connection dialog is up (a termination signal does that): the
// dialog's end opens no port and asks nothing.
TEST(DialsetForm, ClosingWhileTheDialogIsUpOpensNothing) {
    RawModem modem;
    PortOverride com7(modem.path());
    ScriptedResponder prompts; // an open failure's message would fail the test
    TForm1 form;
    form.show();
    AnswerDialog([&form](TComParm* d) {
        d->PCPort->addItem("/dev/does-not-exist");
        d->PCPort->setCurrentIndex(d->PCPort->count() - 1);
        form.close();
    });
    form.FormCreate();
    EXPECT_FALSE(form.Setup().Connected());
    EXPECT_TRUE(prompts.seen().empty());
}

} // namespace
