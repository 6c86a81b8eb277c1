// The dialogs driven through their controls, without the main window.
#include "filemanagerdlg.h"
#include "optionsdlg.h"
#include "password2.h"
#include "viewcomm.h"

#include "controls/numedit.h"
#include "scriptedresponder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace azoptforms;
using testsupport::ScriptedResponder;

TEST(Password2, FillerLeftAsItWasIsNothingTyped) {
    TPassword2 d;
    d.Prepare({options::kEnterPassword, false});
    EXPECT_EQ(d.PasLabel->text(), QStringLiteral("Enter your password"));
    EXPECT_TRUE(d.PasEdit2->isHidden());
    EXPECT_EQ(d.PasEdit1->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(d.PasEdit1->text().isEmpty());
    EXPECT_TRUE(d.TakeEntry().First.empty());

    d.Prepare({options::kEnterPassword, false});
    d.PasEdit1->setText(QString::fromUtf8("caf\u00e9"));
    d.PasEdit1->setModified(true);
    const options::TPasswordEntry e = d.TakeEntry();
    EXPECT_TRUE(e.First == "caf\xe9") << "Windows-1252 bytes";
    EXPECT_TRUE(d.PasEdit1->text().isEmpty());
    // A character Windows-1252 lacks keeps the whole text in UTF-8, so it never collides.
    EXPECT_TRUE(TPassword2::PasswordBytes(QString::fromUtf8("\u0416a")) == "\xd0\x96"
                                                                           "a");

    d.Prepare({options::kEnterPasswordTwice, true});
    EXPECT_FALSE(d.PasEdit2->isHidden());
    EXPECT_TRUE(d.PasEdit1->text().isEmpty());
}

TEST(OptionsDialog, ControlsShowTheModelAndAdministratorBoxAsksForANewPassword) {
    QTemporaryDir home;
    options::TOptionsInput input;
    input.ChannelNames = {"Tower", "Ground"};
    input.Options.PRCHANNAME = "Ground";
    input.Options.GRAYTIME = 20000;
    options::TOptionsModel m;
    m.Fill(input, QDir(home.path()));

    TOptions d;
    std::vector<std::pair<std::string, std::string>> typed = {{"one", "two"}, {"pw", "pw"}};
    d.AskPassword = [&](const options::TPasswordRequest& r) {
        EXPECT_TRUE(r.Twice);
        options::TPasswordEntry e;
        e.First = typed.front().first;
        e.Second = typed.front().second;
        typed.erase(typed.begin());
        return e;
    };
    d.Load(m);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Azimark Options"));
    EXPECT_EQ(d.PageControl1->currentIndex(), 0);
    EXPECT_EQ(d.DimTimeEdit->text(), QStringLiteral("20"));
    EXPECT_EQ(d.PriorityChanSel->currentText(), QStringLiteral("Ground"));
    EXPECT_FALSE(d.AdminEnable->isChecked());
    for (QCheckBox* b : d.ProtectBoxes)
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("SerCheck"))->text(),
              QStringLiteral("Serial Port"));

    {
        ScriptedResponder prompts;
        prompts.expect(options::kPasswordErrorCaption, options::kPasswordsDoNotMatch,
                       platform::Answer::Ok);
        d.AdminEnable->click();
    }
    EXPECT_FALSE(d.AdminEnable->isChecked());
    d.AdminEnable->click();
    EXPECT_TRUE(d.AdminEnable->isChecked());
    for (QCheckBox* b : d.ProtectBoxes)
        EXPECT_TRUE(b->isEnabled());
    d.ProtectBoxes[options::pSerialPort]->click();

    // Defaults touch every page but this one.
    d.PollTimeEdit->setText(QStringLiteral("900"));
    d.Button3->click();
    EXPECT_EQ(d.PollTimeEdit->text(), QStringLiteral("500"));
    EXPECT_EQ(d.DimTimeEdit->text(), QStringLiteral("30"));
    EXPECT_FALSE(d.PriorityChan->isChecked());
    EXPECT_FALSE(d.PriorityChanSel->isEnabled());
    EXPECT_EQ(d.ColorBox->currentIndex(), 5);
    EXPECT_EQ(d.LineWidthBox->currentIndex(), 3);

    // A number below its minimum typed and OK pressed at once.
    d.HoldTimeEdit->setText(QStringLiteral("3"));
    const options::TOptionsResult r = d.Model().Apply(input, QDir(home.path()));
    EXPECT_TRUE(options::VerifyPassword(r.Options.LOWVALUE, "pw"));
    EXPECT_EQ(r.Options.SERCHECK, 1);
    EXPECT_EQ(r.Options.TIMEOUT, 10000);
    EXPECT_EQ(r.Options.PRCHANNAME, "");
}

