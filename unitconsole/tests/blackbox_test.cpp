// The program itself: its command line, and a clean close on SIGTERM and SIGINT while its
// connection dialog is up at start-up.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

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

} // namespace
