// The memory loader's window driven as a user does: it connects at creation, the controls
// lock while a download runs, the port menu reopens the port, Save writes the list, New
// forgets it, Cut and Copy take the text of the box the user is in.
#include "fakereceiver.h"
#include "rxfreqdwnloadform.h"

#include "controls/floatintedit.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using memtest::FakeReceiver;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;
using testsupport::waitUntil;

// What a download locks, and nothing else: the connect action, New, Cut, Copy, the download
// button, the address and bank lists and the port menu.
void ExpectLocked(memloader::TRXFreqDwnLoadForm& form, bool locked) {
    auto* portMenu = form.findChild<QMenu*>("ComPortMenu");
    ASSERT_NE(portMenu, nullptr);
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.GetFreq, form.CIVAddr, form.BankNumber, portMenu})
        EXPECT_EQ(w->isEnabled(), !locked) << w->objectName().toStdString();
    for (QAction* a : {form.Connect, form.FileNew1, form.EditCut1, form.EditCopy1})
        EXPECT_EQ(a->isEnabled(), !locked) << a->objectName().toStdString();
    EXPECT_TRUE(form.Button1->isEnabled()) << "Abort stays usable";
    EXPECT_TRUE(form.FileExit1->isEnabled());
}

// A receiver at another CI-V address than the preset one: the address chosen in the list
// reaches both commands and the reply filter.
TEST(LoaderForm, TheChosenAddressIsTheOneReadAndAnswered) {
    const std::uint8_t rx = 0x11;
    FakeReceiver receiver(
        [&](int b, int c) -> std::optional<memtest::Bytes> {
            if (c == 2)
                return FakeReceiver::Blank(rx, b, c);
            return FakeReceiver::Channel(rx, b, c, 146'000'000ULL + 20'000ULL * c);
        },
        rx);
    ASSERT_TRUE(receiver.ok());
    qputenv("DFSUITE_PORTS", QByteArray("COM1=") + receiver.path().c_str());
    ScriptedResponder prompts;
    // The preset address 4A finds nobody; its bank name may go unanswered.
    prompts.allow(memloader::kNoResponseCaption, TextMatch::any(), platform::Answer::Ok);
    memloader::TRXFreqDwnLoadForm form;
    form.CIVAddr->setCurrentIndex(rx - 1);
    ASSERT_EQ(form.CIVAddr->currentText(), "17 (11)");
    form.GetFreq->click();
    ASSERT_TRUE(waitUntil([&] { return form.GetFreq->isEnabled(); }));
    EXPECT_EQ(form.RcvMemo->toPlainText(), "0146.000000\n0146.020000");
    EXPECT_TRUE(form.SentMemo->toPlainText().contains("fe fe 11 e0 1a 01 21 00 00 fd"));
    EXPECT_EQ(receiver.reads(), (std::vector<int>{0, 1, 2}));
}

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

    ExpectLocked(form, false);
    form.GetFreq->click();
    ASSERT_TRUE(waitUntil([&] { return receiver.reads().size() == 3; }));
    ExpectLocked(form, true);
    EXPECT_FALSE(form.FileSave1->isEnabled());
    EXPECT_EQ(form.RcvMemo->toPlainText(), "0145.500000\n0145.510000");
    EXPECT_EQ(form.Freq->text(), "0145.510000");
    EXPECT_EQ(form.ChanNum->GetValue(), 1);

    form.Button1->click(); // Abort
    ExpectLocked(form, false);
    EXPECT_TRUE(form.FileSave1->isEnabled());

    release = true;
    form.GetFreq->click();
    ExpectLocked(form, true);
    ASSERT_TRUE(waitUntil([&] { return form.GetFreq->isEnabled(); })); // the blank channel 3
    ExpectLocked(form, false);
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

// The port chosen at start is the port map's first port that is there, not COM1 whatever it
// opens; every menu item shows the device it opens.
TEST(LoaderForm, StartsOnTheFirstMappedPortAndShowsTheDevices) {
    FakeReceiver receiver(
        [](int b, int c) -> std::optional<memtest::Bytes> {
            return FakeReceiver::Blank(0x4A, b, c);
        },
        0x4A);
    ASSERT_TRUE(receiver.ok());
    qputenv("DFSUITE_PORTS",
            QByteArray("COM1=/dev/does-not-exist;COM3=") + receiver.path().c_str());
    ScriptedResponder prompts;
    memloader::TRXFreqDwnLoadForm form;
    ASSERT_TRUE(waitUntil([&] { return form.BankName->text() == "TEST"; }));
    EXPECT_EQ(form.Loader().PortNumber(), 3);
    const auto items = form.ComPortGroup->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items.at(2)->isChecked());
    EXPECT_EQ(items.at(2)->text(), QString("COM3  (%1)").arg(receiver.path().c_str()));
    EXPECT_EQ(items.at(0)->text(), "COM1  (/dev/does-not-exist)");
    EXPECT_EQ(items.at(0)->objectName(), "COM1");
    qunsetenv("DFSUITE_PORTS");
}

