// The serial line itself: pace, turnaround, the settings the program opened it with, and a
// program closing and reopening it.
#include "simfixture.h"

#include <poll.h>
#include <unistd.h>

namespace simtest {
namespace {

using LineTest = SimFixture;

TEST_F(LineTest, repliesLeaveAtTenBitsPerByteAfterTheTurnaround) {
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
        EXPECT_GE(firstMs, c.turnaroundMs + byteMs - 1);
        EXPECT_GE(allMs, c.turnaroundMs + 7 * byteMs - 1);   // 29.2 ms at 2400
        EXPECT_LT(allMs, c.turnaroundMs + 7 * byteMs + 400); // generous
        // Bytes spread out rather than one burst (a stalled thread may send a few together,
        // so this is a loose bound; the lower bound on the whole reply is the firm one).
        EXPECT_GE(allMs - firstMs, byteMs);
        client_.reset();
        sim_.reset();
    }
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