// The fix page: the stream's address and port only while the stream is on, and OK refused
// (with the page shown) while its address is no IP address.
TEST(OptionsDialog, FixPageRefusesAStreamAddressThatIsNoIPAddress) {
    QTemporaryDir home;
    options::TOptionsInput input;
    options::TOptionsModel m;
    m.Fill(input, QDir(home.path()));
    TOptions d;
    d.Load(m);
    EXPECT_FALSE(d.GeodesicEnable->isChecked());
    EXPECT_FALSE(d.RejectEnable->isChecked());
    EXPECT_FALSE(d.CotEnable->isChecked());
    EXPECT_FALSE(d.CotAddress->isEnabled());
    EXPECT_EQ(d.CotAddress->text(), QStringLiteral("239.2.3.1"));
    EXPECT_EQ(d.CotPort->text(), QStringLiteral("6969"));

    d.GeodesicEnable->click();
    d.RejectEnable->click();
    d.CotEnable->click();
    EXPECT_TRUE(d.CotAddress->isEnabled());
    d.CotAddress->setText(QStringLiteral("tower.example"));
    d.CotPort->setText(QStringLiteral("4242"));
    {
        ScriptedResponder prompts;
        prompts.expect(options::kOptionsCaption, options::kBadCotAddress, platform::Answer::Ok);
        d.OkBtn->click();
        ASSERT_FALSE(prompts.seen().empty());
        EXPECT_EQ(prompts.seen().back().owner, &d); // the box opens over the dialog
    }
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.PageControl1->tabText(d.PageControl1->currentIndex()), QStringLiteral("Fix"));

    d.CotAddress->setText(QStringLiteral(" 127.0.0.1 "));
    d.OkBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const options::TOptionsResult r = d.Model().Apply(input, QDir(home.path()));
    EXPECT_TRUE(r.Options.GEODESIC);
    EXPECT_TRUE(r.Options.REJECT);
    EXPECT_TRUE(r.Options.COTSEND);
    EXPECT_EQ(r.Options.COTADDR, "127.0.0.1");
    EXPECT_EQ(r.Options.COTPORT, 4242);

    // With the stream off, the address is not looked at; Defaults turn the page off.
    d.CotEnable->click();
    d.CotAddress->setText(QStringLiteral("x"));
    EXPECT_TRUE(d.Model().Problem().empty());
    d.Button3->click();
    EXPECT_FALSE(d.GeodesicEnable->isChecked());
    EXPECT_EQ(d.CotAddress->text(), QStringLiteral("239.2.3.1"));
}

TEST(OptionsDialog, SoundListsPlayTheChosenFile) {
    QTemporaryDir home;
    QDir sounds(home.path());
    for (const char* n : {"a.wav", "b.wav"}) {
        QFile f(sounds.filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    options::TOptionsModel m;
    m.Fill({}, sounds);
    TOptions d;
    d.SoundsFolder = sounds;
    std::vector<QString> played;
    d.PlaySound = [&](const QString& p) { played.push_back(p); };
    d.Load(m);
    EXPECT_TRUE(played.empty()) << "filling the lists plays nothing";
    EXPECT_EQ(d.OneSoundSelect->count(), 2);
    EXPECT_TRUE(d.OneSoundSelect->isEnabled()) << "sounds are on by default";
    d.SoundEnable->click();
    EXPECT_FALSE(d.TwoSoundSelect->isEnabled());
    EXPECT_FALSE(d.OneFreq->isEnabled());
    emit d.TwoSoundSelect->activated(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], sounds.filePath(QStringLiteral("b.wav")));
}

TEST(FileManagerDialog, FramesStartAWeekBackAndDeleteReportsTheCount) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("log"));
    const QDateTime old = QDateTime::currentDateTime().addDays(-10);
    for (const char* n : {"log/a.log", "log/b.evt"}) {
        QFile f(home.filePath(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    TFileManagerDialog d{QDir(home.path())};
    EXPECT_EQ(d.windowTitle(), QStringLiteral("File Manager"));
    EXPECT_EQ(d.LogFileFrame->title(), QStringLiteral("Delete Log Files"));
    const qint64 back = d.LogFileFrame->BeginLimit().secsTo(d.LogFileFrame->EndLimit());
    EXPECT_NEAR(static_cast<double>(back), 7 * 86400.0, 3600.0 + 1); // a change of summer time
    EXPECT_TRUE(d.EventFileFrame->BeginDatePicker->isHidden());

    ScriptedResponder prompts;
    prompts.expect("Deleted", "0 Files Deleted", platform::Answer::Ok);
    d.DeleteBtn->click();
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("log/a.log"))));

    d.LogFileFrame->RangeButtons->button(1)->click();
    EXPECT_FALSE(d.LogFileFrame->BeginDatePicker->isHidden());
    EXPECT_TRUE(d.LogFileFrame->EndDatePicker->isHidden());
    d.EventFileFrame->RangeButtons->button(2)->click();
    EXPECT_FALSE(d.EventFileFrame->EndTimePicker->isHidden());
    d.EventFileFrame->SetBegin(old.addDays(-1));
    prompts.expect("Deleted", "2 Files Deleted", platform::Answer::Ok);
    d.DeleteBtn->click();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("log/a.log"))));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("log/b.evt"))));
    EXPECT_TRUE(prompts.verifyDone());
}

TEST(ViewCommForm, PanesShowTheNewestLinesAndKeepFillingWhileClosed) {
    commview::TCommLog log;
    auto form = std::make_unique<TViewCommForm>(log);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Communications"));
    // A tool window, above the console only: above every window it would cover the boxes.
    EXPECT_EQ(form->windowType(), Qt::Tool);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    int closed = 0;
    form->OnFormClose = [&] { ++closed; };
    form->show();
    const std::uint8_t poll[] = {0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD};
    for (int i = 0; i < 300; ++i)
        log.LogSent(poll);
    const std::uint8_t reply[] = {0x01, 0x00, 0x53, 0xFD};
    log.LogReceived(reply);
    EXPECT_EQ(form->Memo1->blockCount(), 256);
    EXPECT_EQ(form->Memo2->document()->firstBlock().text(),
              QStringLiteral("FE FE E0 01 00 53 FD H"));
    form->close();
    EXPECT_EQ(closed, 1);
    log.LogReceived(reply);
    form->show();
    EXPECT_EQ(form->Memo2->blockCount(), 2);
    // A new form over the same log shows what was collected.
    form.reset();
    log.LogReceived(reply); // no form: nothing to update, nothing breaks
    TViewCommForm again(log);
    EXPECT_EQ(again.Memo1->blockCount(), 256);
    EXPECT_EQ(again.Memo2->blockCount(), 3);
}
