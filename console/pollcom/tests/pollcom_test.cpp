// TPollCom on real pseudo-terminals: the worker's exchange of one command, closing while a
// command is in flight, and the synchronous path.
#include "fakesites.h"
#include "lines.h"

#include "pollcom/pollcom.h"

#include "dfproto/frame.h"
#include "qtwait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>

namespace {

using pollcom::TPollCom;
using pollcom::TSerialCommand;
using polltest::RawLine;
using polltest::RecordingSinks;
using testsupport::waitUntil;

const std::vector<std::uint8_t> kPollFrame{0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD};

// A command whose handler reads the line and completes on the end of a frame.
struct Probe {
    TSerialCommand cmd{"Probe"};
    std::vector<std::uint8_t> read;
    int dataEvents = 0;
    int timeOuts = 0;

    Probe(TPollCom& com, std::uint32_t timeOut) {
        cmd.SetFrame(kPollFrame);
        cmd.TimeOut = timeOut;
        cmd.OnDataAvailable = [this, &com](TSerialCommand* s) {
            ++dataEvents;
            std::uint8_t buf[100];
            const auto n = com.ReadComm(buf, sizeof buf);
            read.insert(read.end(), buf, buf + n);
            if (n > 0 && buf[n - 1] == 0xFD)
                s->GotIt = true;
        };
        cmd.OnTimeOut = [this](TSerialCommand*) { ++timeOuts; };
    }
};

class PollComOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.ok());
        com.Port = line.path();
        com.BaudRate = 2400;
        com.CommView = &sinks;
    }
    void TearDown() override { com.CloseConnection(); }

    RawLine line;
    RecordingSinks sinks;
    TPollCom com;
};

TEST(PollComOpen, FailsWithThePortClosed) {
    for (const char* port : {"", "/dev/does-not-exist", "COM1234567890123"}) {
        TPollCom com;
        com.Port = port;
        EXPECT_FALSE(com.OpenConnection(true)) << port;
        EXPECT_EQ(com.Connected(), 0) << port;
    }
}

// TimeOut bounds the silence on the line, not the whole exchange: a reply whose two halves
// are further apart in total than the time-out, but each within it, completes without a
// time-out.
// Nice values of this process's threads, as counts per value.
std::map<int, int> threadNiceValues() {
    std::map<int, int> counts;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "stat");
        std::string line;
        std::getline(f, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && rest >> field; ++i)
            if (i == 19)
                ++counts[std::stoi(field)];
    }
    return counts;
}

// The worker and the receive thread it starts both run one step below normal: the receive
// thread must not end up a step lower for having been started by the worker.
TEST_F(PollComOnPty, WorkerThreadsRunOneStepBelowNormal) {
    const int normal = getpriority(PRIO_PROCESS, 0);
    auto before = threadNiceValues();
    ASSERT_TRUE(com.OpenConnection(true));
    // Both threads set their value as they start.
    ASSERT_TRUE(
        waitUntil([&] { return threadNiceValues()[normal + 1] == before[normal + 1] + 2; }));
    for (const auto& [nice, count] : threadNiceValues())
        EXPECT_LE(nice, normal + 1) << count << " thread(s) at nice " << nice;
}

TEST_F(PollComOnPty, SilenceNotTheExchangeIsTimed) {
    ASSERT_TRUE(com.OpenConnection(true));
    Probe probe(com, 300);
    com.SendCommand(probe.cmd);
    EXPECT_EQ(line.readAll(6, 2000), kPollFrame);
    const auto reply = polltest::BearingReply(1, 245, 7);
    line.write({reply.begin(), reply.begin() + 3});
    testsupport::pumpFor(200);
    line.write({reply.begin() + 3, reply.end()});
    ASSERT_TRUE(waitUntil([&] { return com.Queue.Count() == 0 && probe.read.size() == 7; }));
    testsupport::pumpFor(350); // longer than TimeOut: a time-out would have come by now
    EXPECT_EQ(probe.read, reply);
    EXPECT_EQ(probe.timeOuts, 0);
    EXPECT_GE(probe.dataEvents, 2);
    EXPECT_EQ(sinks.sent, std::vector<std::vector<std::uint8_t>>{kPollFrame});
}

