// The serial line itself: pace in both directions, turnaround, the settings the program opened
// it with, a purge of what the program wrote, and a program closing and reopening it.
#include "sim/pacer.h"
#include "simfixture.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {
namespace {

using LineTest = SimFixture;

// Wake-ups come late and in odd places; the bytes keep the times the wire gives them.
TEST(PacerTest, bytesKeepTheirDueTimesHoweverLateTheyAreTaken) {
    sim::Pacer p(2400);
    const double b = 10000.0 / 2400;
    p.push(Bytes{1, 2, 3, 4}, 0);
    std::uint8_t byte = 0;
    double at = 0;
    EXPECT_FALSE(p.takeNext(b - 0.01, byte, at));
    ASSERT_TRUE(p.takeNext(100, byte, at)); // very late: each byte is still due at its time
    EXPECT_EQ(byte, 1);
    EXPECT_DOUBLE_EQ(at, b);
    // Bytes queued while others are on the wire follow them back to back...
    p.push(Bytes{5}, 2);
    std::vector<double> times;
    while (p.takeNext(100, byte, at))
        times.push_back(at);
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], (i + 2) * b, 1e-9) << i;
    // ...and after a pause the schedule starts again from the new byte's own time.
    p.push(Bytes{6}, 500);
    EXPECT_DOUBLE_EQ(p.nextWriteMs(), 500 + b);
    p.clear();
    EXPECT_TRUE(p.idle());
}

TEST_F(LineTest, aPollTakesThirteenByteTimesAndTheTurnaroundFromFirstByteOutToLastByteIn) {
    struct Case {
        int baud;
        double turnaroundMs;
    } cases[] = {{2400, 2}, {1200, 2}, {2400, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " baud, turnaround " +
                     std::to_string(c.turnaroundMs));
        auto u = quietUnit(1);
        u.turnaroundMs = c.turnaroundMs;
        startSim(oneLine({u}, c.baud));
        const auto t0 = std::chrono::steady_clock::now();
        client_->write(dfCommand(1, 0));
        const Bytes first = client_->readN(1);
        const double firstMs = msSince(t0);
        const Bytes rest = client_->readUntil(0xFD);
        const double allMs = msSince(t0);
        ASSERT_EQ(first.size() + rest.size(), 7u);
        const double byteMs = 10000.0 / c.baud;
        // The unit hears the command's last byte 6 byte times after the first was written.
        EXPECT_GE(firstMs, 6 * byteMs + c.turnaroundMs + byteMs - 1);
        EXPECT_GE(allMs, 13 * byteMs + c.turnaroundMs - 1);   // 54.2 ms + turnaround at 2400
        EXPECT_LT(allMs, 13 * byteMs + c.turnaroundMs + 400); // generous
        // Bytes spread out rather than one burst (a stalled thread may send a few together,
        // so this is a loose bound; the lower bound on the whole reply is the firm one).
        EXPECT_GE(allMs - firstMs, byteMs);
        client_.reset();
        sim_.reset();
    }
}

TEST_F(LineTest, aBurstOfCommandsWrittenAtOnceIsAnsweredAtTheWirePace) {
    // Four polls to an address nobody has, then one to each unit, in a single write: each unit
    // hears its poll only when the bytes before it have crossed the wire.
    auto u1 = quietUnit(1);
    auto u2 = quietUnit(2);
    startSim(oneLine({u1, u2}));
    Bytes burst;
    for (std::uint8_t to : {9, 9, 9, 9, 1, 2}) {
        const Bytes c = dfCommand(to, 0);
        burst.insert(burst.end(), c.begin(), c.end());
    }
    ASSERT_EQ(burst.size(), 36u);
    const double byteMs = 10000.0 / 2400;
    const double t = u1.turnaroundMs;
    const auto t0 = std::chrono::steady_clock::now();
    client_->write(burst);
    const Bytes r1 = client_->readUntil(0xFD);
    const double r1Ms = msSince(t0);
    const Bytes r2 = client_->readUntil(0xFD);
    const double r2Ms = msSince(t0);
    ASSERT_EQ(r1.size(), 7u);
    ASSERT_EQ(r2.size(), 7u);
    EXPECT_EQ(r1[3], 1);
    EXPECT_EQ(r2[3], 2);
    // Unit 1 hears byte 30 and answers; unit 2 hears byte 36 while unit 1's answer is still
    // on the wire, so its answer follows it back to back.
    EXPECT_GE(r1Ms, 37 * byteMs + t - 1); // 154 ms + turnaround
    EXPECT_GE(r2Ms, 44 * byteMs + t - 1);
    EXPECT_LT(r2Ms, 44 * byteMs + t + 400); // generous
}

