// The simulator first: one of its headers names a function "emit", which Qt defines as a
// keyword macro.
#include "sim/simulator.h"
// The administrator lock, the options dialog, the file manager and the communications view
// in the console's window, driven as an operator would. Passwords are compared with
// EXPECT_TRUE only, so that no failure prints one.
#include "azimarkform.h"

#include "filemanagerdlg.h"
#include "optionsdlg.h"
#include "viewcomm.h"

#include "controls/numedit.h"
#include "geo/latlong.h"
#include "platform/programhome.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using azimark::TAzimarkForm;
using testsupport::ScriptedResponder;
using testsupport::waitUntil;

const std::string kSecret = "Osprey-7";

std::string legacyForm(const std::string& password) {
    return options::LegacyEncode(password);
}

class WindowLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        home_ = std::make_unique<platform::ScopedProgramHome>(dir_.path());
    }
    void TearDown() override {
        form_.reset();
        home_.reset();
        qunsetenv("DFSUITE_PORTS");
    }
    void writeConfig(const std::string& text) {
        QFile f(dir_.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    QByteArray configBytes() const {
        QFile f(dir_.filePath("Azimark.INI"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::string storedOnDisk() const {
        return platform::IniFile(dir_.filePath("Azimark.INI").toStdString())
            .readString("OPTIONS", "LOWVALUE");
    }
    // Opens the window; the password entry types the queued texts and counts its showings.
    TAzimarkForm& open() {
        form_ = std::make_unique<TAzimarkForm>();
        form_->AskPassword = [this](const options::TPasswordRequest& r) {
            ++asked_;
            options::TPasswordEntry e;
            if (!typed_.empty()) {
                e.First = typed_.front();
                typed_.erase(typed_.begin());
            }
            e.Second = r.Twice ? e.First : std::string();
            return e;
        };
        return *form_;
    }
    QAction* action(const char* name) {
        auto* a = form_->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The password must not be in any file of the home.
    void expectSecretInNoFile() {
        QDirIterator it(dir_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(kSecret)))
                << it.filePath().toStdString();
            EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(legacyForm(kSecret))))
                << it.filePath().toStdString();
        }
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    ScriptedResponder prompts_;
    std::unique_ptr<TAzimarkForm> form_;
    int asked_ = 0;
    std::vector<std::string> typed_;
};

// Set by an earlier installation in the reversible form; the console starts without asking,
// replaces the stored form by its hash at once, asks when a protected command is chosen,
// refuses a wrong password, survives a restart, and lets the lock be cleared.
TEST_F(WindowLock, PasswordRoundTripMigratesTheReversibleForm) {
    writeConfig("[COM]\r\nCOMPORT=2\r\n[OPTIONS]\r\nLOWVALUE=" + legacyForm(kSecret) +
                "\r\nSERCHECK=1\r\n");
    TAzimarkForm& form = open();
    EXPECT_EQ(asked_, 0) << "start-up selects the stored port without asking";
    EXPECT_EQ(form.Port(), "Com3");
    const std::string stored = storedOnDisk();
    ASSERT_TRUE(options::IsHashedForm(stored)) << "the reversible form left the file at once";
    EXPECT_TRUE(options::VerifyPassword(stored, kSecret));
    expectSecretInNoFile();

    // Right password: the port changes.
    typed_ = {kSecret};
    action("COM41")->trigger();
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(form.Port(), "Com4");
    // Wrong password: refused, the port and its item stay.
    prompts_.expect("Password Error", "Incorrect password entered", platform::Answer::Ok);
    typed_ = {"osprey-7"};
    action("COM51")->trigger();
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(form.Port(), "Com4");
    EXPECT_TRUE(action("COM41")->isChecked());
    EXPECT_TRUE(prompts_.verifyDone());

    // Restart: the hash is read back as it is and still unlocks.
    form_->close();
    form_.reset();
    EXPECT_EQ(storedOnDisk(), stored);
    TAzimarkForm& again = open();
    asked_ = 0;
    EXPECT_EQ(again.Port(), "Com4");
    EXPECT_TRUE(again.Options().LOWVALUE == stored);

    // Clear the lock in the options dialog (it asks first).
    typed_ = {kSecret};
    again.RunOptionsDialog = [](azoptforms::TOptions& d) {
        EXPECT_TRUE(d.AdminEnable->isChecked());
        d.AdminEnable->click();
        return int(QDialog::Accepted);
    };
    action("Options1")->trigger();
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(storedOnDisk(), "");
    EXPECT_EQ(platform::IniFile(dir_.filePath("Azimark.INI").toStdString())
                  .readInteger("OPTIONS", "SERCHECK", 0),
              1)
        << "the flags stay stored";
    // No lock: the port changes without a question.
    action("COM61")->trigger();
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(again.Port(), "Com6");
    expectSecretInNoFile();
}

// A value marked as a hash that cannot be checked (edited, cut, or naming a cost beyond the
// limits) is never taken for the reversible form: it stays in the file byte for byte, the
// console says once at start-up that it is damaged, and every protected command stays locked
// without asking for a password that could never be right.
TEST_F(WindowLock, DamagedStoredHashIsKeptAndKeepsTheLock) {
    const std::string good = options::HashPassword(kSecret);
    const std::string salt = good.substr(good.rfind('$', good.rfind('$') - 1));
    const std::string damaged[] = {
        "H1:$argon2id$v=19$m=999999999,t=2,p=1" + salt,
        "H1:$argon2id$v=19$m=65536,t=99,p=1" + salt,
        good.substr(0, 20),
        "H1:Osprey-7",
    };
    for (const std::string& stored : damaged) {
        SCOPED_TRACE(stored);
        const std::string text =
            "[COM]\r\nCOMPORT=2\r\n[OPTIONS]\r\nLOWVALUE=" + stored + "\r\nSERCHECK=1\r\n";
        writeConfig(text);
        const QByteArray before = configBytes();
        prompts_.expect("Password Error", testsupport::TextMatch::contains("damaged"),
                        platform::Answer::Ok);
        TAzimarkForm& form = open();
        EXPECT_TRUE(prompts_.verifyDone());
        EXPECT_EQ(configBytes(), before) << "nothing was written at start-up";
        EXPECT_TRUE(form.Options().LOWVALUE == stored);

        typed_ = {kSecret};
        prompts_.expect("Password Error", testsupport::TextMatch::contains("damaged"),
                        platform::Answer::Ok);
        action("COM41")->trigger();
        EXPECT_EQ(asked_, 0);
        EXPECT_EQ(form.Port(), "Com3");
        form.RunOptionsDialog = [](azoptforms::TOptions&) {
            ADD_FAILURE() << "the options dialog opened";
            return int(QDialog::Rejected);
        };
        prompts_.expect("Password Error", testsupport::TextMatch::contains("damaged"),
                        platform::Answer::Ok);
        action("Options1")->trigger();
        EXPECT_TRUE(prompts_.verifyDone());
        form_->close();
        form_.reset();
        EXPECT_TRUE(storedOnDisk() == stored) << "the value was rewritten";
    }
}

// While the lock is set, every protected command of the window asks exactly once per use,
// whatever the answer; an unprotected one and any command without a lock never ask.
TEST_F(WindowLock, ProtectedCommandsAskOncePerUse) {
    struct Case {
        const char* item;
        const char* flag; // key of the protect flag; nullptr: always protected
    } const cases[] = {
        {"COM21", "SERCHECK"},          {"COM81", "SERCHECK"}, {"N25ms1", "SAMPCHECK"},
        {"Auto1", "SAMPCHECK"},         {"Options1", nullptr}, {"Channels1", "CHANCHECK"},
        {"ScanChannels1", "SCANCHECK"},
    };
    const std::string hashed = options::HashPassword(kSecret);
    for (const bool locked : {true, false}) {
        for (const bool flagOn : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.item) + (locked ? " locked" : " open") +
                             (flagOn ? " flag on" : " flag off"));
                std::string text = "[OPTIONS]\r\nLOWVALUE=" + (locked ? hashed : "") + "\r\n";
                if (c.flag)
                    text += std::string(c.flag) + "=" + (flagOn ? "1" : "0") + "\r\n";
                writeConfig(text);
                TAzimarkForm& form = open();
                form.RunOptionsDialog = [](azoptforms::TOptions&) {
                    return int(QDialog::Rejected);
                };
                form.RunChannelDialog = [](dialogs::TChannelForm&) { return false; };
                form.RunScanDialog = [](azimark::TScanDialog&) { return false; };
                asked_ = 0;
                const bool asks = locked && (flagOn || !c.flag);
                for (int use = 1; use <= 2; ++use) {
                    typed_ = {use == 1 ? kSecret : "wrong"};
                    if (asks && use == 2)
                        prompts_.expect("Password Error", "Incorrect password entered",
                                        platform::Answer::Ok);
                    action(c.item)->trigger();
                    EXPECT_EQ(asked_, asks ? use : 0);
                }
                EXPECT_TRUE(prompts_.verifyDone());
                form_.reset();
            }
        }
    }
}