// A partial reply and then silence: the worker takes the received-character signal once per
// batch of characters, so the command ends in its time-out handler one reply wait after the
// last character, with the data handler called once per batch. (A signal left set would have
// the worker hand the same characters over again and again and never time out.)
TEST_F(PollComOnPty, PartialReplyThenSilenceTimesOut) {
    ASSERT_TRUE(com.OpenConnection(true));
    Probe probe(com, 150);
    com.SendCommand(probe.cmd);
    ASSERT_EQ(line.readAll(6, 2000), kPollFrame);
    const auto reply = polltest::BearingReply(1, 245, 7);
    line.write({reply.begin(), reply.begin() + 3});
    ASSERT_TRUE(waitUntil([&] { return probe.timeOuts > 0; }, 2000))
        << probe.dataEvents << " data events and no time-out";
    EXPECT_EQ(probe.timeOuts, 1);
    EXPECT_GE(probe.dataEvents, 1);
    EXPECT_LE(probe.dataEvents, 3) << "one batch of characters, handed over again and again";
    EXPECT_EQ(probe.read, std::vector<std::uint8_t>(reply.begin(), reply.begin() + 3));
    EXPECT_TRUE(waitUntil([&] { return com.Queue.Idle(); }));
}

// TimeOut 0: the command completes through the time-out path as soon as no character is
// waiting, and the next command goes out after it.
TEST_F(PollComOnPty, ZeroTimeOutCompletesAtOnce) {
    ASSERT_TRUE(com.OpenConnection(true));
    Probe first(com, 0);
    Probe second(com, 0);
    second.cmd.Command[2] = 2;
    com.SendCommand(first.cmd);
    com.SendCommand(second.cmd);
    ASSERT_TRUE(waitUntil([&] { return first.timeOuts == 1 && second.timeOuts == 1; }));
    EXPECT_EQ(first.dataEvents + second.dataEvents, 0);
    auto written = line.readAll(12, 1000);
    ASSERT_EQ(written.size(), 12u);
    EXPECT_EQ(written[2], 1);
    EXPECT_EQ(written[8], 2);
    testsupport::pumpFor(50);
    EXPECT_EQ(first.timeOuts, 1) << "a copy's time-out runs once";
}

// Closing while the worker waits for a reply ends the wait at once; the handler of the
// abandoned copy is never called, and the port works again after reopening.
// A held line (dial-up calls up) stays open with DTR raised through every close and open, in
// either mode, and still carries the worker's commands; it is let go (DTR lowered) when
// released, or when the port is changed meanwhile, and then the new port is the one opened.
TEST_F(PollComOnPty, AHeldLineKeepsDtrUpUntilItIsLetGo) {
    int dtrDrops = 0;
    com.SetModemLineControl([&](int, int line, bool on) {
        dtrDrops += line == TIOCM_DTR && !on ? 1 : 0;
        return true;
    });
    ASSERT_TRUE(com.OpenConnection(false));
    com.HoldLine(true);
    for (bool threaded : {true, false, true}) {
        com.CloseConnection();
        ASSERT_TRUE(com.OpenConnection(threaded));
    }
    Probe probe(com, 300);
    com.SendCommand(probe.cmd);
    EXPECT_EQ(line.readAll(6, 2000), kPollFrame) << "the worker writes to the held line";
    com.CloseConnection();
    EXPECT_EQ(dtrDrops, 0);
    EXPECT_TRUE(com.LineHeld());

    RawLine other;
    ASSERT_TRUE(other.ok());
    com.Port = other.path();
    ASSERT_TRUE(com.OpenConnection(true));
    EXPECT_EQ(dtrDrops, 1) << "the old port is let go";
    EXPECT_FALSE(com.LineHeld());
    Probe second(com, 300);
    com.SendCommand(second.cmd);
    EXPECT_EQ(other.readAll(6, 2000), kPollFrame);
    com.HoldLine(true);
    com.CloseConnection();
    EXPECT_EQ(dtrDrops, 1);
    com.HoldLine(false);
    EXPECT_EQ(dtrDrops, 2) << "released while closed: the line closes";
    TPollCom next; // the device is free again (it is held exclusively while open)
    next.Port = other.path();
    EXPECT_TRUE(next.OpenConnection(false));
}

TEST_F(PollComOnPty, CloseWhileWaitingEndsPromptlyAndReopens) {
    ASSERT_TRUE(com.OpenConnection(true));
    Probe slow(com, 5000);
    com.SendCommand(slow.cmd);
    ASSERT_EQ(line.readAll(6, 2000).size(), 6u);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(com.CloseConnection());
    EXPECT_LT(t.elapsed(), 3000) << "the close waited for the reply time-out";
    testsupport::pumpFor(100);
    EXPECT_EQ(slow.timeOuts + slow.dataEvents, 0);

    ASSERT_TRUE(com.OpenConnection(true));
    Probe next(com, 500);
    com.SendCommand(next.cmd);
    ASSERT_EQ(line.readAll(6, 2000).size(), 6u);
    line.write(polltest::BearingReply(1, 10, 1));
    EXPECT_TRUE(waitUntil([&] { return next.read.size() == 7 && com.Queue.Count() == 0; }));
    EXPECT_EQ(next.timeOuts, 0);
}

