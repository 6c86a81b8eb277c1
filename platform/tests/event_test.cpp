#include "platform/event.h"
#include "platform/tickcount.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using platform::Event;

TEST(Event, ManualResetStaysSetForEveryWaiterUntilReset) {
    Event e(Event::Reset::Manual);
    EXPECT_FALSE(e.wait(0));
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, AutoResetReleasesOneWaitAtATime) {
    Event e(Event::Reset::Auto, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, WaitTimesOutAndIsWokenFromAnotherThread) {
    Event e;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));

    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e.set();
    });
    EXPECT_TRUE(e.wait(platform::INFINITE_WAIT));
    worker.join();
}

// The waiter may free the event as soon as its wait returns (the poll engine's worker frees the
// command whose completion event the window thread has just set): set() must be done with the
// event by then. The thread sanitizer, or the address sanitizer with some luck, sees a set()
// that still touches it.
TEST(Event, WaiterMayDestroyTheEventAsSoonAsItWakes) {
    for (int i = 0; i < 200; ++i) {
        auto* e = new Event(Event::Reset::Auto);
        std::thread waiter([e] {
            e->wait(platform::INFINITE_WAIT);
            delete e;
        });
        e->set();
        waiter.join();
    }
}

TEST(EventScope, NamesAreSharedWithinAScopeButNotAcrossScopes) {
    platform::EventScope a, b;
    auto kill1 = a.open("KillRcv");
    auto kill2 = a.open("KillRcv", Event::Reset::Auto, true); // existing one returned unchanged
    EXPECT_EQ(kill1, kill2);
    EXPECT_EQ(kill2->resetMode(), Event::Reset::Manual);
    EXPECT_FALSE(kill2->isSet());
    auto other = b.open("KillRcv");
    EXPECT_NE(kill1, other);
    kill1->set();
    EXPECT_FALSE(other->isSet());
    EXPECT_EQ(b.find("PollThreadActive"), nullptr);
}

TEST(TickCount, DifferencesStayRightAcrossTheWrap) {
    platform::setTickOffsetForTest(0);
    const std::uint32_t base = platform::tickCount();
    platform::setTickOffsetForTest(0xFFFFFFFFu - base - 5); // six ticks before the wrap
    const std::uint32_t start = platform::tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t now = platform::tickCount();
    platform::setTickOffsetForTest(0);
    EXPECT_LT(now, start); // it wrapped
    EXPECT_GE(platform::ticksBetween(start, now), 19u);
    EXPECT_LT(platform::ticksBetween(start, now), 2000u);
}