// Cancel leaves the lock as it was, also when a password was set in the dialog meanwhile; OK
// applies the pages to the running console.
TEST_F(WindowLock, OptionsDialogCancelKeepsTheLockAndOkApplies) {
    writeConfig("[CHANNELS]\r\nNUMCHANNELS=2\r\nNAME1=Tower\r\nNAME2=Ground\r\nENABLED2=0\r\n");
    TAzimarkForm& form = open();
    typed_ = {"fresh"};
    form.RunOptionsDialog = [](azoptforms::TOptions& d) {
        d.AdminEnable->click(); // a new password, typed twice
        EXPECT_TRUE(d.AdminEnable->isChecked());
        return int(QDialog::Rejected);
    };
    action("Options1")->trigger();
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(form.Options().LOWVALUE.empty());

    // A virtual site placed before takes the new colour and width too.
    sites::TVirtualSite& placed =
        form.Sites().NewVirtualSite(geo::TLocation::fromDegrees(47.5, -122.3));
    form.RunOptionsDialog = [](azoptforms::TOptions& d) {
        d.PollTimeEdit->setText("800");
        d.PollResponsesEdit->setText("4");
        d.DimTimeEdit->setText("12");
        d.ColorBox->setCurrentIndex(1);
        d.LineWidthBox->setCurrentIndex(5);
        d.PriorityChan->click();
        d.PriorityChanSel->setCurrentIndex(1);
        emit d.PriorityChanSel->activated(1);
        d.PHoldTime->setText("45");
        return int(QDialog::Accepted);
    };
    action("Options1")->trigger();
    EXPECT_EQ(form.Options().POLLTIME, 800);
    EXPECT_EQ(form.Engine().POLLTIME, 800u);
    EXPECT_EQ(form.Engine().RESPONSELIMIT, 4);
    EXPECT_EQ(form.Sites().DimTime, 12000u);
    EXPECT_EQ(form.Sites().VirtualColour, sites::kSiteColours[1].Value);
    EXPECT_EQ(form.Sites().VirtualLineWidth, 6);
    EXPECT_EQ(placed.Colour(), sites::kSiteColours[1].Value);
    EXPECT_EQ(placed.LineWidth(), 6);
    EXPECT_EQ(form.Options().PRCHANNAME, "Ground");
    EXPECT_EQ(form.Options().PRINTERVAL, 45000);
    // The priority channel was disabled; choosing it enabled it (it is in the Channel menu).
    const platform::IniFile disk(dir_.filePath("Azimark.INI").toStdString());
    EXPECT_EQ(disk.readInteger("CHANNELS", "ENABLED2", 0), 1);
    EXPECT_EQ(disk.readInteger("OPTIONS", "POLLTIME", 0), 800);
    EXPECT_EQ(disk.readInteger("SITES", "VIRTWIDTH", 0), 6);
}

