// The program itself: its command line, a clean close on SIGTERM and SIGINT while its
// connection dialog is up at start-up, and a start without any display.
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

QProcess* start(QProcess& p, const QStringList& args, const QString& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DFSUITE_CONFIG_HOME", config);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORIN_BIN), args);
    return &p;
}

TEST(QuorinProgram, CommandLine) {
    QTemporaryDir cfg;
    struct Case {
        QStringList args;
        int status;
        const char* out;
    } cases[] = {
        {{"--help"}, 0, "--home DIR"},
        {{"--version"}, 0, "Quorin "},
        {{"--frobnicate"}, 2, "frobnicate"},
        {{"extra"}, 2, "extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        start(p, c.args, cfg.path());
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.status);
        const QString all =
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_TRUE(all.contains(QLatin1String(c.out))) << all.toStdString();
    }
}

TEST(QuorinProgram, ClosesCleanlyOnASignal) {
    struct Case {
        int sig;
        bool home; // settings in the home, else in the per-user registry file
    } cases[] = {{SIGTERM, true}, {SIGINT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        QTemporaryDir home, cfg;
        QProcess p;
        start(p, c.home ? QStringList{"--home", home.path()} : QStringList{}, cfg.path());
        ASSERT_TRUE(p.waitForStarted(5000));
        // The connection dialog comes up a second after start; close while it is up.
        p.waitForFinished(1600);
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), c.sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // The dialog wrote its settings as it closed.
        const QString settings = c.home ? QDir(home.path()).filePath("Quorin.ini")
                                        : QDir(cfg.path()).filePath("registry/Halvane/Quorin.ini");
        EXPECT_TRUE(QFile::exists(settings)) << settings.toStdString();
    }
}

// No display at all (the program chooses the offscreen platform itself): nobody could answer
// the connection dialog, so it is never waited for. The program says so and ends, or, told to,
// connects with the settings the dialog stored.
TEST(QuorinProgram, WithoutADisplayTheConnectionDialogIsNeverWaitedFor) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString line = QString::fromLocal8Bit(::ptsname(master));
    QTemporaryDir home, cfg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(v);
    env.insert("DFSUITE_CONFIG_HOME", cfg.path());
    env.insert("DFSUITE_PORTS", "COM1=" + line);
    auto run = [&](QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORIN_BIN), QStringList{"--home", home.path()} + args);
    };
    struct Case {
        const char* what;
        QStringList args;
        const char* says;
    } ends[] = {
        {"no option", {}, "the connection dialog needs a display"},
        {"nothing stored yet", {"--stored-connection"}, "no connection settings are stored yet"},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.what);
        QProcess p;
        run(p, c.args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("needs a display"))) << err.toStdString();
    }

    // Settings as the dialog stores them: serial, the first port, CIV, DF address 1.
    platform::IniFile ini(QDir(home.path()).filePath("Quorin.ini").toStdString());
    ini.writeInteger("CON", "TYPE", 0);
    ini.writeInteger("CON", "PROTO", 1);
    ini.writeInteger("DF", "ADDR", 0);
    ini.writeInteger("PCCOM", "COM", 0);
    ASSERT_TRUE(ini.save());
    QProcess p;
    run(p, {"--stored-connection"});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The start-up queries reach the line: a binary frame to address 1.
    std::string heard;
    for (int waited = 0; heard.find("\xFE\xFE\x01\xE0") == std::string::npos && waited < 20000;
         waited += 100) {
        pollfd pfd{master, POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0) {
            char b[256];
            const ssize_t n = ::read(master, b, sizeof b);
            if (n > 0)
                heard.append(b, static_cast<size_t>(n));
        }
    }
    EXPECT_NE(heard.find("\xFE\xFE\x01\xE0"), std::string::npos);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains("connecting with the stored connection settings: serial port COM1 (" +
                             line + ")"))
        << err.toStdString();
    ::close(master);
}

} // namespace
