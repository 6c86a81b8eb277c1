// The memory loader's window driven as a user does: it connects at creation, the controls
// lock while a download runs, the port menu reopens the port, Save writes the list.
#include "fakereceiver.h"
#include "rxfreqdwnloadform.h"

#include "controls/floatintedit.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using memtest::FakeReceiver;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;
using testsupport::waitUntil;

TEST(LoaderForm, DownloadLocksTheControlsAndSaveWritesTheList) {
    const std::uint8_t rx = 0x4A;
    std::atomic<bool> release{false};
    FakeReceiver receiver(
        [&](int b, int c) -> std::optional<memtest::Bytes> {
            if (c == 3)
                return FakeReceiver::Blank(rx, b, c);
            if (c == 2 && !release)
                return std::nullopt; // held until the test has looked at the busy window
            return FakeReceiver::Channel(rx, b, c, 145'500'000ULL + 10'000ULL * c);
        },
        rx);
    ASSERT_TRUE(receiver.ok());
    qputenv("DFSUITE_PORTS",
            QByteArray("COM6=/dev/does-not-exist;COM1=") + receiver.path().c_str());
    ScriptedResponder prompts;
    testsupport::ScriptedFileChooser files;
    QTemporaryDir dir;

    memloader::TRXFreqDwnLoadForm form;
    EXPECT_EQ(form.windowTitle(), "R-8500 Frequency Download");
    EXPECT_EQ(form.CIVAddr->currentText(), "74 (4A)");
    EXPECT_EQ(form.CIVAddr->itemText(0), "1 (01)");
    EXPECT_EQ(form.CIVAddr->itemText(form.CIVAddr->count() - 1), "159 (9F)");
    EXPECT_EQ(form.BankNumber->currentText(), "21");
    EXPECT_EQ(form.Connect->toolTip(), "Disconnect COM Port") << "connected at creation";
    ASSERT_TRUE(waitUntil([&] { return form.BankName->text() == "TEST"; }));
    EXPECT_FALSE(form.FileSave1->isEnabled());

    form.GetFreq->click();
    ASSERT_TRUE(waitUntil([&] { return receiver.reads().size() == 3; }));
    for (QWidget* w : std::initializer_list<QWidget*>{form.GetFreq, form.CIVAddr, form.BankNumber})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form.Connect->isEnabled());
    EXPECT_FALSE(form.FileSave1->isEnabled());
    EXPECT_EQ(form.RcvMemo->toPlainText(), "0145.500000\n0145.510000");
    EXPECT_EQ(form.Freq->text(), "0145.510000");
    EXPECT_EQ(form.ChanNum->GetValue(), 1);

    form.Button1->click(); // Abort
    EXPECT_TRUE(form.GetFreq->isEnabled());
    EXPECT_TRUE(form.FileSave1->isEnabled());

    release = true;
    form.GetFreq->click();
    ASSERT_TRUE(waitUntil([&] { return form.GetFreq->isEnabled(); }));
    EXPECT_EQ(form.RcvMemo->toPlainText(), "0145.500000\n0145.510000\n0145.520000");
    EXPECT_TRUE(form.SentMemo->toPlainText().endsWith("fe fe 4a e0 1a 01 21 00 03 fd "));

    const QString path = dir.filePath("out.csv");
    files.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, TextMatch::any(), path);
    form.FileSave1->trigger();
    form.FileSave1->trigger(); // the name is kept: no second dialog
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0145.500000,1\r\n0145.510000,2\r\n0145.520000,3\r\n"));

    // Another port from the menu: the open port closes and the new one is tried.
    prompts.expect(memloader::kOpenFailedCaption, memloader::kOpenFailedText, platform::Answer::Ok);
    form.ComPortGroup->actions().at(5)->trigger(); // COM6
    EXPECT_EQ(form.Loader().ZComm1.Port, "COM6");
    EXPECT_EQ(form.Connect->toolTip(), "Connect COM Port");

    prompts.expect("About", TextMatch::contains("Version 1.0"), platform::Answer::Ok);
    form.HelpAbout1->trigger();
    qunsetenv("DFSUITE_PORTS");
}

} // namespace
