// Every program and tool of the suite follows one command-line convention: --help and
// --version answer on standard output with status 0, an unknown option is refused by name with
// status 2, and none of them starts working or makes files on the way. Every windowed program
// ends on a hang-up as on SIGTERM, and says at start when its home cannot be written.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

const char* const kPrograms[] = {"Azimark",         "AzimarkServer", "Quorin",
                                 "Geoplate",        "Chanload",      "Dialset",
                                 "Ledgerly",        "dfsim",         "df_demomap",
                                 "poll_throughput", "map_bench",     "server_relay_bench"};

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome run(const QString& program, const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not end within 20 s";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(CommandLineConvention, EveryProgramAnswersHelpVersionAndRefusesUnknownOptions) {
    const QString bin = QStringLiteral(DF_BIN_DIR);
    int checked = 0;
    for (const char* name : kPrograms) {
        const QString exe = bin + "/" + name;
        if (!QFileInfo(exe).isExecutable())
            continue; // not built in this tree
        ++checked;
        SCOPED_TRACE(name);
        QTemporaryDir cwd;
        const Outcome help = run(exe, {"--help"}, cwd.path());
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: " + QByteArray(name)))
            << help.out.left(200).toStdString();
        EXPECT_TRUE(help.out.contains("--version"));

        const Outcome version = run(exe, {"--version"}, cwd.path());
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, QByteArray(name) + " " + DF_SUITE_VERSION_TEXT + "\n");

        const Outcome bad = run(exe, {"--no-such-option"}, cwd.path());
        EXPECT_EQ(bad.exitCode, 2) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains("no-such-option")) << bad.err.toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();

        // Nothing was written where the program was started ("--help" as a file name, a home).
        EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
    EXPECT_GE(checked, 1) << "no program found in " << bin.toStdString();
}

// The programs with windows, which stay up until they are told to end.
const char* const kWindowedPrograms[] = {"Azimark",  "AzimarkServer", "Quorin",  "Geoplate",
                                         "Chanload", "Dialset",       "Ledgerly"};

bool takesHome(const QString& exe) {
    QTemporaryDir cwd;
    return run(exe, {"--help"}, cwd.path()).out.contains("--home DIR");
}

// Whether the process has a handler of its own for `sig` (the mask of caught signals).
bool catches(qint64 pid, int sig) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1U;
    return false;
}

std::set<std::string> filesUnder(const QString& dir) {
    std::set<std::string> names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.insert(QDir(dir).relativeFilePath(it.next()).toStdString());
    return names;
}

struct Ending {
    int exitCode = -1;
    std::set<std::string> files; // in the home afterwards
};

// Waits until the program has its handler of the stop signals (it is past its start-up).
bool waitUntilStarted(const QProcess& p) {
    const QDeadlineTimer deadline(60000);
    while (!catches(p.processId(), SIGTERM)) {
        if (deadline.hasExpired() || p.state() != QProcess::Running)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Starts the program on a fresh home, sends it `sig` once it is up and waits for the end.
Ending endWith(const QString& exe, bool home, int sig) {
    QTemporaryDir dir;
    QStringList args;
    if (home)
        args << "--home" << dir.filePath("home");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(exe, args);
    Ending e;
    if (!p.waitForStarted(20000))
        return e;
    waitUntilStarted(p);
    ::kill(static_cast<pid_t>(p.processId()), sig);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return e;
    }
    e.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (home)
        e.files = filesUnder(dir.filePath("home"));
    return e;
}

TEST(CommandLineConvention, EveryWindowedProgramEndsOnAHangUpAsOnSigterm) {
    const QString bin = QStringLiteral(DF_BIN_DIR);
    for (const char* name : kWindowedPrograms) {
        const QString exe = bin + "/" + name;
        if (!QFileInfo(exe).isExecutable())
            continue;
        SCOPED_TRACE(name);
        const bool home = takesHome(exe);
        const Ending term = endWith(exe, home, SIGTERM);
        const Ending hup = endWith(exe, home, SIGHUP);
        EXPECT_EQ(term.exitCode, 0);
        EXPECT_EQ(hup.exitCode, term.exitCode);
        EXPECT_EQ(hup.files, term.files); // the settings written on the way out
    }
}

TEST(CommandLineConvention, EveryProgramWithAHomeSaysAtStartThatItCannotBeWritten) {
    const QString bin = QStringLiteral(DF_BIN_DIR);
    QTemporaryDir dir;
    // Root writes anywhere: the programs then run as nobody, for whom the folder is read-only.
    const bool root = ::geteuid() == 0;
    const QString home = dir.filePath("home"), userHome = dir.filePath("user");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(userHome));
    const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readable | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(home, readable));
    ASSERT_TRUE(QFile::setPermissions(userHome, readable | QFile::WriteOwner | QFile::WriteGroup |
                                                    QFile::WriteOther));
    for (const char* name : kWindowedPrograms) {
        const QString exe = bin + "/" + name;
        if (!QFileInfo(exe).isExecutable() || !takesHome(exe))
            continue;
        SCOPED_TRACE(name);
        QProcess p;
        p.setWorkingDirectory(userHome);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", userHome);
        env.remove("XDG_CONFIG_HOME");
        p.setProcessEnvironment(env);
        const QStringList args{"--home", home};
        if (root)
            p.start("setpriv",
                    QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", exe} + args);
        else
            p.start(exe, args);
        ASSERT_TRUE(p.waitForStarted(20000));
        // What it says at start is in the pipe before it is up.
        EXPECT_TRUE(waitUntilStarted(p));
        const QByteArray expected =
            QByteArray(name) + ": the home folder '" + home.toLocal8Bit() + "' cannot be written";
        QByteArray err;
        const QDeadlineTimer drained(5000);
        while (!err.contains(expected) && !drained.hasExpired()) {
            p.waitForReadyRead(50);
            err += p.readAllStandardError();
        }
        EXPECT_TRUE(err.contains(expected)) << err.toStdString();
        p.terminate();
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished();
    }
}

} // namespace
