// The real Azimark program: its command line, and a clean close on SIGTERM that writes the
// settings file.
#include "headlessprogram.h"
#include "qtwait.h"

#include "geo/latlong.h"
#include "platform/inifile.h"
#include "records/datenames.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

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

// Starts the program and waits until it says it is ready; its standard error up to then, or
// nothing when it did not start or get ready.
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

// A damaged site count (far more sites than the file holds) reads only the site the file has,
// says so on standard error and in the event log, and the close writes back that one site, not
// a thousand made up. A track speed limit of none is read as the default, said and written back
// so.
TEST(AzimarkProgram, ADamagedSiteCountReadsOnlyTheSitesTheFileHolds) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString path = home.filePath("Azimark.INI");
    {
        const std::string text =
            "[SITES]\r\nNUMSITE=100000\r\nNAME1=Ridge\r\nDFADDR1=01\r\nLATITUDE1=" +
            geo::TLatitude::fromDegrees(47.7).ToText() +
            "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-121.95).ToText() +
            "\r\n[VIEW]\r\nEVTLOG=1\r\n[COM]\r\nCOMPORT=0\r\n[OPTIONS]\r\nSPEEDLIMIT=0\r\n";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    QProcess p;
    QByteArray err;
    ASSERT_TRUE(consoletest::startHeadless(p, home.path(), err)) << err.toStdString();
    EXPECT_TRUE(err.contains("NUMSITE=100000 in section SITES corrected to 1 ("))
        << err.toStdString();
    EXPECT_TRUE(err.contains("SPEEDLIMIT=0 in section OPTIONS corrected to 120 ("))
        << err.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);

    const platform::IniFile ini(path.toStdString());
    EXPECT_EQ(ini.readInteger("SITES", "NUMSITE", -1), 1);
    EXPECT_EQ(ini.readString("SITES", "NAME1"), "Ridge");
    EXPECT_FALSE(ini.valueExists("SITES", "NAME2"));
    EXPECT_LT(QFileInfo(path).size(), 10000);
    EXPECT_EQ(ini.readInteger("OPTIONS", "SPEEDLIMIT", -1), 120);
    QFile events(home.filePath(
        QStringLiteral("log/Events/%1.evt")
            .arg(QString::fromStdString(records::EventDayName(QDate::currentDate())))));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    const QByteArray logged = events.readAll();
    EXPECT_TRUE(logged.contains("NUMSITE=100000 in section SITES corrected to 1 ("));
    EXPECT_TRUE(logged.contains("SPEEDLIMIT=0 in section OPTIONS corrected to 120 ("));
}

} // namespace
