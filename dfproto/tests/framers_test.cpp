#include "dfproto/bearing.h"
#include "dfproto/commands.h"
#include "dfproto/framers.h"
#include "dfproto/replies.h"

#include <gtest/gtest.h>

namespace dfproto {
namespace {

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

const Bytes kAckFrame = BuildReplyFrame(0x05, Bytes{kAck});
const Bytes kBearingFrame = BuildReplyFrame(0x05, Bytes{0x2D, 0x58});
const Bytes kKeptAck = {0x05, kAck};
const Bytes kKeptBearing = {0x05, 0x2D, 0x58};

// Every framer keeps a partial reply across reads: feeding a stream in any split gives the
// same replies as feeding it at once.
template <class Framer> void ExpectSplitIndependent(const Bytes& stream) {
    Framer whole;
    const auto expected = whole.feed(stream);
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Framer split;
        auto got = split.feed(stream.data(), cut);
        auto rest = split.feed(stream.data() + cut, stream.size() - cut);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, expected) << "cut at " << cut;
    }
    Framer bytewise;
    std::vector<Bytes> got;
    for (std::uint8_t b : stream) {
        for (auto& r : bytewise.feed(&b, 1)) {
            got.push_back(r);
        }
    }
    EXPECT_EQ(got, expected);
}

TEST(DfpFramers, KeepPartialRepliesAcrossReads) {
    const Bytes stream = Cat({Bytes{0x00, 0x13}, kAckFrame, Bytes{0x77}, kBearingFrame,
                              BuildReplyFrame(0x4A, Bytes{0x03, 0x00, 0x00, 0x50, 0x45, 0x01})});
    ExpectSplitIndependent<ConsoleSerialFramer>(stream);
    ExpectSplitIndependent<NetworkSiteFramer>(stream);
    ExpectSplitIndependent<UnitBinaryFramer>(stream);
    ExpectSplitIndependent<ServerFramer>(stream);
    ExpectSplitIndependent<MemLoaderFramer>(stream);
    ExpectSplitIndependent<DeviceFramer>(stream);
    ExpectSplitIndependent<UnitAsciiFramer>(
        Bytes{'$', 'O', '\r', '\n', '2', '4', '5', '7', '1', '\r'});
    const std::string modem = "AT\r\r\nOK\r\n\r\nCONNECT 2400\r\n";
    ExpectSplitIndependent<ModemLineFramer>(Bytes(modem.begin(), modem.end()));
}

// A late acknowledgement and the awaited bearing in one read: both must come out.
TEST(DfpFramers, ReplyAfterAnotherInTheSameReadIsKept) {
    const Bytes read = Cat({kAckFrame, kBearingFrame});
    ConsoleSerialFramer console;
    EXPECT_EQ(console.feed(read), (std::vector<Bytes>{kKeptAck, kKeptBearing}));
    UnitBinaryFramer unit;
    EXPECT_EQ(unit.feed(read), (std::vector<Bytes>{kAckFrame, kBearingFrame}));
}

TEST(DfpConsoleSerialFramer, CollectsBetweenE0AndFd) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> replies;
    };
    const Case cases[] = {
        {"one reply", kBearingFrame, {kKeptBearing}},
        {"bytes before E0 are ignored", Cat({Bytes{0x01, 0xFD, 0x33}, kAckFrame}), {kKeptAck}},
        {"empty reply ignored", Bytes{0xFE, 0xFE, 0xE0, 0xFD}, {}},
        {"a data byte E0 restarts",
         Bytes{0xFE, 0xFE, 0xE0, 0x05, 0x11, 0xE0, 0x22, 0xFD},
         {Bytes{0x22}}},
        {"FD without a start is nothing", Bytes{0x05, 0xFB, 0xFD, 0xFD}, {}},
    };
    for (const Case& c : cases) {
        ConsoleSerialFramer f;
        EXPECT_EQ(f.feed(c.stream), c.replies) << c.what;
    }
}