TEST_F(LineTest, whatThePurgeDiscardsBeforeItHasGoneOutNeverReachesTheUnit) {
    startSim(oneLine({quietUnit(1)}));
    sim::Line* l = sim_->lines().front();
    // 30 bytes take 125 ms; the poll for the unit is the last of them.
    Bytes burst;
    for (std::uint8_t to : {9, 9, 9, 9, 1}) {
        const Bytes c = dfCommand(to, 0);
        burst.insert(burst.end(), c.begin(), c.end());
    }
    client_->write(burst);
    ASSERT_TRUE(waitFor([&] { return l->bytesRead() == burst.size(); }));
    ASSERT_EQ(::tcflush(client_->fd(), TCOFLUSH), 0);
    EXPECT_TRUE(client_->readFor(300).empty()) << "the poll was discarded";
    // The line goes on as before: a fresh poll is answered.
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    l->locked([](sim::Line& ln) {
        EXPECT_EQ(ln.unit(1)->state().commandsAnswered, 1);
        return 0;
    });
}

TEST_F(LineTest, programOpeningTheLineWronglyIsWarnedAndNotHeard) {
    // Strict (the default): the unit hears noise only.
    startSim(oneLine({quietUnit(1)}), 9600);
    EXPECT_TRUE(client_->transact(dfCommand(1, 0), 300).empty());
    auto w = sim_->warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("9600 8N1"), std::string::npos) << w[0];
    EXPECT_NE(w[0].find("2400 8N1"), std::string::npos) << w[0];
    client_->transact(dfCommand(1, 0), 100);
    EXPECT_EQ(sim_->warnings().size(), 1u) << "warned once";
    client_.reset();
    sim_.reset();

    // Two stop bits are visible too; a lenient line answers anyway.
    sim::Scenario s = oneLine({quietUnit(1)});
    s.lines[0].strictSettings = false;
    startSim(s);
    client_.reset();
    client_ = std::make_unique<PtyClient>(sim_->lines().front()->path(), 2400, 2);
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    w = sim_->warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("2400 8N2"), std::string::npos) << w[0];
}

TEST_F(LineTest, unitOnJ2FollowsItsOwnSerialSettings) {
    auto u = quietUnit(1);
    u.connector = "J2";
    startSim(oneLine({u}), 1200); // factory setting of the unit's port: 1200 8N1
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    ASSERT_EQ(setting(1, 25), reply(1, {0xFB})); // 9600 baud from now on
    EXPECT_TRUE(client_->transact(dfCommand(1, 0), 300).empty());
    client_ = std::make_unique<PtyClient>(sim_->lines().front()->path(), 9600);
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
}

TEST_F(LineTest, lineIsServedAgainAfterTheProgramReopensItWithoutStaleBytes) {
    auto u = quietUnit(1);
    u.turnaroundMs = 100;
    startSim(oneLine({u}));
    sim::Line* l = sim_->lines().front();
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    // The program asks and closes before the answer comes: the answer is lost on the wire and
    // does not wait for the next program.
    client_->write(dfCommand(1, 0));
    client_.reset();
    ASSERT_TRUE(waitFor([&] { return !l->hostConnected(); }));
    const auto before = l->bytesWritten();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(l->bytesWritten(), before);
    client_ = std::make_unique<PtyClient>(l->path());
    ASSERT_TRUE(client_->ok());
    EXPECT_TRUE(client_->readFor(150).empty()) << "nothing waiting from before";
    EXPECT_EQ(client_->transact(dfCommand(1, 983)).size(), 10u);
}

} // namespace
} // namespace simtest
