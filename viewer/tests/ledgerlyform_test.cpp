// The window as a user meets it: today's log opening by itself, the table
// filling as it scrolls, the menu open, Help, and the working copy gone at
// exit; then the program itself, ended by a signal.
#include "logfixture.h"

#include "ledgerlyform.h"

#include "platform/guide.h"
#include "platform/programhome.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QProcess>
#include <QScrollBar>
#include <sys/resource.h>

#include <csignal>

namespace viewertest {
namespace {

using testsupport::waitUntil;

class FormTest : public LogFolder {
protected:
    QString today() const { return "log/" + viewer::bearingLogFileName(QDate::currentDate()); }
    QAction* action(viewer::TLedgerlyForm& form, const char* name) {
        auto* a = form.findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    testsupport::ScriptedResponder prompts_;
    testsupport::ScriptedFileChooser files_;
};

TEST_F(FormTest, TodaysLogOpensByItselfAndScrollingLoadsTheRest) {
    platform::ScopedProgramHome home(dir_.path());
    write(today(), logOf(150));
    viewer::TLedgerlyForm form;
    EXPECT_EQ(form.windowTitle(), "Ledgerly");
    auto* grid = form.findChild<viewer::TLogGrid*>("LogDataGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->headerData(6, Qt::Horizontal).toString(), "S Meter");
    EXPECT_EQ(grid->columnWidth(3), 163);
    EXPECT_TRUE(form.FileTimer().isActive());
    EXPECT_EQ(form.FileTimer().interval(), 200);
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.Table().filledRows() == 100; }));
    EXPECT_FALSE(form.FileTimer().isActive()); // once only
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "L150");
    const QString azm = viewer::workingCopyPath(path(today()));
    EXPECT_TRUE(QFile::exists(azm));

    // Rows out of view are not read.
    testsupport::pumpFor(50);
    EXPECT_EQ(form.Table().filledRows(), 100);

    // Drawing the last filled row reads the next step.
    grid->scrollToBottom();
    ASSERT_TRUE(waitUntil([&] { return form.Table().filledRows() == 150; }));
    grid->scrollToBottom();
    testsupport::pumpFor(50);
    EXPECT_EQ(form.Table().filledRows(), 150);
    EXPECT_EQ(grid->model()->index(149, 0).data().toString(), "L1");

    action(form, "Exit1")->trigger();
    EXPECT_FALSE(QFile::exists(azm));
    EXPECT_TRUE(QFile::exists(path(today())));
}

TEST_F(FormTest, NoLogTodayLeavesTheTableEmpty) {
    platform::ScopedProgramHome home(dir_.path());
    viewer::TLedgerlyForm form;
    form.show();
    ASSERT_TRUE(waitUntil([&] { return !form.FileTimer().isActive(); }));
    EXPECT_FALSE(form.Table().isOpen());
    EXPECT_EQ(form.LogDataGrid()->model()->rowCount(), 1);
}

TEST_F(FormTest, MenuOpenReplacesTheLogAndItsCopy) {
    platform::ScopedProgramHome home(dir_.path());
    const QString a = write("log/2026121.log", logOf(3));
    const QString b = write("log/2026122.log", kHeading + "t\td\tsite\r\n");
    viewer::TLedgerlyForm form;
    form.FileTimer().stop();

    files_.expect(platform::FileRequest::Kind::OpenFile, "Select Log File", a);
    action(form, "OpenLogFile1")->trigger();
    EXPECT_EQ(files_.seen().back().filter, "log|*.log");
    EXPECT_EQ(files_.seen().back().startFolder, path("log"));
    EXPECT_EQ(form.Table().filledRows(), 3);

    files_.expect(platform::FileRequest::Kind::OpenFile, "Select Log File", std::nullopt);
    action(form, "OpenLogFile1")->trigger();
    EXPECT_EQ(form.Table().logPath(), a); // cancel keeps what is shown

    files_.expect(platform::FileRequest::Kind::OpenFile, "Select Log File", b);
    action(form, "OpenLogFile1")->trigger();
    EXPECT_FALSE(QFile::exists(path("log/2026121.azm")));
    EXPECT_EQ(form.Table().rowFields(0)[2], "site");

    // A log that vanished before it could be opened: said, and the table empty.
    files_.expect(platform::FileRequest::Kind::OpenFile, "Select Log File", path("log/gone.log"));
    prompts_.expect("File Open Error", testsupport::TextMatch::contains("gone.log"),
                    platform::Answer::Ok);
    action(form, "OpenLogFile1")->trigger();
    EXPECT_FALSE(form.Table().isOpen());
    EXPECT_FALSE(QFile::exists(path("log/2026122.azm")));
}

