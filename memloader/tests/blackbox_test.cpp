// Chanload started as a program: SIGTERM and SIGINT end it as closing its window does, with
// status 0, both while it works and while its start-up message is up.
#include "fakereceiver.h"

#include "qtwait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(ChanloadProgram, EndsCleanlyOnSignals) {
    struct Case {
        int signal;
        bool portWorks;
    };
    for (const Case c : {Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGTERM, false}}) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", port works " << c.portWorks);
        memtest::FakeReceiver receiver([](int, int) { return std::nullopt; });
        ASSERT_TRUE(receiver.ok());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DFSUITE_PORTS", QString("COM1=") + (c.portWorks ? receiver.path().c_str()
                                                                    : "/dev/does-not-exist"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(CHANLOAD_BIN, {});
        ASSERT_TRUE(p.waitForStarted(5000));
        QByteArray err;
        // Up and working: it has asked the receiver for the bank name, or shows its message.
        const bool up = testsupport::waitUntil(
            [&] {
                err += p.readAllStandardError();
                return c.portWorks ? receiver.nameReads() > 0
                                   : err.contains("Unable to Open COM Port.");
            },
            10000);
        ASSERT_TRUE(up) << err.toStdString();
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(10000)) << "still running after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << (err + p.readAllStandardError()).toStdString();
    }
}

} // namespace
