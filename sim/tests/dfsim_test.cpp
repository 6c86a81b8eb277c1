// The dfsim program: serves the demo scenario, prints its lines and "ready", answers on the
// linked paths, and stops cleanly on SIGTERM, removing its links.
#include "ptyclient.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace simtest {
namespace {

TEST(DfsimProgramTest, servesTheDemoScenarioUntilTerminated) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString links = dir.filePath("lines");
    QProcess p;
    p.start(DFSIM_PATH, {DEMO_SCENARIO, "--link", links, "--seed", "5"});
    ASSERT_TRUE(p.waitForStarted());
    QStringList out;
    while (!out.contains("ready")) {
        if (!p.waitForReadyRead(5000))
            break;
        while (p.canReadLine())
            out << QString::fromLocal8Bit(p.readLine()).trimmed();
    }
    ASSERT_TRUE(out.contains("ready"))
        << out.join('|').toStdString() << p.readAllStandardError().toStdString();
    for (const char* name : {"main", "server", "modem"}) {
        const QString link = links + "/" + name;
        const auto line = out.filter(QString("line %1 /dev/pts/").arg(name));
        ASSERT_EQ(line.size(), 1) << name;
        EXPECT_TRUE(line.front().endsWith("-> " + link)) << line.front().toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    {
        PtyClient c((links + "/main").toStdString());
        ASSERT_TRUE(c.ok());
        for (std::uint8_t a : {1, 2, 3, 4}) {
            const Bytes r = c.transact(dfCommand(a, 0));
            ASSERT_EQ(r.size(), 7u) << "site " << int(a);
            EXPECT_EQ(r[3], a);
        }
        PtyClient s((links + "/server").toStdString());
        EXPECT_EQ(s.transactLine("$983\r"), "S4.23\r");
    }
    p.terminate(); // SIGTERM
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(links + "/main").exists() || QFileInfo(links + "/main").isSymLink());
    // The folder dfsim made for its links goes with them.
    EXPECT_FALSE(QFileInfo::exists(links));
}

TEST(DfsimProgramTest, refusesToServeWhenItsLinksCannotBeMade) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QString linkDir;
        const char* reason;
    };
    const Case cases[] = {
        {dir.filePath("file/lines"), "cannot make the folder"}, // a file where a folder must go
        {dir.filePath("file"), "is not a folder"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(DFSIM_PATH, {DEMO_SCENARIO, "--link", c.linkDir});
        ASSERT_TRUE(p.waitForFinished(5000));
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 1) << c.linkDir.toStdString();
        EXPECT_FALSE(out.contains("ready")) << out.toStdString();
        EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
    }
    // A link that cannot take its place (a folder of that name holds files) fails the start.
    const QString links = dir.filePath("links");
    ASSERT_TRUE(QDir().mkpath(links + "/main/kept"));
    QProcess p;
    p.start(DFSIM_PATH, {DEMO_SCENARIO, "--link", links});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("cannot make the link"));
    EXPECT_TRUE(QFileInfo::exists(links + "/main/kept")); // nothing of the user's is removed
}

TEST(DfsimProgramTest, commandLineFollowsTheSuitesConvention) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* output; // expected in stdout (status 0) or stderr
    };
    const Case cases[] = {
        {{"--help"}, 0, "--link DIR"},
        {{"--version"}, 0, "dfsim "},
        {{"--bogus", DEMO_SCENARIO}, 2, "bogus"},
        {{}, 2, "scenario"},
        {{"--seed", "x5", DEMO_SCENARIO}, 2, "seed"},
        {{DEMO_SCENARIO, "extra"}, 2, "'extra'"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(DFSIM_PATH, c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        const QByteArray text =
            c.exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
        EXPECT_TRUE(text.contains(c.output))
            << c.args.join(' ').toStdString() << ": " << text.toStdString();
    }
}

TEST(DfsimProgramTest, badScenarioIsReportedWithoutServing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"lines": [{"name": "x", "units": [{"address": 200}]}]})");
    f.close();
    QProcess p;
    p.start(DFSIM_PATH, {path});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("a DF address is 1..127"));
}

} // namespace
} // namespace simtest