// The port closed from inside a copy's handler (Off pressed while a retry prompt is up): the
// handler goes on using its Sender safely, and later messages for it are ignored.
TEST_F(PollComOnPty, CloseFromInsideAHandler) {
    ASSERT_TRUE(com.OpenConnection(true));
    Probe probe(com, 30);
    std::string nameSeenAfterClose;
    probe.cmd.OnTimeOut = [&](TSerialCommand* s) {
        if (++probe.timeOuts > 1)
            return;
        com.CloseConnection();
        nameSeenAfterClose = s->CmdName; // still valid: the component kept the copy
        s->Delay = 10;
    };
    com.SendCommand(probe.cmd);
    com.SendCommand(probe.cmd); // waits in the queue through the close
    ASSERT_TRUE(waitUntil([&] { return probe.timeOuts == 1; }));
    EXPECT_EQ(nameSeenAfterClose, "Probe");
    EXPECT_EQ(com.Connected(), 0);
    EXPECT_EQ(com.Queue.Count(), 1u) << "closing keeps the queue";
    testsupport::pumpFor(100);
    EXPECT_EQ(probe.timeOuts, 1);
    line.readAll(6, 200);

    // Reopened, the queued copy goes out and times out in its turn.
    ASSERT_TRUE(com.OpenConnection(true));
    EXPECT_TRUE(waitUntil([&] { return probe.timeOuts == 2; }));
}

// The synchronous path raises the data handler again while received characters remain: a
// handler that reads less than one burst brought (the modem dialog reads at most 80 bytes)
// still gets all of it, without waiting for more characters that never come.
TEST_F(PollComOnPty, SynchronousHandlerIsRaisedAgainWhileCharactersRemain) {
    ASSERT_TRUE(com.OpenConnection(false));
    std::vector<std::uint8_t> burst(200);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<std::uint8_t>('A' + i % 26);
    std::thread device([&] {
        line.readAll(6, 2000);
        line.write(burst);
    });
    TSerialCommand cmd("Burst");
    cmd.SetFrame(kPollFrame);
    cmd.TimeOut = 1500;
    std::vector<std::uint8_t> got;
    int calls = 0;
    cmd.OnDataAvailable = [&](TSerialCommand* s) {
        ++calls;
        std::uint8_t buf[80];
        const auto n = com.ReadComm(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
        if (got.size() >= burst.size())
            s->GotIt = true;
    };
    int timeOuts = 0;
    cmd.OnTimeOut = [&](TSerialCommand*) { ++timeOuts; };
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(com.SendCommand(cmd), 1);
    device.join();
    EXPECT_EQ(got, burst);
    EXPECT_EQ(timeOuts, 0);
    EXPECT_GE(calls, 3);
    EXPECT_LT(t.elapsed(), 1000) << "the rest waited for the time-out";
}

// The synchronous path, used while the modem and DF-settings tools hold the port: the main
// thread waits for the answer or for the time-out.
TEST(PollComSynchronous, AnswersAndSilence) {
    polltest::SimLine sim(std::vector<polltest::UnitOnLine>{{1}});
    ASSERT_TRUE(sim.ok());
    struct Case {
        std::uint8_t address;
        std::uint8_t expectedResult;
        int expectedTimeOuts;
    };
    for (const Case c : {Case{1, 1, 0}, Case{9, 0, 1}}) {
        SCOPED_TRACE(c.address);
        TPollCom com;
        com.Port = sim.path();
        com.BaudRate = 2400;
        com.XOuputFlowCtl = com.XInputFlowCtl = com.EnableParity = false;
        RecordingSinks sinks;
        com.CommView = &sinks;
        ASSERT_TRUE(com.OpenConnection(false));
        Probe probe(com, 400);
        const std::uint8_t checkSoftware[] = {0x03, 0xD7};
        probe.cmd.SetFrame(dfproto::BuildFrame(c.address, checkSoftware, 2));
        EXPECT_EQ(com.SendCommand(probe.cmd), c.expectedResult);
        EXPECT_TRUE(probe.cmd.Sent);
        EXPECT_EQ(probe.timeOuts, c.expectedTimeOuts);
        EXPECT_EQ(probe.cmd.GotIt, c.expectedResult == 1);
        EXPECT_EQ(sinks.sent.size(), 1u);
        if (c.expectedResult == 1) {
            EXPECT_EQ(probe.read, polltest::Reply(1, {'S', '4', '.', '2', '3'}));
        }
        EXPECT_EQ(com.Queue.Count(), 0u) << "nothing is queued on the synchronous path";
        com.CloseConnection();
    }
}

} // namespace
