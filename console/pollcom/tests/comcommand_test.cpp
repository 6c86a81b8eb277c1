// Command copies and the queue's site removal; no line needed.
#include "pollcom/pollcom.h"
#include "transport/comcommand.h"

#include "dfproto/frame.h"

#include <gtest/gtest.h>

namespace {

using pollcom::TPollCom;
using pollcom::TSerialCommand;

TEST(ComCommand, QueuedCopyIsIndependentAndStartsIncomplete) {
    TSerialCommand cmd("Check Software");
    const std::uint8_t payload[] = {0x03, 0xD7};
    cmd.SetFrame(dfproto::BuildFrame(5, payload, sizeof payload));
    cmd.Command[100] = 0x55; // beyond CommandLength: not part of the frame
    cmd.TimeOut = 321;
    cmd.Delay = 25;
    cmd.Tag = 1;
    cmd.ReplyCode = 'S';
    cmd.Prompted = true;
    cmd.Sent = true;
    cmd.GotIt = true;
    TSerialCommand* seenSender = nullptr;
    cmd.OnTimeOut = [&](TSerialCommand* s) { seenSender = s; };

    auto copy = cmd.Clone();
    EXPECT_EQ(copy->CmdName, "Check Software");
    EXPECT_EQ(std::vector(copy->Frame().begin(), copy->Frame().end()),
              std::vector(cmd.Frame().begin(), cmd.Frame().end()));
    EXPECT_EQ(copy->Command[100], 0) << "only the frame's bytes are copied";
    EXPECT_EQ(copy->TimeOut, 321u);
    EXPECT_EQ(copy->Delay, 25u);
    EXPECT_EQ(copy->Tag, 1);
    EXPECT_EQ(copy->ReplyCode, 'S');
    EXPECT_TRUE(copy->Prompted);
    EXPECT_FALSE(copy->Sent);
    EXPECT_FALSE(copy->GotIt);
    ASSERT_TRUE(copy->OnTimeOut);
    copy->OnTimeOut(copy.get());
    EXPECT_EQ(seenSender, copy.get());

    // Each has its own completion event.
    cmd.ReplyEvent.set();
    EXPECT_FALSE(copy->ReplyEvent.wait(0));
    EXPECT_TRUE(cmd.ReplyEvent.wait(0));
    // Readdressing the original later does not reach a copy already made.
    cmd.SetAddress(9);
    EXPECT_EQ(copy->Address(), 5);
}

// The queue is worked only while the port is open; while it is closed, commands wait in it.
TEST(PollComQueue, RemoveSiteCommandsKeepsPollsAndOtherSites) {
    TPollCom com;
    auto queue = [&](const char* name, std::uint8_t to, std::vector<std::uint8_t> payload) {
        TSerialCommand c(name);
        c.SetFrame(dfproto::BuildFrame(to, payload));
        c.GotIt = true;
        c.Sent = true;
        EXPECT_TRUE(com.QueueCommand(c));
        EXPECT_FALSE(c.GotIt) << "queueing clears the object's marks";
        EXPECT_FALSE(c.Sent);
    };
    queue("Poll", 3, {0x00});
    queue("Cal On", 3, {0x0F});
    queue("Set Frequency", 0x4A, {0x05, 0, 0, 0x50, 0x45, 0x01});
    queue("Cal On", 4, {0x0F});
    queue("Check Software", 3, {0x03, 0xD7});
    queue("Poll", 4, {0x00});
    queue("Set AOR Frequency", 3 + 0x20, {'R', 'X', '\r', '\n'});

    com.RemoveSiteCommands(3, 0x4A);

    using Entry = std::pair<std::string, std::uint8_t>;
    EXPECT_EQ(
        com.Queue.Snapshot(),
        (std::vector<Entry>{{"Poll", 3}, {"Cal On", 4}, {"Poll", 4}, {"Set AOR Frequency", 0x23}}));
    com.FlushCommands();
    EXPECT_EQ(com.Queue.Count(), 0u);
}

} // namespace
