// Command texts into bytes, and the reply flag.
#include "transport/commcommand.h"

#include <gtest/gtest.h>
#include <vector>

using namespace transport;

namespace {
std::vector<std::uint8_t> bytesOf(const TCommCommand& c) {
    return {c.GetCmdStr(), c.GetCmdStr() + c.CmdLength()};
}
} // namespace

TEST(CommCommand, TextsBecomeBytes) {
    struct Case {
        COMTYPE type;
        std::string text;
        bool accepted;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {COMTYPE::HEX, "FEFE01E003D6FD", true, {0xFE, 0xFE, 0x01, 0xE0, 0x03, 0xD6, 0xFD}},
        {COMTYPE::HEX, "fefe01e003d6fd", true, {0xFE, 0xFE, 0x01, 0xE0, 0x03, 0xD6, 0xFD}},
        {COMTYPE::HEX, "FEFE01E003D6F", true, {0xFE, 0xFE, 0x01, 0xE0, 0x03, 0xD6}},
        {COMTYPE::HEX, std::string(510, 'A'), true, std::vector<std::uint8_t>(255, 0xAA)},
        {COMTYPE::HEX, std::string(512, 'A'), false, {}},
        {COMTYPE::HEX, "FEFG", false, {}},
        {COMTYPE::ASCIICHAR, "$15\r", true, {'$', '1', '5', '\r'}},
        {COMTYPE::ASCIICHAR, std::string(256, 'x'), true, std::vector<std::uint8_t>(256, 'x')},
        {COMTYPE::ASCIICHAR, std::string(257, 'x'), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        TCommCommand cmd;
        ASSERT_TRUE(cmd.SetType(c.type));
        EXPECT_EQ(cmd.SetCommand(c.text), c.accepted);
        EXPECT_EQ(bytesOf(cmd), c.bytes);
        EXPECT_EQ(cmd.Command(), c.accepted ? c.text : std::string());
        if (c.type == COMTYPE::HEX && c.accepted) {
            EXPECT_EQ(cmd.GetCmdStr()[cmd.CmdLength()], 0); // the zero after the bytes
        }
    }
}

TEST(CommCommand, SameTextKeepsPatchedBytes) {
    TCommCommand cmd;
    cmd.SetType(COMTYPE::HEX);
    cmd.SetCommand("FEFE01E000FD");
    cmd.GetCmdStr()[2] = 0x05;
    cmd.SetCommand("FEFE01E000FD");
    EXPECT_EQ(cmd.GetCmdStr()[2], 0x05);
    cmd.SetType(COMTYPE::HEX); // unchanged kind: no rebuild either
    EXPECT_EQ(cmd.GetCmdStr()[2], 0x05);
    cmd.SetType(COMTYPE::ASCIICHAR); // a new kind rebuilds
    EXPECT_EQ(cmd.CmdLength(), 12u);
    EXPECT_EQ(cmd.GetCmdStr()[0], 'F');
}

TEST(CommCommand, AnsweredFollowsTheHandler) {
    TSerialCommand cmd;
    const std::uint8_t fb = 0xFB;
    cmd.Decode(&fb, 1);
    EXPECT_FALSE(cmd.Answered); // no handler: not answered
    int calls = 0;
    cmd.OnGoodData = [&](TSerialCommand* s, const std::uint8_t* msg, int len, bool& gotIt) {
        ++calls;
        EXPECT_EQ(s, &cmd);
        gotIt = len == 1 && msg[0] == 0xFB;
    };
    cmd.Decode(&fb, 1);
    EXPECT_TRUE(cmd.Answered);
    const std::uint8_t fa = 0xFA;
    cmd.Decode(&fa, 1);
    EXPECT_FALSE(cmd.Answered);
    EXPECT_EQ(calls, 2);
}

TEST(CommCommand, LogTexts) {
    const std::uint8_t b[] = {0xFE, 0xFE, 0x01, 0xE0, 0x00, 0xFD};
    EXPECT_EQ(SpacedHex(b, sizeof b), "FE FE 01 E0 00 FD");
    EXPECT_EQ(SpacedHexText("FEFE01E000FD"), "FE FE 01 E0 00 FD");
    EXPECT_EQ(SpacedHexText("FEF"), "FE F");
}