template <class Framer> void ExpectE0Limit() {
    const std::size_t limit = Framer::kLimit;
    // Exactly the limit of kept bytes still makes a reply.
    Bytes fits{0xE0};
    fits.insert(fits.end(), limit, 0x31);
    fits.push_back(0xFD);
    Framer a;
    auto got = a.feed(fits);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), limit);

    // One more and the reply is lost; its FD and what follows up to the next E0 are ignored,
    // and the next reply is found after its E0.
    Bytes over{0xFE, 0xFE, 0xE0};
    over.insert(over.end(), limit + 1, 0x31);
    over.insert(over.end(), {0xFD, 0x05, 0xFB, 0xFD});
    const Bytes stream = Cat({over, kBearingFrame});
    Framer b;
    EXPECT_EQ(b.feed(stream), (std::vector<Bytes>{kKeptBearing}));
    EXPECT_EQ(b.pending(), 0u);
}

TEST(DfpConsoleSerialFramer, DropsMoreThan40BytesWithoutEnd) {
    ExpectE0Limit<ConsoleSerialFramer>();
}
TEST(DfpNetworkSiteFramer, DropsMoreThan1023BytesWithoutEnd) {
    ExpectE0Limit<NetworkSiteFramer>();
}

TEST(DfpUnitBinaryFramer, KeepsWholeFramesFromTheFirstFe) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> replies;
    };
    Bytes over{0xFE};
    over.insert(over.end(), 20, 0x31); // 21 bytes without FD
    Bytes fits{0xFE};
    fits.insert(fits.end(), 19, 0x31); // 20 bytes, then FD
    fits.push_back(0xFD);
    const Case cases[] = {
        {"noise before FE ignored", Cat({Bytes{0x00, 0xE0, 0xFD}, kAckFrame}), {kAckFrame}},
        {"20 bytes and FD fit", fits, {fits}},
        {"21 bytes without FD dropped, then the next FE",
         Cat({over, Bytes{0x32, 0xFD}, kBearingFrame}),
         {kBearingFrame}},
        {"FE inside a frame is kept",
         Bytes{0xFE, 0xFE, 0xE0, 0x4A, 0xFE, 0xFD},
         {Bytes{0xFE, 0xFE, 0xE0, 0x4A, 0xFE, 0xFD}}},
    };
    for (const Case& c : cases) {
        UnitBinaryFramer f;
        EXPECT_EQ(f.feed(c.stream), c.replies) << c.what;
    }
}

TEST(DfpUnitAsciiFramer, CutsLinesAtCarriageReturn) {
    auto lines = [](const std::string& s) {
        UnitAsciiFramer f;
        std::vector<std::string> out;
        f.feed(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(),
               [&](const Bytes& l) { out.emplace_back(l.begin(), l.end()); });
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(lines("$O\r\n24571\r"), (V{"$O\r", "\n24571\r"}));
    EXPECT_EQ(lines("S4.23\rP13B"), (V{"S4.23\r"}));
    // 20 characters and CR are one line; a 21st character without CR drops what came so far.
    EXPECT_EQ(lines(std::string(20, 'x') + "\r"), (V{std::string(20, 'x') + "\r"}));
    EXPECT_EQ(lines(std::string(21, 'x') + "ab\r$O\r"), (V{"ab\r", "$O\r"}));
}

TEST(DfpServerFramer, StartsOnlyOnFeFeE0) {
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<Bytes> replies;
    };
    const Case cases[] = {
        {"exact start", kAckFrame, {kKeptAck}},
        {"E0 alone is no start", Bytes{0xE0, 0x05, 0xFB, 0xFD}, {}},
        {"one FE is no start", Bytes{0xFE, 0xE0, 0x05, 0xFB, 0xFD}, {}},
        {"broken match restarts", Bytes{0xFE, 0x00, 0xFE, 0xE0, 0x05, 0xFB, 0xFD}, {}},
        {"FE FE x E0 is no start", Bytes{0xFE, 0xFE, 0x01, 0xE0, 0x05, 0xFB, 0xFD}, {}},
        {"a longer preamble still starts",
         Bytes{0xFE, 0xFE, 0xFE, 0xE0, 0x05, 0xFB, 0xFD},
         {kKeptAck}},
        {"E0 inside a reply is data",
         Bytes{0xFE, 0xFE, 0xE0, 0x05, 0xE0, 0x01, 0xFD},
         {Bytes{0x05, 0xE0, 0x01}}},
        {"command frames (to a unit) are not replies",
         Cat({BuildFrame(0x05, Bytes{0x00}), kBearingFrame}),
         {kKeptBearing}},
        {"empty reply ignored", Bytes{0xFE, 0xFE, 0xE0, 0xFD}, {}},
    };
    for (const Case& c : cases) {
        ServerFramer f;
        EXPECT_EQ(f.feed(c.stream), c.replies) << c.what;
    }
}

