#include "channels/channel.h"
#include "channels/channelfile.h"

#include <gtest/gtest.h>

using namespace channels;

TEST(Channel, TuningPayloadsFollowTheFrequency) {
    TChannel c("Rep", 146.52);
    EXPECT_TRUE(c.Tunable());
    EXPECT_EQ(c.SetFreqBytes, (FrequencyReport{0x05, 0x00, 0x00, 0x52, 0x46, 0x01}));
    EXPECT_EQ(c.AORCommand, "RF146.520000\r\nRX\r\n");
    c.SetFrequency(1296.0125);
    EXPECT_EQ(c.SetFreqBytes, (FrequencyReport{0x05, 0x00, 0x25, 0x01, 0x96, 0x12}));
    EXPECT_EQ(c.AORCommand, "RF1296.012500\r\nRX\r\n");
    c.SetFrequency(-1);
    EXPECT_FALSE(c.Tunable());
    EXPECT_EQ(c.AORCommand, "");
}

TEST(Channel, AntennaFromFrequency) {
    const std::pair<double, std::uint8_t> cases[] = {
        {146.52, kAntennaVhf}, {250.0, kAntennaVhf},       {250.0001, kAntennaUhf1},
        {500.0, kAntennaUhf1}, {500.000001, kAntennaUhf2}, {1296, kAntennaUhf2},
    };
    for (auto [mhz, antenna] : cases)
        EXPECT_EQ(AntennaForFrequency(mhz), antenna) << mhz;
}

TEST(Channel, ReportedFrequencyDigits) {
    const std::pair<FrequencyReport, const char*> cases[] = {
        {{0x05, 0x00, 0x00, 0x52, 0x46, 0x01}, "146.520000"},
        {{0x05, 0x00, 0x25, 0x01, 0x96, 0x12}, "1296.012500"},
        {{0x05, 0x00, 0x00, 0x50, 0x00, 0x00}, "0.500000"},
        {{0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FFFF.FFFFFF"},
    };
    for (const auto& [report, text] : cases)
        EXPECT_EQ(ReportedFrequencyDigits(report), text);
}

TEST(ChannelFile, ImportRows) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<ChannelFileRow> rows;
        bool error;
    };
    const Case cases[] = {
        {"memory loader lines",
         "0145.500000,1\r\n0146.520000,2\r\n",
         {{"0145.500000", "1"}, {"0146.520000", "2"}},
         false},
        {"name defaults to the frequency",
         "146.52,Repeater\r\n462.5625,\r\n",
         {{"146.52", "Repeater"}, {"462.5625", "462.5625"}},
         false},
        {"no line end at the end", "146.52,A", {{"146.52", "A"}}, false},
        {"LF line ends", "146.52,A\n147,B\n", {{"146.52", "A"}, {"147", "B"}}, false},
        {"a letter stops the import", "146.52,A\r\n14x.5,B\r\n147,C\r\n", {{"146.52", "A"}}, true},
        {"a frequency without a comma", "146.52,A\r\n147\r\n", {{"146.52", "A"}}, true},
        {"a blank line is a line without a frequency",
         "146.52,A\r\n\r\n147,B\r\n",
         {{"146.52", "A"}},
         true},
        {"names keep their bytes", "146.52,Caf\xe9 \xb0\r\n", {{"146.52", "Caf\xe9 \xb0"}}, false},
        {"empty file", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = ParseChannelFile(c.text);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.formatError, c.error);
    }
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::to_string(100 + i) + ",x\r\n";
    EXPECT_EQ(ParseChannelFile(many).rows.size(), 100u);
}