TEST_F(FormTest, HelpOpensTheGuidePage) {
    viewer::TLedgerlyForm form;
    form.FileTimer().stop();
    QUrl shown;
    platform::ScopedGuideOpener opener([&](const QUrl& url) {
        shown = url;
        return true;
    });
    action(form, "Contents1")->trigger();
    EXPECT_TRUE(shown.isLocalFile());
    EXPECT_TRUE(shown.toLocalFile().endsWith("doc/guide/ledgerly.html"))
        << shown.toString().toStdString();
}

// The program: started as the console starts it, ended by a signal.
TEST_F(FormTest, ProgramDeletesItsCopyOnSignals) {
    const QString exe = QCoreApplication::applicationDirPath() + "/Ledgerly";
    for (int sig : {SIGTERM, SIGINT}) {
        write(today(), logOf(20));
        const QString azm = viewer::workingCopyPath(path(today()));
        QProcess p;
        p.start(exe, {"--home", dir_.path()});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(azm); }, 10000)) << sig;
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 0) << sig;
        EXPECT_FALSE(QFile::exists(azm)) << sig;
    }
}

// Under a file-size limit smaller than the log, the working copy cannot be made: the program
// says which file and why, and goes on running (it is not killed by SIGXFSZ).
TEST_F(FormTest, AFileSizeLimitIsReportedNotFatal) {
    const QString exe = QCoreApplication::applicationDirPath() + "/Ledgerly";
    write(today(), logOf(3000)); // about 200 KB
    QProcess p;
    p.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(exe, {"--home", dir_.path()});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    const bool said = waitUntil(
        [&] {
            err += p.readAllStandardError();
            return err.contains("File too large") || p.state() != QProcess::Running;
        },
        10000);
    EXPECT_TRUE(said);
    ASSERT_EQ(p.state(), QProcess::Running) << "ended: " << p.exitStatus() << " " << p.exitCode();
    const QString name = QFileInfo(today()).fileName();
    EXPECT_TRUE(err.contains("Cannot copy log file \"" + name.toUtf8() + "\". File too large"))
        << err.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
}

// "Open With" from the file manager: the log named on the command line, not today's.
TEST_F(FormTest, ProgramOpensTheLogNamedOnItsCommandLine) {
    write(today(), logOf(20));
    write("log/20261224.log", logOf(5));
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QCoreApplication::applicationDirPath() + "/Ledgerly",
            {"--home", dir_.path(), "log/20261224.log"}); // relative to where it starts
    ASSERT_TRUE(p.waitForStarted());
    const QString named = viewer::workingCopyPath(path("log/20261224.log"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(named); }, 10000));
    EXPECT_FALSE(QFile::exists(viewer::workingCopyPath(path(today()))));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(Program, CommandLine) {
    const QString exe = QCoreApplication::applicationDirPath() + "/Ledgerly";
    struct Case {
        QStringList args;
        int status;
        const char* out;
    };
    for (const Case& c : {Case{{"--help"}, 0, "--home DIR"}, Case{{"--version"}, 0, "Ledgerly "},
                          Case{{"--bogus"}, 2, "bogus"}, Case{{"one.log", "stray"}, 2, "stray"}}) {
        QProcess p;
        p.start(exe, c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        const QString all =
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_TRUE(all.contains(c.out)) << all.toStdString();
    }
}

} // namespace
} // namespace viewertest