// A window after a finished download of channels 0..2 (channel 3 is blank).
class LoaderFormDownloaded : public ::testing::Test {
protected:
    static constexpr std::uint8_t kRx = 0x4A;
    static constexpr const char* kList = "0145.500000\n0145.510000\n0145.520000";

    void SetUp() override {
        ASSERT_TRUE(receiver_.ok());
        qputenv("DFSUITE_PORTS", QByteArray("COM1=") + receiver_.path().c_str());
        form_ = std::make_unique<memloader::TRXFreqDwnLoadForm>();
        ASSERT_TRUE(waitUntil([&] { return form_->BankName->text() == "TEST"; }));
        form_->GetFreq->click();
        ASSERT_TRUE(waitUntil([&] { return form_->GetFreq->isEnabled(); }));
        ASSERT_EQ(form_->RcvMemo->toPlainText(), kList);
        ASSERT_EQ(form_->Freq->text(), "0145.520000");
    }
    void TearDown() override {
        form_.reset();
        qunsetenv("DFSUITE_PORTS");
    }

    FakeReceiver receiver_{[](int b, int c) -> std::optional<memtest::Bytes> {
                               if (c == 3)
                                   return FakeReceiver::Blank(kRx, b, c);
                               return FakeReceiver::Channel(kRx, b, c,
                                                            145'500'000ULL + 10'000ULL * c);
                           },
                           kRx};
    ScriptedResponder prompts_;
    testsupport::ScriptedFileChooser files_;
    QTemporaryDir dir_;
    std::unique_ptr<memloader::TRXFreqDwnLoadForm> form_;
};

TEST_F(LoaderFormDownloaded, NewForgetsTheListTheChannelAndTheFileName) {
    auto& form = *form_;
    const QString path = dir_.filePath("bank21.csv");
    files_.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, TextMatch::any(), path);
    form.FileSave1->trigger();
    ASSERT_EQ(form.Loader().FileName(), path);
    const QString sent = form.SentMemo->toPlainText();

    form.FileNew1->trigger();
    EXPECT_EQ(form.RcvMemo->toPlainText(), "");
    EXPECT_EQ(form.Freq->text(), "");
    EXPECT_EQ(form.ChanNum->GetValue(), 0);
    EXPECT_EQ(form.Loader().FileName(), "");
    EXPECT_FALSE(form.FileSave1->isEnabled());
    EXPECT_FALSE(form.FileSaveAs1->isEnabled());
    form.FileSave1->trigger(); // disabled: no dialog
    EXPECT_EQ(form.BankName->text(), "TEST") << "the bank stays chosen";
    EXPECT_EQ(form.SentMemo->toPlainText(), sent) << "the exchange is not part of the list";
    EXPECT_TRUE(QFile::exists(path)) << "the saved file is left alone";

