#include "dfproto/aor.h"
#include "dfproto/ascii.h"
#include "dfproto/frame.h"
#include "dfproto/settings.h"

#include <gtest/gtest.h>

namespace dfproto {
namespace {

TEST(DfpAsciiProtocol, CommandsAreDollarCodeCarriageReturn) {
    EXPECT_EQ(AsciiCommand(0), "$0\r");
    EXPECT_EQ(AsciiCommand(15), "$15\r");
    EXPECT_EQ(AsciiCommand(998), "$998\r");
    EXPECT_EQ(ParseAsciiCommand("$998\r"), 998);
    EXPECT_EQ(ParseAsciiCommand("$0"), 0);
    EXPECT_FALSE(ParseAsciiCommand("$\r"));
    EXPECT_FALSE(ParseAsciiCommand("$1x\r"));
    EXPECT_FALSE(ParseAsciiCommand("15\r"));
}

TEST(DfpAsciiProtocol, AcknowledgementStartsWithinTheFirstThreeCharacters) {
    struct Case {
        const char* line;
        bool ack;
    };
    const Case cases[] = {
        {"$O\r", true},     {"\n$O\r", true}, {"\n\n$O\r", true}, {"xy$O\r", true},
        {"abc$O\r", false}, {"$o\r", false},  {"O$\r", false},    {"$\r", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAsciiAck(c.line), c.ack) << c.line;
        EXPECT_EQ(ParseAsciiLine(std::string_view(c.line)).kind == AsciiLineKind::Ack, c.ack)
            << c.line;
    }
}

TEST(DfpAsciiProtocol, LinesCarryBinaryPayloadsOrBearings) {
    struct Case {
        const char* line;
        AsciiLineKind kind;
        const char* payload;
        std::optional<Bearing> bearing;
    };
    const Case cases[] = {
        {"H4700B\r", AsciiLineKind::Hardware, "H4700B", std::nullopt},
        {"S4.23\r", AsciiLineKind::Software, "S4.23", std::nullopt},
        {"P13B\r", AsciiLineKind::Panel, "P13B", std::nullopt},
        {"\nP13B\r", AsciiLineKind::Panel, "P13B", std::nullopt},
        {"24571\r", AsciiLineKind::Bearing, "", Bearing{245, 7}},
        {"\n00001\r", AsciiLineKind::Bearing, "", Bearing{0, 0}},
        {"35991\r", AsciiLineKind::Bearing, "", Bearing{359, 9}},
        {"24570\r", AsciiLineKind::Bearing, "", std::nullopt}, // character 5 not '1'
        {"24572\r", AsciiLineKind::Bearing, "", std::nullopt},
        {"36091\r", AsciiLineKind::Bearing, "", std::nullopt}, // beyond 359
        {"2x571\r", AsciiLineKind::Bearing, "", std::nullopt},
        {"245\r", AsciiLineKind::Bearing, "", std::nullopt},
        {"\r", AsciiLineKind::Bearing, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const AsciiReply r = ParseAsciiLine(std::string_view(c.line));
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(std::string(r.payload.begin(), r.payload.end()), c.payload) << c.line;
        EXPECT_EQ(r.bearing, c.bearing) << c.line;
    }
    // An 'R' line carries r1..r5 as the binary reply does.
    const Bytes params = EncodeParameters(ParameterSettings{});
    const AsciiReply r = ParseAsciiLine(AsciiPayloadLine(params));
    EXPECT_EQ(r.kind, AsciiLineKind::Parameters);
    EXPECT_EQ(r.payload, params);
}

TEST(DfpAsciiProtocol, DeviceLinesReadBack) {
    EXPECT_EQ(AsciiAckLine(), "$O\r");
    EXPECT_TRUE(IsAsciiAck(AsciiAckLine()));
    EXPECT_EQ(AsciiBearingLine(Bearing{7, 3}), "00731\r");
    EXPECT_EQ(AsciiBearingLine(std::nullopt), "00000\r");
    for (int d = 0; d <= 359; ++d) {
        for (int s = 0; s <= 9; ++s) {
            EXPECT_EQ(ParseAsciiLine(AsciiBearingLine(Bearing{d, s})).bearing, (Bearing{d, s}));
        }
    }
    EXPECT_FALSE(ParseAsciiLine(AsciiBearingLine(std::nullopt)).bearing);
}

TEST(DfpAor, SetFrequencyTextAndPortAddress) {
    EXPECT_EQ(aor::ReadState(), "RX\r\n");
    EXPECT_EQ(aor::SetFrequency(145.5), "RF145.500000\r\nRX\r\n");
    EXPECT_EQ(aor::FormatFrequency(0.1), "0.100000");
    EXPECT_EQ(aor::FormatFrequency(-0.0), "0.000000");
    EXPECT_EQ(aor::FormatFrequency(1234.567891), "1234.567891");
    EXPECT_EQ(aor::FormatFrequency(9999.999999), "9999.999999");
    EXPECT_EQ(aor::FormatFrequency(9999.9999996), ""); // rounds to 10000
    EXPECT_EQ(aor::SetFrequency(-1.0), "");
    EXPECT_EQ(aor::PortAddress(0x01), 0x21);
    EXPECT_EQ(aor::PortAddress(0x12), 0x32);
    const std::string text = aor::SetFrequency(145.5);
    const Bytes frame = BuildFrame(aor::PortAddress(0x05),
                                   reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ASSERT_EQ(frame.size(), text.size() + 5);
    EXPECT_EQ(frame[2], 0x25);
    EXPECT_EQ(aor::ParseSetFrequency(text), 145'500'000u);
}

TEST(DfpAor, AcceptsStateAnswersWithTenDigitsAfterRf) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> hz;
    };
    const Case cases[] = {
        {"VA RF0145500000 AU0 ST050\r\n", 145'500'000},
        {"VRF1234567890 ST000 AU1", 1'234'567'890},
        {"VA RF0145500000 ST050\r\n", std::nullopt},    // no AU
        {"VA RF0145500000 AU0\r\n", std::nullopt},      // no ST
        {"VA RF014550000 AU0 ST050\r\n", std::nullopt}, // nine digits, then a space
        {"VA RF01455", std::nullopt},
        {"AU ST RFRF0145500000", std::nullopt}, // the first RF counts
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aor::ParseStateAnswer(c.text), c.hz) << c.text;
    }
    const std::string answer = aor::StateAnswer({145'500'000, 42, true});
    EXPECT_EQ(answer.front(), 'V');
    EXPECT_LT(answer.size(), kCommandPayloadLimit);
    EXPECT_EQ(aor::ParseStateAnswer(answer), 145'500'000u);
}

} // namespace
} // namespace dfproto
