// The real AzimarkServer program: started with a temporary home whose settings say to serve
// automatically, against the simulator, talked to by a TCP client, stopped with SIGTERM.
#include "serverfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>

namespace servertest {
namespace {

using testsupport::waitUntil;
using BlackBoxTest = HomeFixture;

TEST_F(BlackBoxTest, ProgramServesAutomaticallyAndStopsOnSigterm) {
    SimLine line({unitSpec(6, "4.23")});
    ASSERT_TRUE(line.ok());
    auto s = settingsFor(6, 0x4A + 1);
    s.runs = "1";
    writeSettings(s);

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DFSUITE_PORTS", QString::fromStdString("COM1=" + line.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationDirPath() + "/AzimarkServer",
                 {"--home", home_.path()});
    ASSERT_TRUE(server.waitForStarted(5000));

    // Ready once it listens.
    TcpClient client;
    ASSERT_TRUE(waitUntil([&] { return client.connectTo(port_); }, 15000));
    // Its start-up reached the unit, and the relay works.
    ASSERT_TRUE(waitUntil(
        [&] {
            return line.heardCount({0xFE, 0xFE, 0x06, 0xE0, 0x03, 0xD4, 0xFD}) == 1;
        },
        5000));
    ASSERT_TRUE(client.send(Bytes{0xFE, 0xFE, 0x06, 0xE0, 0x03, 0xD6, 0xFD}));
    EXPECT_TRUE(client.waitFrame({0x06, 'H', '4', '7', '0', '0', 'B'}, 5000));
    // The receiver's frequency reaches the client too.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& f : client.frames())
                if (f.size() == 7 && f[0] == 0x4A && f[1] == 0x03)
                    return true;
            return false;
        },
        5000));

    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return server.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(settingsFile().readString("IP", "RUNS"), "1");
}

} // namespace
} // namespace servertest