    // The next download fills the list again and its Save asks for a name.
    form.GetFreq->click();
    ASSERT_TRUE(waitUntil([&] { return form.GetFreq->isEnabled(); }));
    EXPECT_EQ(form.RcvMemo->toPlainText(), kList);
    EXPECT_TRUE(form.FileSave1->isEnabled());
    files_.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, TextMatch::any(), std::nullopt);
    form.FileSave1->trigger();
    EXPECT_TRUE(files_.verifyDone());
}

TEST_F(LoaderFormDownloaded, CutAndCopyTakeTheTextOfTheBoxInFocus) {
    auto& form = *form_;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(waitUntil([&] { return form.isActiveWindow(); }));
    const QString sent = form.SentMemo->toPlainText();
    ASSERT_TRUE(sent.endsWith("fe fe 4a e0 1a 01 21 00 03 fd "));

    enum class Via { Action, MenuBarFocus, Keys };
    enum class Op { Cut, Copy };
    struct Case {
        const char* what;
        QWidget* target;
        Op op;
        int from, to; // the selection; from == to: none
        Via via;
        QString clipboard; // after the action
        QString text;      // the box's text after the action
    };
    const QString freq = "0145.520000";
    const Case cases[] = {
        {"copy of a list without a selection takes it whole", form.RcvMemo, Op::Copy, 0, 0,
         Via::Action, kList, kList},
        {"copy of a list takes the selection", form.RcvMemo, Op::Copy, 12, 23, Via::Action,
         "0145.510000", kList},
        {"copy of the exchange without a selection takes it whole", form.SentMemo, Op::Copy, 0, 0,
         Via::Action, sent, sent},
        {"Ctrl+C in a list without a selection takes it whole", form.RcvMemo, Op::Copy, 0, 0,
         Via::Keys, kList, kList},
        {"copy while the menu bar holds the focus acts on the list", form.RcvMemo, Op::Copy, 0, 0,
         Via::MenuBarFocus, kList, kList},
        {"... and on its selection", form.RcvMemo, Op::Copy, 12, 23, Via::MenuBarFocus,
         "0145.510000", kList},
        {"cut in a read-only list does nothing", form.RcvMemo, Op::Cut, 0, 11, Via::Action,
         "before", kList},
        {"cut in Freq, which only shows the channel read, does nothing", form.Freq, Op::Cut, 0, 4,
         Via::Action, "before", freq},
        {"copy in Freq takes the selection and leaves the box", form.Freq, Op::Copy, 5, 11,
         Via::Action, "520000", freq},
        {"copy in Freq without a selection copies nothing", form.Freq, Op::Copy, 0, 0, Via::Action,
         "before", freq},
        {"copy with the focus on a list of choices copies nothing", form.CIVAddr, Op::Copy, 0, 0,
         Via::Action, "before", form.CIVAddr->currentText()},
    };
    auto textOf = [](QWidget* w) {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return line->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
            return memo->toPlainText();
        return qobject_cast<QComboBox*>(w)->currentText();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::clipboard()->setText("before");
        if (auto* line = qobject_cast<QLineEdit*>(c.target)) {
            line->setSelection(c.from, c.to - c.from);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(c.target)) {
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(c.from);
            cursor.setPosition(c.to, QTextCursor::KeepAnchor);
            memo->setTextCursor(cursor);
        }
        c.target->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c.target; }));
        QAction* action = c.op == Op::Cut ? form.EditCut1 : form.EditCopy1;
        switch (c.via) {
        case Via::Action:
            action->trigger();
            break;
        case Via::MenuBarFocus:
            form.menuBar()->setFocus(Qt::MenuBarFocusReason); // menus walked with the keys
            ASSERT_TRUE(waitUntil([&] { return form.focusWidget() == form.menuBar(); }));
            action->trigger();
            break;
        case Via::Keys:
            QTest::keyClick(c.target, c.op == Op::Cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
            break;
        }
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard.toStdString());
        EXPECT_EQ(textOf(c.target).toStdString(), c.text.toStdString());
    }
}

} // namespace
