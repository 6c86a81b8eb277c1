// The client framer and the allow-list: pure functions over bytes and texts.
#include "server/accesslist.h"
#include "server/clientframer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Bytes = dfproto::Bytes;
using server::AccessList;
using server::ClientFramer;

Bytes b(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v)
        out.push_back(static_cast<std::uint8_t>(x));
    return out;
}
Bytes t(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kPoll = b({0xFE, 0xFE, 0x06, 0xE0, 0x00, 0xFD});
const Bytes kHw = b({0xFE, 0xFE, 0x06, 0xE0, 0x03, 0xD6, 0xFD});

struct Piece {
    std::uint32_t atMs;
    Bytes bytes;
};
struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<Bytes> commands;
    std::uint64_t junk;
};

TEST(ClientFramer, OnlyWholeCommandsComeOut) {
    const Case cases[] = {
        {"one frame", {{0, kPoll}}, {kPoll}, 0},
        {"two frames in one receive", {{0, cat({kPoll, kHw})}}, {kPoll, kHw}, 0},
        {"a frame in three receives",
         {{0, b({0xFE})}, {10, b({0xFE, 0x06, 0xE0, 0x03})}, {20, b({0xD6, 0xFD})}},
         {kHw},
         0},
        {"an ASCII command",
         {{0, t("$0\r")}, {5, t("$98")}, {6, t("0\r")}},
         {t("$0\r"), t("$980\r")},
         0},
        {"keep-alives, with and without NULs",
         {{0, t("PING")}, {1, t(std::string("PING\0\0", 6))}},
         {},
         0},
        {"junk around a frame", {{0, cat({t("xy"), kPoll, t("z\n")})}}, {kPoll}, 4},
        {"a new start breaks a frame off",
         {{0, cat({b({0xFE, 0xFE, 0x06, 0xE0, 0x03}), kPoll})}},
         {kPoll},
         5},
        {"no command byte", {{0, cat({b({0xFE, 0xFE, 0x06, 0xE0, 0xFD}), kPoll})}}, {kPoll}, 5},
        {"source is not the controller", {{0, b({0xFE, 0xFE, 0x06, 0x01, 0x00, 0xFD})}}, {}, 6},
        {"no destination", {{0, b({0xFE, 0xFE, 0xE0, 0x00, 0xFD})}}, {}, 5},
        {"a longer preamble is cut to two",
         {{0, b({0xFE, 0xFE, 0xFE, 0xFE, 0x06, 0xE0, 0x00, 0xFD})}},
         {kPoll},
         2},
        {"junk ending in FE before a frame", {{0, t("ab\xFE")}, {1, kPoll}}, {kPoll}, 3},
        {"ASCII broken off and not digits",
         {{0, cat({t("$1x"), t("$\r"), t("PIN"), kPoll})}},
         {kPoll},
         8},
        {"a half frame finished in time",
         {{0, b({0xFE, 0xFE, 0x06, 0xE0})}, {ClientFramer::kPartialLimitMs - 1, b({0x00, 0xFD})}},
         {kPoll},
         0},
        // Dropped before the later bytes are looked at: the rest is junk too, and the next
        // whole frame comes out alone.
        {"a half frame that ran out of time",
         {{0, b({0xFE, 0xFE, 0x06, 0xE0})},
          {ClientFramer::kPartialLimitMs, cat({b({0x00, 0xFD}), kHw})}},
         {kHw},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientFramer f;
        std::vector<Bytes> got;
        std::uint64_t fed = 0, inCommands = 0;
        for (const auto& p : c.pieces) {
            for (auto& cmd : f.feed(p.bytes, p.atMs)) {
                inCommands += cmd.size();
                got.push_back(std::move(cmd));
            }
            fed += p.bytes.size();
        }
        EXPECT_EQ(got, c.commands);
        EXPECT_EQ(f.junkBytes(), c.junk);
        EXPECT_EQ(f.pending(), 0u);
        // Every byte is accounted for.
        EXPECT_EQ(inCommands + f.junkBytes() + f.keepAliveBytes(), fed);
    }
}

TEST(ClientFramer, LimitsAndTimeOfPartialFrames) {
    ClientFramer f;
    // A frame that never ends is dropped at the limit, and the framer is ready again.
    Bytes longFrame = b({0xFE, 0xFE, 0x06, 0xE0});
    longFrame.resize(ClientFramer::kMaxFrame + 40, 0x11);
    EXPECT_TRUE(f.feed(longFrame, 0).empty());
    EXPECT_LE(f.pending(), ClientFramer::kMaxFrame);
    EXPECT_EQ(f.feed(kPoll, 1), std::vector<Bytes>{kPoll});
    EXPECT_EQ(f.junkBytes(), longFrame.size());

    // A half frame held while the client is silent is dropped by expire, once.
    EXPECT_TRUE(f.feed(b({0xFE, 0xFE, 0x06}), 100).empty());
    EXPECT_FALSE(f.expire(100 + ClientFramer::kPartialLimitMs - 1));
    EXPECT_TRUE(f.expire(100 + ClientFramer::kPartialLimitMs));
    EXPECT_FALSE(f.expire(100 + 2 * ClientFramer::kPartialLimitMs));
    EXPECT_EQ(f.expiredFrames(), 1u);
    EXPECT_EQ(f.pending(), 0u);
    // The tick count wraps.
    ClientFramer w;
    EXPECT_TRUE(w.feed(b({0xFE, 0xFE, 0x06, 0xE0}), 0xFFFFFF00u).empty());
    EXPECT_EQ(w.feed(b({0x00, 0xFD}), 0x10u), std::vector<Bytes>{kPoll});
}

TEST(AccessList, AddressesAndNetworks) {
    const auto any = AccessList::parse("");
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->empty());
    EXPECT_TRUE(any->allows("203.0.113.9"));

    const auto list = AccessList::parse(" 192.168.4.0/24, 10.0.0.7;127.0.0.1\t172.16.0.0/12 ");
    ASSERT_TRUE(list);
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"192.168.4.1", true},  {"192.168.4.255", true}, {"192.168.5.1", false},
        {"10.0.0.7", true},     {"10.0.0.8", false},     {"127.0.0.1", true},
        {"172.31.255.1", true}, {"172.32.0.1", false},   {"not an address", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->allows(c.address), c.allowed) << c.address;

    const auto all = AccessList::parse("0.0.0.0/0");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->allows("8.8.8.8"));

    // Anything that cannot be read refuses the whole list and names the entry.
    for (const char* bad : {"10.0.0", "10.0.0.0/33", "10.0.0.0/", "host.example", "1.2.3.4/8x",
                            "10.0.0.1, 300.1.1.1", "010.0.0.1x"}) {
        std::string entry;
        EXPECT_FALSE(AccessList::parse(bad, &entry)) << bad;
        EXPECT_FALSE(entry.empty()) << bad;
    }
}

} // namespace
