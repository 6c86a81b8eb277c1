// Faults of a unit or a line: lost, late, corrupted, split and stray replies, silence, and the
// device vanishing.
#include "simfixture.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simtest {
namespace {

using FaultTest = SimFixture;

sim::FaultSpec fault(sim::FaultSpec::Type t, int count = 1) {
    sim::FaultSpec f;
    f.type = t;
    f.count = count;
    return f;
}

TEST_F(FaultTest, replyFaultsChangeExactlyTheNextReplies) {
    startSim(oneLine({quietUnit(1), quietUnit(2)}));
    const Bytes clean = client_->transact(dfCommand(1, 0));
    ASSERT_EQ(clean.size(), 7u);

    // Lost: the next reply only.
    ASSERT_TRUE(sim_->injectFault("main", 1, fault(sim::FaultSpec::Type::Drop)));
    EXPECT_TRUE(client_->transact(dfCommand(1, 0), 300).empty());
    EXPECT_EQ(client_->transact(dfCommand(1, 0)), clean);

    // Late by 300 ms.
    auto late = fault(sim::FaultSpec::Type::Late);
    late.delayMs = 300;
    sim_->injectFault("main", 1, late);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(client_->transact(dfCommand(1, 0)), clean);
    EXPECT_GE(msSince(t0), 300);

    // Corrupted: same length and frame bytes, other contents.
    sim_->injectFault("main", 1, fault(sim::FaultSpec::Type::Corrupt));
    const Bytes bad = client_->transact(dfCommand(1, 0));
    ASSERT_EQ(bad.size(), clean.size());
    EXPECT_NE(bad, clean);
    EXPECT_EQ(bad.front(), 0xFE);
    EXPECT_EQ(bad.back(), 0xFD);

    // Split: the reply comes in two parts with a pause between them.
    auto split = fault(sim::FaultSpec::Type::Split);
    split.gapMs = 150;
    sim_->injectFault("main", 1, split);
    t0 = std::chrono::steady_clock::now();
    client_->write(dfCommand(1, 0));
    const Bytes part1 = client_->readFor(100);
    const Bytes whole = [&] {
        Bytes w = part1;
        const Bytes rest = client_->readUntil(0xFD);
        w.insert(w.end(), rest.begin(), rest.end());
        return w;
    }();
    EXPECT_EQ(whole, clean);
    EXPECT_FALSE(part1.empty());
    EXPECT_LT(part1.size(), clean.size());
    EXPECT_GE(msSince(t0), 150);

    // Stray bytes before the frame.
    auto stray = fault(sim::FaultSpec::Type::Stray);
    stray.strayBytes = 3;
    sim_->injectFault("main", 1, stray);
    const Bytes noisy = client_->transact(dfCommand(1, 0));
    ASSERT_EQ(noisy.size(), clean.size() + 3);
    EXPECT_EQ(Bytes(noisy.begin() + 3, noisy.end()), clean);

    // A line fault hits every unit; a unit fault only its unit.
    sim_->injectFault("main", 0, fault(sim::FaultSpec::Type::Drop, 2));
    EXPECT_TRUE(client_->transact(dfCommand(2, 0), 250).empty());
    EXPECT_TRUE(client_->transact(dfCommand(1, 0), 250).empty());
    EXPECT_EQ(client_->transact(dfCommand(2, 0)).size(), 7u);
}

TEST_F(FaultTest, randomFaultsRepeatWithTheSeed) {
    auto pattern = [](std::uint64_t seed) {
        auto u = quietUnit(1);
        sim::FaultSpec f;
        f.type = sim::FaultSpec::Type::Drop;
        f.probability = 0.5;
        u.faults = {f};
        sim::Scenario s = oneLine({u});
        s.seed = seed;
        sim::Simulator simu(s);
        simu.clock().freeze(0);
        EXPECT_TRUE(simu.start());
        PtyClient c(simu.lines().front()->path());
        std::string p;
        for (int i = 0; i < 12; ++i)
            p += c.transact(dfCommand(1, 0), 120).empty() ? '-' : 'x';
        return p;
    };
    const std::string a = pattern(11);
    EXPECT_EQ(a, pattern(11));
    EXPECT_NE(a.find('-'), std::string::npos);
    EXPECT_NE(a.find('x'), std::string::npos);
}

TEST_F(FaultTest, silentUnitComesBackAfterItsWindow) {
    auto u = quietUnit(1);
    sim::FaultSpec f;
    f.type = sim::FaultSpec::Type::Silent;
    f.fromS = 10;
    f.toS = 20;
    u.faults = {f};
    startSim(oneLine({u, quietUnit(2)}));
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    sim_->clock().freeze(10);
    EXPECT_TRUE(client_->transact(dfCommand(1, 0), 300).empty());
    EXPECT_TRUE(client_->transact(dfCommand(1, 983), 300).empty());
    EXPECT_EQ(client_->transact(dfCommand(2, 0)).size(), 7u) << "its neighbour still answers";
    sim_->clock().freeze(20);
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
}

TEST_F(FaultTest, vanishingDeviceHangsUpAndReappearsAtItsLink) {
    sim::Scenario s = oneLine({quietUnit(1)});
    char dir[] = "/tmp/simlinkXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    sim_ = std::make_unique<sim::Simulator>(s, sim::SimulatorOptions{dir, {}, false, {}});
    sim_->clock().freeze(0);
    ASSERT_TRUE(sim_->start());
    sim::Line* l = sim_->lines().front();
    const std::string link = std::string(dir) + "/main";
    EXPECT_EQ(l->path(), link);
    client_ = std::make_unique<PtyClient>(link);
    ASSERT_TRUE(client_->ok());
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);

    l->vanish(300);
    pollfd p{client_->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & POLLHUP) << "the program sees the device go";
    ASSERT_TRUE(waitFor([&] { return !l->present(); }));
    ASSERT_TRUE(waitFor([&] { return l->present(); }, 3000));
    client_ = std::make_unique<PtyClient>(link);
    ASSERT_TRUE(client_->ok());
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    sim_->stop();
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link goes with the simulator";
    ::rmdir(dir);
}

} // namespace
} // namespace simtest