TEST_F(WindowLock, FileManagerDeletesOnlyInsideTheLogFolders) {
    TAzimarkForm& form = open();
    QDir(dir_.path()).mkpath("log/Events");
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    for (const char* n : {"log/a.log", "log/Events/b.evt", "c.log"}) {
        QFile f(dir_.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(dir_.filePath("c.log"), dir_.filePath("log/up.log")));
    int shown = 0;
    form.RunFileManagerDialog = [&](azoptforms::TFileManagerDialog& d) {
        ++shown;
        d.LogFileFrame->SetChoice(filemanager::TRangeChoice::ModifiedBefore);
        d.EventFileFrame->SetChoice(filemanager::TRangeChoice::ModifiedBefore);
        d.DeleteBtn->click();
        return int(QDialog::Accepted);
    };
    prompts_.expect("Deleted", "2 Files Deleted", platform::Answer::Ok);
    action("F1")->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(QFile::exists(dir_.filePath("log/a.log")));
    EXPECT_FALSE(QFile::exists(dir_.filePath("log/Events/b.evt")));
    EXPECT_TRUE(QFile::exists(dir_.filePath("c.log")));
    EXPECT_TRUE(QFileInfo(dir_.filePath("log/up.log")).isSymLink());
}

// The files the console has open or writes to today are neither deleted nor counted, even
// when the ranges cover them: the recording open in the Playback window, today's bearing log
// and event log, and the playback file being recorded.
TEST_F(WindowLock, FileManagerKeepsTheFilesInUse) {
    writeConfig("[SITES]\r\nNUMSITE=1\r\nNAME1=Unit1\r\nLATITUDE1=" +
                geo::TLatitude::fromDegrees(47.80).ToText() +
                "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-122.30).ToText() +
                "\r\nDFADDR1=01\r\n[VIEW]\r\nLOGGING=1\r\nEVTLOG=1\r\n"
                "[OPTIONS]\r\nPLAYBACK=1\r\nRECORD=0\r\n");
    TAzimarkForm& form = open();
    // A recording of an earlier day, replayed in the window.
    ASSERT_TRUE(form.Recorder().StartRecording());
    ASSERT_TRUE(form.Recorder().WriteRecord(-1, 0, 90, 5));
    const QString earlier = dir_.filePath("log/Playback/earlier.bpb");
    ASSERT_TRUE(QFile::rename(form.Recorder().FileName(), earlier));
    form.Recorder().StopRecording();
    ASSERT_TRUE(form.Recorder().StartRecording()); // today's, being written
    const QString recording = form.Recorder().FileName();
    ASSERT_TRUE(form.BearingLog().WriteBearing({"Unit1", std::nullopt, 90, 5}));
    ASSERT_TRUE(form.WriteEvent("Unit1 is now up\r\n"));
    const QString bearingLog = form.BearingLog().FileName(QDate::currentDate());
    const QString eventLog = form.EventLog().FileName(QDate::currentDate());
    ASSERT_TRUE(form.OpenPlayback(earlier));
    // One file of each kind that is in nobody's use.
    QDir(dir_.path()).mkpath("log/Events");
    for (const char* n : {"log/stale.log", "log/Playback/stale.bpb", "log/Events/stale.evt"}) {
        QFile f(dir_.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    form.RunFileManagerDialog = [&](azoptforms::TFileManagerDialog& d) {
        for (auto* frame : {d.LogFileFrame, d.PlaybackFileFrame, d.EventFileFrame}) {
            frame->SetChoice(filemanager::TRangeChoice::ModifiedBefore);
            frame->SetBegin(QDateTime::currentDateTime().addDays(1));
        }
        d.DeleteBtn->click();
        return int(QDialog::Accepted);
    };
    prompts_.expect("Deleted", "3 Files Deleted", platform::Answer::Ok);
    action("F1")->trigger();
    EXPECT_TRUE(prompts_.verifyDone());
    for (const QString& kept : {earlier, recording, bearingLog, eventLog})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
}

// The communications view during a simulated run: every command written and every reply
// assembled, received lines with the preamble and the console's address put back, the panes
// filling while the window is closed, the menu item following the window.
TEST_F(WindowLock, CommunicationsViewDuringASimulatedRun) {
    sim::Scenario s;
    s.seed = 5;
    sim::TransmitterSpec t;
    t.position = {47.50, -122.30};
    s.transmitters = {t};
    sim::LineSpec l;
    l.name = "main";
    l.baud = 2400;
    sim::UnitSpec u;
    u.name = "Unit1";
    u.address = 1;
    u.position = {47.80, -122.30};
    u.turnaroundMs = 5;
    l.units.push_back(u);
    s.lines = {l};
    QTemporaryDir links;
    sim::SimulatorOptions o;
    o.linkDir = links.path().toStdString();
    sim::Simulator simulator(std::move(s), std::move(o));
    std::string err;
    ASSERT_TRUE(simulator.start(&err)) << err;
    qputenv("DFSUITE_PORTS", QByteArray("COM1=") + simulator.line("main")->path().c_str());
    writeConfig("[SITES]\r\nNUMSITE=1\r\nNAME1=Unit1\r\nLATITUDE1=" +
                geo::TLatitude::fromDegrees(47.80).ToText() +
                "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-122.30).ToText() +
                "\r\nDFADDR1=01\r\n[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" DF_DEMO_MAP
                "\r\n[COM]\r\nCOMPORT=0\r\n[OPTIONS]\r\nPOLLTIME=200\r\nSOUNDALERT=0\r\n");
    TAzimarkForm& form = open();
    form.show();
    action("DisplayCommunicationsData1")->trigger();
    EXPECT_TRUE(action("DisplayCommunicationsData1")->isChecked());
    EXPECT_TRUE(form.ViewComm().isVisible());
    form.findChild<QToolButton*>("RunBtn")->click();

    const commview::TCommLog& log = form.CommLog();
    const auto& sent = log.Lines(commview::TPane::Sent);
    const auto& received = log.Lines(commview::TPane::Received);
    // Polls of unit 1 go out as written and are answered.
    const auto polled = [&] {
        return std::count(sent.begin(), sent.end(), "FE FE 01 E0 00 FD H") >= 3;
    };
    ASSERT_TRUE(waitUntil(polled, 15000));
    for (const std::string& line : sent) {
        EXPECT_TRUE(line.starts_with("FE FE 01 E0 ")) << line;
        EXPECT_TRUE(line.ends_with(" FD H")) << line;
    }
    // Replies are handed in from the unit's address on; the line shows the whole frame's start.
    ASSERT_FALSE(received.empty());
    for (const std::string& line : received)
        EXPECT_TRUE(line.starts_with("FE FE E0 01 ")) << line;
    EXPECT_TRUE(form.ViewComm().Memo2->document()->firstBlock().text().startsWith("FE FE E0 01 "));

    form.ViewComm().close();
    EXPECT_FALSE(action("DisplayCommunicationsData1")->isChecked());
    const std::size_t before = log.Trace().size();
    ASSERT_TRUE(waitUntil([&] { return log.Trace().size() >= before + 4; }, 10000));
    action("DisplayCommunicationsData1")->trigger();
    EXPECT_EQ(static_cast<std::size_t>(form.ViewComm().Memo1->blockCount()),
              log.Lines(commview::TPane::Sent).size());
    form.findChild<QToolButton*>("OffBtn")->click();
    form.close();
}

} // namespace
