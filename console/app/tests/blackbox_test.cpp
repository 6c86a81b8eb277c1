// The real Azimark program: its command line, and a clean close on SIGTERM that writes the
// settings file.
#include "headlessprogram.h"
#include "qtwait.h"

#include "platform/inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::waitUntil;

QString program() {
    return QCoreApplication::applicationDirPath() + "/Azimark";
}

int runToEnd(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program(), args);
    EXPECT_TRUE(p.waitForFinished(20000));
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

TEST(AzimarkProgram, CommandLine) {
    QByteArray out;
    EXPECT_EQ(runToEnd({"--help"}, &out), 0);
    EXPECT_TRUE(out.contains("--home")) << out.toStdString();
    EXPECT_TRUE(out.contains("--run"));
    EXPECT_EQ(runToEnd({"--version"}, &out), 0);
    EXPECT_TRUE(out.startsWith("Azimark ")) << out.toStdString();
    EXPECT_EQ(runToEnd({"--bogus"}), 2);
}

TEST(AzimarkProgram, SigtermClosesAndWritesTheSettings) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        QFile f(home.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[COM]\r\nCOMPORT=2\r\nDELAY=30\r\n");
    }
    QProcess p;
    QByteArray err;
    ASSERT_TRUE(consoletest::startHeadless(p, home.path(), err)) << err.toStdString();
    EXPECT_TRUE(err.contains("offscreen")); // the program picks offscreen itself and says so
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const platform::IniFile ini(home.filePath("Azimark.INI").toStdString());
    EXPECT_EQ(ini.readInteger("COM", "COMPORT", -1), 2);
    EXPECT_EQ(ini.readInteger("COM", "DELAY", -1), 0); // normalised on the way out
    EXPECT_TRUE(ini.sectionExists("OPTIONS"));
}

} // namespace
