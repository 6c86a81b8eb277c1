#include "dfproto/commands.h"
#include "dfproto/frame.h"

#include <gtest/gtest.h>

namespace dfproto {
namespace {

TEST(DfpBuildFrame, WrapsPayloadBetweenAddressesAndEnd) {
    const Bytes poll = EncodeCommandCode(code::kPoll);
    EXPECT_EQ(BuildFrame(0x05, poll), (Bytes{0xFE, 0xFE, 0x05, 0xE0, 0x00, 0xFD}));
    const Bytes hw = EncodeCommandCode(code::kCheckHardware);
    EXPECT_EQ(BuildFrame(0x7F, hw.data(), hw.size()),
              (Bytes{0xFE, 0xFE, 0x7F, 0xE0, 0x03, 0xD6, 0xFD}));
    EXPECT_EQ(BuildFrame(0x01, nullptr, 0), (Bytes{0xFE, 0xFE, 0x01, 0xE0, 0xFD}));
}

TEST(DfpBuildFrame, RefusesPayloadsOfThirtyBytesOrMore) {
    const Bytes p29(29, 0x11);
    const Bytes p30(30, 0x11);
    EXPECT_EQ(BuildFrame(0x4A, p29).size(), 34u);
    EXPECT_TRUE(BuildFrame(0x4A, p30).empty());
    EXPECT_TRUE(BuildFrame(0x4A, Bytes(200, 0)).empty());
    EXPECT_TRUE(BuildFrame(0x4A, nullptr, 3).empty());
}

TEST(DfpBuildFrame, ReplyFormHasNoCommandLimit) {
    const Bytes p(40, 0x31);
    const Bytes f = BuildReplyFrame(0x4A, p);
    ASSERT_EQ(f.size(), 45u);
    EXPECT_EQ(f[2], kControllerAddress);
    EXPECT_EQ(f[3], 0x4A);
    EXPECT_EQ(BuildAddressedFrame(0x21, 0x4A, Bytes{0xFB}),
              (Bytes{0xFE, 0xFE, 0x21, 0x4A, 0xFB, 0xFD}));
}

TEST(DfpAddressLabel, DecimalThenTwoHexDigits) {
    EXPECT_EQ(AddressLabel(0x01), "1 (01)");
    EXPECT_EQ(AddressLabel(0x4A), "74 (4A)");
    EXPECT_EQ(AddressLabel(0x7F), "127 (7F)");
    EXPECT_EQ(AddressLabel(0x9F), "159 (9F)");
}

TEST(DfpParseFrame, TakesApartWhatTheBuilderMakes) {
    const Bytes payload{0x03, 0xD7};
    auto f = ParseFrame(BuildFrame(0x12, payload));
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (Frame{0x12, 0xE0, payload}));
    auto r = ParseFrame(BuildReplyFrame(0x12, Bytes{0xFB}));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Frame{0xE0, 0x12, Bytes{0xFB}}));
}

TEST(DfpParseFrame, RejectsAnythingButOneFrame) {
    const std::vector<Bytes> bad = {
        {},
        {0xFE, 0xFE, 0x01, 0xFD},                   // too short for both addresses
        {0xFE, 0x00, 0x01, 0xE0, 0x00, 0xFD},       // one preamble byte
        {0xFE, 0xFE, 0x01, 0xE0, 0x00},             // no end
        {0xFE, 0xFE, 0x01, 0xE0, 0xFD, 0x00, 0xFD}, // two frames' worth
        {0x00, 0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD}, // leading noise
    };
    for (const Bytes& b : bad) {
        EXPECT_FALSE(ParseFrame(b)) << testing::PrintToString(b);
    }
}

} // namespace
} // namespace dfproto