TEST(DfpServerFramer, Drops60BytesWithoutEnd) {
    Bytes fits{0xFE, 0xFE, 0xE0};
    fits.insert(fits.end(), 59, 0x31);
    fits.push_back(0xFD);
    ServerFramer a;
    auto got = a.feed(fits);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 59u);

    Bytes over{0xFE, 0xFE, 0xE0};
    over.insert(over.end(), 60, 0x31);
    over.insert(over.end(), {0x05, 0xFB, 0xFD});
    ServerFramer b;
    EXPECT_EQ(b.feed(Cat({over, kBearingFrame})), (std::vector<Bytes>{kKeptBearing}));
}

TEST(DfpMemLoaderFramer, EverythingSinceThePreviousEnd) {
    MemLoaderFramer f;
    const Bytes stream = Cat({Bytes{0x00, 0x11}, kAckFrame, kBearingFrame});
    EXPECT_EQ(f.feed(stream),
              (std::vector<Bytes>{Cat({Bytes{0x00, 0x11}, kAckFrame}), kBearingFrame}));
    // 100 bytes without FD: start again with the next byte.
    Bytes fits(99, 0x31);
    fits.push_back(0xFD);
    MemLoaderFramer a;
    EXPECT_EQ(a.feed(fits), (std::vector<Bytes>{fits}));
    MemLoaderFramer b;
    Bytes over(100, 0x31);
    EXPECT_TRUE(b.feed(Cat({over, kAckFrame})) == (std::vector<Bytes>{kAckFrame}));
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(DfpModemLineFramer, LinesWithoutTheirLeadingLineEnds) {
    struct Case {
        std::string in;
        std::vector<std::string> lines;
    };
    const std::string long81(81, 'x');
    const Case cases[] = {
        {"\r\nOK\r\n", {"OK\r\n"}},                 // the modem's framing
        {"AT\r\r\nOK\r\n", {"AT\r\r\n", "OK\r\n"}}, // echo, then the result
        {"\n\nBUSY\r\n", {"BUSY\r\n"}},             // lone line feeds collect
        {"NO CARRIER", {}},                         // no line feed yet
        {std::string(80, 'a') + "\n", {std::string(80, 'a') + "\n"}},
        // Of a longer line the first 80 characters and the 81st are lost.
        {long81 + "tail\r\n", {"tail\r\n"}},
    };
    for (const auto& c : cases) {
        ModemLineFramer f;
        std::vector<Bytes> want;
        for (const auto& l : c.lines)
            want.push_back(Text(l));
        EXPECT_EQ(f.feed(Text(c.in)), want) << c.in;
    }
}

TEST(DfpDeviceFramer, FindsFramesInEitherDirection) {
    const Bytes command = BuildFrame(0x05, EncodeCommandCode(code::kCheckSoftware));
    DeviceFramer f;
    const auto got = f.feed(Cat({Bytes{0x00, 0xFE}, command, Bytes{0xFE, 0xFE, 0xFE}, kAckFrame}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], command);
    EXPECT_EQ(ParseFrame(got[1]), (Frame{0xE0, 0x05, Bytes{kAck}}));
    Bytes over{0xFE, 0xFE};
    over.insert(over.end(), DeviceFramer::kLimit, 0x31);
    DeviceFramer g;
    EXPECT_EQ(g.feed(Cat({over, Bytes{0xFD}, command})), (std::vector<Bytes>{command}));
}

TEST(DfpReplies, ClassifiedByLengthAndKey) {
    struct Case {
        Bytes payload;
        DfReplyKind kind;
    };
    const Case cases[] = {
        {{0xFB}, DfReplyKind::Ack},
        {{0xFA}, DfReplyKind::Refused},
        {{0x01}, DfReplyKind::Unknown},
        {{'H', 0x50}, DfReplyKind::Bearing}, // 'H' is also a valid first bearing byte
        {{0xFB, 0x41}, DfReplyKind::Bearing},
        {{'H', '4', '7', '0', '0', 'B'}, DfReplyKind::Hardware},
        {{'H', '4', '7', '0', '0'}, DfReplyKind::Unknown},
        {{'S', '4', '.', '2', '3'}, DfReplyKind::Software},
        {{'P', '1', '3', 'B'}, DfReplyKind::Panel},
        {{'R', 0x20, 0x20, 0x20, 0x20, 0x00}, DfReplyKind::Parameters},
        {{'R', 0x20, 0x20, 0x20, 0x20}, DfReplyKind::Unknown},
        {{}, DfReplyKind::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyDfReply(c.payload), c.kind) << testing::PrintToString(c.payload);
    }
}

TEST(DfpReplies, AcceptanceRulesOfTheConsoles) {
    EXPECT_EQ(AcceptBearing(Bytes{0x2D, 0x58}), (Bearing{245, 7}));
    EXPECT_FALSE(AcceptBearing(Bytes{0x2D, 0x58, 0x00}));
    EXPECT_FALSE(AcceptBearing(Bytes{0x2D}));
    EXPECT_TRUE(IsBearingPayload(Bytes{0x00, 0x00}));
    EXPECT_FALSE(AcceptBearing(Bytes{0x00, 0x00})); // a bearing reply without a bearing
    EXPECT_EQ(AcceptModel(Bytes{'H', '4', '7', '0', '0', 'A'}), "H4700A");
    EXPECT_FALSE(AcceptModel(Bytes{'H', '4', '7', '0', '0', 'A', 'X'}));
    EXPECT_EQ(AcceptVersion(Bytes{'S', '4', '.', '2', '3'}), 423);
    EXPECT_FALSE(AcceptVersion(Bytes{'S', '4', '.', '2', '3', '0'}));
    EXPECT_FALSE(UnitConsoleIgnores(Bytes(9, 0x31)));
    EXPECT_TRUE(UnitConsoleIgnores(Bytes(10, 0x31)));

    EXPECT_TRUE(MatchesReplyKey(Bytes{0xFB}, kAck));
    EXPECT_TRUE(MatchesReplyKey(Bytes{0xFA}, kAck));
    EXPECT_TRUE(MatchesReplyKey(Bytes{'H', '4', '7', '0', '0', 'A'}, 'H'));
    EXPECT_FALSE(MatchesReplyKey(Bytes{0xFB}, 'H'));
    EXPECT_TRUE(MatchesReplyKey(Bytes{0x2D, 0x58}, 0));
    EXPECT_FALSE(MatchesReplyKey(Bytes{0xFB}, 0));
    EXPECT_TRUE(MatchesReplyKey(Bytes{'V', 'R', 'F'}, 'V'));
    EXPECT_FALSE(MatchesReplyKey(Bytes{}, 'V'));

    EXPECT_EQ(SplitReply(kKeptBearing), (Reply{0x05, Bytes{0x2D, 0x58}}));
    EXPECT_FALSE(SplitReply(Bytes{}));
    EXPECT_EQ(ReplyFromFrame(kBearingFrame), (Reply{0x05, Bytes{0x2D, 0x58}}));
}

} // namespace
} // namespace dfproto
