// The AzimarkServer program itself: its command line, and a site left to it with RUNS set,
// where every failure is a line on standard error naming the reason and the server recovers
// by itself (a device that appears late, a TCP port held by another program).
#include "serverfixture.h"

#include "platform/commandline.h"
#include "transport/zcomm.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>

namespace servertest {
namespace {

using testsupport::waitUntil;

// What a loaded machine may add to a wait: a program starting under the sanitizers, a retry
// the program announced, a reply through the simulator. Only a failing test waits this long.
constexpr int kLoadMs = 20000;

class ProgramTest : public HomeFixture {
protected:
    void start(QProcess& p, const QStringList& args, const std::string& com1 = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!com1.empty())
            env.insert("DFSUITE_PORTS", QString::fromStdString("COM1=" + com1));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/AzimarkServer", args);
        ASSERT_TRUE(p.waitForStarted(kLoadMs));
    }
    // Waits until the stream so far holds `text`.
    bool waitFor(QProcess& p, QByteArray& out, QByteArray& err, const std::string& text,
                 bool onStdout, int ms) {
        return waitUntil(
            [&] {
                out += p.readAllStandardOutput();
                err += p.readAllStandardError();
                return (onStdout ? out : err).contains(QByteArray::fromStdString(text));
            },
            ms);
    }
    // The wait in seconds a line of standard error holding `text` announces after `phrase`
    // ("retrying in", "backing off to once every"), in milliseconds; 0 when it says none.
    static int announcedMs(const QByteArray& err, const std::string& text, const char* phrase) {
        const QRegularExpression re(QRegularExpression::escape(QString::fromStdString(text)) +
                                    "[^\n]*" + phrase + " (\\d+) s");
        const auto m = re.match(QString::fromLocal8Bit(err));
        return m.hasMatch() ? m.captured(1).toInt() * 1000 : 0;
    }
};

TEST_F(ProgramTest, CommandLine) {
    const struct {
        QStringList args;
        int status;
        const char* out; // on standard output
        const char* err; // on standard error
    } cases[] = {
        {{"--version"}, 0, "AzimarkServer", ""},
        {{"--help"}, 0, "--home", ""},
        {{"--bogus"}, 2, "", "bogus"},
        {{"stray"}, 2, "", "stray"},
        {{"--home"}, 2, "", "home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        start(p, c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.status);
        EXPECT_TRUE(p.readAllStandardOutput().contains(c.out));
        EXPECT_TRUE(p.readAllStandardError().contains(c.err));
    }
    QProcess v;
    start(v, {"--version"});
    ASSERT_TRUE(v.waitForFinished(10000));
    EXPECT_EQ(v.readAllStandardOutput().trimmed().toStdString(),
              "AzimarkServer " + platform::suiteVersion().toStdString());
}

// Uses the program's own retry waits (2 s, then 4 s): the point is the program as it runs.
TEST_F(ProgramTest, UnattendedSiteRecoversFromALateDeviceAndABusyPort) {
    SimLine line({unitSpec(6, "4.23", sim::ReceiverSpec::Kind::None)});
    ASSERT_TRUE(line.ok());
    auto s = settingsFor(6, 0);
    s.runs = "1";
    writeSettings(s);
    const std::string device = home_.filePath("ttyDF").toStdString(); // not there yet
    QProcess server;
    start(server, {"--home", home_.path()}, device);
    QByteArray out, err;

    // 1. The device is missing: one line naming the system's reason (and the box's text).
    const std::string missing = "not serving: the serial port COM1 (" + device +
                                ") cannot be opened: No such file or directory";
    ASSERT_TRUE(waitFor(server, out, err, missing + "; retrying in 2 s", false, kLoadMs))
        << err.toStdString();
    EXPECT_TRUE(
        waitFor(server, out, err, "[Error] The serial port cannot be opened.", false, kLoadMs));
    // Later tries are not announced: the next one comes at the latest after the longest wait.
    const int longest = announcedMs(err, missing, "backing off to once every");
    ASSERT_GT(longest, 0) << err.toStdString();

    // 2. The device appears while another program holds the TCP port: the line is let go.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    std::filesystem::create_symlink(line.path(), device);
    const std::string busy = "not serving: cannot listen on TCP port " + std::to_string(port_) +
                             ": 10048 Address already in use";
    ASSERT_TRUE(waitFor(server, out, err, busy, false, longest + kLoadMs)) << err.toStdString();
    transport::TZComm probe(transport::TZCommRevision::v1_0_8);
    probe.Port = line.path();
    EXPECT_EQ(probe.OpenConnection(), 1) << "the server let the line go";
    probe.CloseConnection();
    EXPECT_FALSE(out.contains("serving"));

    // 3. The port is free again: serving at the next try the busy port's line announced, said
    // once on standard output with the port bound.
    ::close(holder);
    const int next = announcedMs(err, busy, "retrying in");
    ASSERT_GT(next, 0) << err.toStdString();
    ASSERT_TRUE(waitFor(server, out, err,
                        "serving COM1 (" + device + ") (DF unit 06, firmware 4.23) on TCP port " +
                            std::to_string(port_),
                        true, next + kLoadMs))
        << out.toStdString() << err.toStdString();
    TcpClient c(port_);
    ASSERT_TRUE(c.send(Bytes{0xFE, 0xFE, 0x06, 0xE0, 0x03, 0xD6, 0xFD}));
    EXPECT_TRUE(c.waitFrame({0x06, 'H', '4', '7', '0', '0', 'B'}, kLoadMs));

    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    ASSERT_TRUE(waitFor(server, out, err, "stopped serving: the program is ending", true, kLoadMs));
    ASSERT_TRUE(server.waitForFinished(kLoadMs));
    EXPECT_EQ(server.exitCode(), 0);
    // Each state was said once, not once per attempt.
    EXPECT_EQ(err.count("cannot be opened: No such file"), 1);
    EXPECT_EQ(err.count("Address already in use"), 1);
}

// The system service's instance "north" on a fresh state folder, without a settings file and
// without a display (as systemd starts it): the one line in the journal says what it waits for.
TEST_F(ProgramTest, StartedAsTheSystemServiceWithoutSettingsSaysWhatItWaitsFor) {
    QFile unit(QStringLiteral(DF_SERVICE_UNIT));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    QString execStart;
    for (const QByteArray& l : unit.readAll().split('\n'))
        if (l.startsWith("ExecStart="))
            execStart = QString::fromUtf8(l.mid(10)).trimmed();
    QStringList args = execStart.split(' ', Qt::SkipEmptyParts);
    ASSERT_GE(args.size(), 1) << "no ExecStart in the unit";
    EXPECT_EQ(args.takeFirst(), "/usr/bin/AzimarkServer");

    QTemporaryDir state; // stands for /var/lib
    const QString home = state.filePath("dfsuite/server-north");
    ASSERT_TRUE(QDir().mkpath(home)); // systemd makes the state folder before the start
    for (QString& a : args)
        a.replace("%i", "north").replace("/var/lib", state.path());
    EXPECT_EQ(args, (QStringList{"--home", home}));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DFSUITE_PORTS"})
        env.remove(v);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/AzimarkServer", args);
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out, err;
    EXPECT_TRUE(waitFor(p, out, err,
                        "AzimarkServer: no settings file " + home.toStdString() +
                            "/AzimarkServer.ini: waiting for Run to be pressed",
                        false, 20000))
        << err.toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
} // namespace servertest
