#include "platform/messagewindow.h"
#include "qtwait.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::LResult;
using platform::MessageWindow;
using platform::WindowHandle;

namespace {
struct Received {
    unsigned msg;
    platform::WParam w;
    platform::LParam l;
    bool onUiThread;
};
} // namespace

TEST(MessageWindow, PostedMessagesArriveInOrderOnTheWindowThread) {
    std::vector<Received> got;
    QThread* ui = QThread::currentThread();
    MessageWindow win([&](unsigned m, platform::WParam w, platform::LParam l) -> LResult {
        got.push_back({m, w, l, QThread::currentThread() == ui});
        return 1;
    });
    WindowHandle h = win.handle();
    std::thread worker([h] {
        for (int i = 0; i < 100; ++i)
            h.post(platform::WM_POLL_DATA, static_cast<platform::WParam>(i), -i);
    });
    worker.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return got.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i].msg, platform::WM_POLL_DATA);
        EXPECT_EQ(got[i].w, static_cast<platform::WParam>(i));
        EXPECT_EQ(got[i].l, -i);
        EXPECT_TRUE(got[i].onUiThread);
    }
}

TEST(MessageWindow, SendBlocksTheWorkerUntilTheWindowHasHandledIt) {
    std::atomic<bool> handled{false};
    MessageWindow win([&](unsigned m, platform::WParam w, platform::LParam) -> LResult {
        handled = true;
        return static_cast<LResult>(w * 2);
    });
    std::atomic<LResult> result{-1};
    std::atomic<bool> returned{false};
    std::thread worker([&, h = win.handle()] {
        result = h.send(platform::WM_POLL_SENT, 21);
        returned = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(handled);
    EXPECT_EQ(result, 42);
}

TEST(MessageWindow, SendOnTheWindowThreadIsADirectCall) {
    int calls = 0;
    MessageWindow win(
        [&](unsigned, platform::WParam, platform::LParam) -> LResult { return ++calls; });
    EXPECT_EQ(win.send(platform::WM_USER + 7), 1);
    EXPECT_EQ(calls, 1);
}

TEST(MessageWindow, EndSessionMessagesAreAnsweredWithOne) {
    MessageWindow win;
    EXPECT_EQ(win.send(platform::WM_QUERYENDSESSION), 1);
    EXPECT_EQ(win.send(platform::WM_ENDSESSION), 1);
    EXPECT_EQ(win.send(platform::WM_USER), 0);
}

TEST(MessageWindow, AHandleOutlivingItsWindowDropsMessagesAndReleasesSenders) {
    int calls = 0;
    auto* win = new MessageWindow(
        [&](unsigned, platform::WParam, platform::LParam) -> LResult { return ++calls; });
    WindowHandle h = win->handle();
    EXPECT_TRUE(h.valid());

    // A sender blocked on a window that is destroyed before it handles the
    // message is released with 0 instead of hanging.
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = h.send(platform::WM_USER + 3); });
    QThread::msleep(20); // let the worker queue its message, but do not process it
    h.post(platform::WM_USER + 1);
    delete win;
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(h.valid());
    EXPECT_FALSE(h.post(platform::WM_USER + 1));
    EXPECT_EQ(h.send(platform::WM_USER + 1), 0);
    testsupport::pumpFor(20);
    EXPECT_EQ(calls, 0);
}
