#include "platform/programhome.h"
#include "qtwait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using platform::homeOption;

TEST(ProgramHome, HomeOption) {
    struct Case {
        QStringList args;
        std::optional<QString> home;
        QStringList rest;
    };
    const Case cases[] = {
        {{"Azimark"}, std::nullopt, {"Azimark"}},
        {{"Azimark", "--home", "/data/a", "--run"}, "/data/a", {"Azimark", "--run"}},
        {{"Azimark", "--home=/data/b"}, "/data/b", {"Azimark"}},
        {{"Azimark", "--home", "/x", "--home", "/y"}, "/y", {"Azimark"}},
        {{"Azimark", "--home"}, QString(), {"Azimark"}},
        {{"--home", "--run"}, std::nullopt, {"--home", "--run"}}, // argv[0] is the program
        {{"Azimark", "--homeless"}, std::nullopt, {"Azimark", "--homeless"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(homeOption(c.args), c.home);
        EXPECT_EQ(platform::withoutHomeOption(c.args), c.rest);
    }
}

TEST(ProgramHome, DefaultsToTheExecutablesFolderAndMovesWithTheOption) {
    QTemporaryDir tmp;
    EXPECT_TRUE(platform::initProgramHome(QStringList{"prog"}));
    EXPECT_EQ(platform::programHome().path(), QCoreApplication::applicationDirPath());

    const QString wanted = tmp.filePath("new/home");
    EXPECT_TRUE(platform::initProgramHome({"prog", "--home", wanted}));
    EXPECT_TRUE(QFileInfo(wanted).isDir()); // created
    EXPECT_EQ(platform::besideProgram("AzimarkServer.ini"), wanted + "/AzimarkServer.ini");

    EXPECT_FALSE(platform::initProgramHome({"prog", "--home"}));
    EXPECT_EQ(platform::programHome().path(), QCoreApplication::applicationDirPath());

    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(platform::initProgramHome({"prog", "--home", tmp.filePath("file/sub")}));
    platform::initProgramHome(QStringList{"prog"});
}

TEST(ProgramHome, ARelativeHomeIsTakenFromTheCurrentFolder) {
    QTemporaryDir tmp;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    EXPECT_TRUE(platform::initProgramHome({"prog", "--home", "rel"}));
    QDir::setCurrent(old); // the home stays where it was resolved
    EXPECT_EQ(platform::programHome().path(), QDir(tmp.path()).filePath("rel"));
    {
        platform::ScopedProgramHome scoped("/elsewhere");
        EXPECT_EQ(platform::besideProgram("x"), "/elsewhere/x");
    }
    EXPECT_EQ(platform::programHome().path(), QDir(tmp.path()).filePath("rel"));
    platform::initProgramHome(QStringList{"prog"});
}

// A signal sent to the process goes to any of its threads that has it unblocked, and is handled
// there whenever that thread next runs: on a busy machine, long after kill() returned. A signal
// a thread sends itself is handled before pthread_kill() returns, so the tests know it has
// been taken when they go on; sent from a worker thread to itself, it is taken off the UI thread.
void RaiseOnAnotherThread(int sig) {
    std::thread([sig] { ::pthread_kill(::pthread_self(), sig); }).join();
}

TEST(TerminationSignals, SigtermSigintAndSighupCallTheFunctionOnTheUiThreadOnce) {
    std::vector<int> got;
    bool onUi = true;
    {
        platform::TerminationSignals closer([&](int sig) {
            onUi = onUi && QThread::currentThread() == qApp->thread();
            got.push_back(sig);
            if (got.size() == 1) {
                // A second signal while closing (a prompt is up) does not re-enter.
                RaiseOnAnotherThread(SIGINT);
                QCoreApplication::processEvents(); // the notifier sees it at once
                testsupport::pumpFor(50);
            }
        });
        ASSERT_TRUE(closer.active());
        platform::TerminationSignals second([](int) {});
        EXPECT_FALSE(second.active());

        RaiseOnAnotherThread(SIGTERM);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !got.empty(); }));
        testsupport::pumpFor(20);
        EXPECT_EQ(got, std::vector<int>{SIGTERM});

        RaiseOnAnotherThread(SIGINT);
        ASSERT_TRUE(testsupport::waitUntil([&] { return got.size() == 2; }));
        EXPECT_EQ(got[1], SIGINT);

        RaiseOnAnotherThread(SIGHUP);
        ASSERT_TRUE(testsupport::waitUntil([&] { return got.size() == 3; }));
        EXPECT_EQ(got[2], SIGHUP);
        EXPECT_TRUE(onUi);
    }
    struct sigaction now {};
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig; // the disposition before
    }

    // Started with nohup: the hang-up stays ignored.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &now);
    {
        platform::TerminationSignals closer([](int) {});
        struct sigaction during {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
    }
    ::sigaction(SIGHUP, &now, nullptr);
}

class StartProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Writes its working folder and each argument on a line, then renames
        // the file into place so the test sees it complete.
        QFile script(dir.filePath("Ledgerly"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nout=\"$1\"; shift\n"
                     "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                     "mv \"$out.tmp\" \"$out\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile plain(dir.filePath("notexec"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
};

TEST_F(StartProgram, ArgumentsArePassedAsTheyAreNeverThroughAShell) {
    const QString out = dir.filePath("out.txt");
    const QStringList args = {out, "two words", "$(touch pwned)", "a;b|c", "'quoted\"", ""};
    qint64 pid = 0;
    ASSERT_TRUE(platform::startProgram(QDir(dir.path()), "Ledgerly.exe", args, dir.path(), &pid));
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(out); }, 10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    const QStringList expected = {QDir(dir.path()).canonicalPath(),
                                  "two words",
                                  "$(touch pwned)",
                                  "a;b|c",
                                  "'quoted\"",
                                  "",
                                  ""};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

TEST_F(StartProgram, RefusesNamesThatAreNotAProgramInTheFolder) {
    const QDir folder(dir.path());
    for (const char* name :
         {"", "missing", "notexec", "../Ledgerly", "sub/Ledgerly", "..", "/bin/sh"})
        EXPECT_FALSE(platform::startProgram(folder, name)) << name;
}

TEST(ProgramHome, InstalledProgramsKeepTheirFilesInTheUsersDataFolderSeededOnce) {
    QTemporaryDir tmp;
    const QString prefix = tmp.filePath("usr");
    ASSERT_TRUE(QDir().mkpath(prefix + "/bin"));
    ASSERT_TRUE(QDir().mkpath(prefix + "/share/dfsuite/Map"));
    ASSERT_TRUE(QDir().mkpath(prefix + "/share/dfsuite/sounds"));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(prefix + "/share/dfsuite/Map/Demo.map", "shipped");
    write(prefix + "/share/dfsuite/sounds/down.wav", "RIFF");

    // A build folder (no share/dfsuite beside it) keeps the executable's folder.
    EXPECT_EQ(platform::installedDataFolder(tmp.filePath("build/bin")), QString());
    EXPECT_EQ(platform::defaultHome(tmp.filePath("build/bin")), tmp.filePath("build/bin"));

    EXPECT_EQ(platform::installedDataFolder(prefix + "/bin"), prefix + "/share/dfsuite");
    qputenv("XDG_DATA_HOME", tmp.filePath("data").toLocal8Bit());
    const QString home = platform::defaultHome(prefix + "/bin");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(home, tmp.filePath("data/dfsuite"));

    ASSERT_TRUE(platform::seedHome(home, prefix + "/share/dfsuite"));
    EXPECT_TRUE(QFileInfo::exists(home + "/Map/Demo.map"));
    EXPECT_TRUE(QFileInfo::exists(home + "/sounds/down.wav"));
    // The user's own changes survive later starts: a seeded folder is never copied again.
    write(home + "/Map/Demo.map", "edited");
    QFile::remove(home + "/sounds/down.wav");
    ASSERT_TRUE(platform::seedHome(home, prefix + "/share/dfsuite"));
    QFile f(home + "/Map/Demo.map");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "edited");
    EXPECT_FALSE(QFileInfo::exists(home + "/sounds/down.wav"));
}
