#include "dfproto/icom.h"

#include <gtest/gtest.h>

namespace dfproto::civ {
namespace {

TEST(DfpCivCommands, PayloadsOfTheReceiverTable) {
    struct Case {
        Bytes payload;
        Bytes expected;
    };
    const Case cases[] = {
        {ReadBandEdges(), {0x02}},
        {ReadFrequency(), {0x03}},
        {ReadMode(), {0x04}},
        {SetFrequency(145.5), {0x05, 0x00, 0x00, 0x50, 0x45, 0x01}},
        {SetMode(kModeFm, 0x02), {0x06, 0x05, 0x02}},
        {SetMode(kModeAm, std::nullopt), {0x06, 0x02}},
        {SelectMemory(12), {0x08, 0x12}},
        {WriteMemory(), {0x09}},
        {Attenuator(0), {0x11, 0x00}},
        {Attenuator(30), {0x11, 0x30}},
        {AfGain(80), {0x14, 0x01, 0x00, 0x80}},
        {Squelch(255), {0x14, 0x03, 0x02, 0x55}},
        {ReadSMeter(), {0x15, 0x02}},
        {Afc(false), {0x16, 0x20}},
        {Afc(true), {0x16, 0x21}},
        {Power(false), {0x18, 0x00}},
        {Power(true), {0x18, 0x01}},
        {ReadBankChannel(24, 99), {0x1A, 0x01, 0x24, 0x00, 0x99}},
        {ReadBankName(3), {0x1A, 0x03, 0x03}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.payload, c.expected) << testing::PrintToString(c.expected);
    }
    for (const Bytes& refused :
         {SetFrequency(-1.0), SelectMemory(0), SelectMemory(100), Attenuator(15), AfGain(256),
          Squelch(-1), ReadBankChannel(25, 0), ReadBankChannel(0, 100), ReadBankName(25)}) {
        EXPECT_TRUE(refused.empty()) << testing::PrintToString(refused);
    }
}

TEST(DfpCivAnswers, FrequencyAndBandEdges) {
    auto f = ParseFrequencyAnswer(Bytes{0x03, 0x00, 0x00, 0x50, 0x45, 0x01});
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, 145'500'000u);
    auto none = ParseFrequencyAnswer(Bytes{0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(ParseFrequencyAnswer(Bytes{0x03, 0x00, 0x50}));
    EXPECT_FALSE(ParseFrequencyAnswer(Bytes{0x04, 0x00, 0x00, 0x50, 0x45, 0x01}));
    EXPECT_EQ(FrequencyAnswer(145'500'000), (Bytes{0x03, 0x00, 0x00, 0x50, 0x45, 0x01}));
    EXPECT_EQ(FrequencyAnswer(std::nullopt), (Bytes{0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    const Bytes edges = BandEdgesAnswer(100'000, 1'999'999'999);
    EXPECT_EQ(edges,
              (Bytes{0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0x2D, 0x99, 0x99, 0x99, 0x99, 0x19}));
    EXPECT_EQ(ParseBandEdgesAnswer(edges), (BandEdges{100'000, 1'999'999'999}));
    Bytes noSeparator = edges;
    noSeparator[6] = 0x00;
    EXPECT_FALSE(ParseBandEdgesAnswer(noSeparator));
    EXPECT_FALSE(ParseBandEdgesAnswer(Bytes(edges.begin(), edges.end() - 1)));
}

TEST(DfpCivAnswers, ModeMeterAndMemory) {
    EXPECT_EQ(ParseModeAnswer(Bytes{0x04, 0x05, 0x02}), (ModeFilter{kModeFm, 0x02}));
    EXPECT_EQ(ParseModeAnswer(Bytes{0x04, 0x05}), (ModeFilter{kModeFm, std::nullopt}));
    EXPECT_FALSE(ParseModeAnswer(Bytes{0x04}));
    EXPECT_EQ(ParseModeAnswer(ModeAnswer({kModeAm, 0x03})), (ModeFilter{kModeAm, 0x03}));

    EXPECT_EQ(ParseSMeterAnswer(Bytes{0x15, 0x02, 0x01, 0x28}), 128);
    EXPECT_FALSE(ParseSMeterAnswer(Bytes{0x15, 0x02, 0x02, 0x56}));
    EXPECT_FALSE(ParseSMeterAnswer(Bytes{0x15, 0x01, 0x01, 0x28}));
    for (int v : {0, 9, 99, 100, 255}) {
        EXPECT_EQ(ParseSMeterAnswer(SMeterAnswer(v)), v);
    }

    const BankChannel full{3, 42, 145'500'000, Bytes{0x05, 0x01, 'N', 'A', 'M', 'E'}};
    EXPECT_EQ(ParseBankChannelAnswer(BankChannelAnswer(full)), full);
    const BankChannel blank{3, 43, std::nullopt, {}};
    const Bytes blankBytes = BankChannelAnswer(blank);
    EXPECT_EQ(blankBytes, (Bytes{0x1A, 0x01, 0x03, 0x00, 0x43, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ParseBankChannelAnswer(blankBytes), blank);
    // A blank channel may end right after its FF byte.
    EXPECT_EQ(ParseBankChannelAnswer(Bytes{0x1A, 0x01, 0x03, 0x00, 0x43, 0xFF}), blank);
    EXPECT_FALSE(ParseBankChannelAnswer(Bytes{0x1A, 0x01, 0x03, 0x00, 0x43, 0x00, 0x00}));
    EXPECT_FALSE(ParseBankChannelAnswer(Bytes{0x1A, 0x03, 0x03, 0x00, 0x43, 0xFF}));

    const BankName name{7, "REPEATERS"};
    EXPECT_EQ(ParseBankNameAnswer(BankNameAnswer(name)), name);
    EXPECT_EQ(ParseBankNameAnswer(Bytes{0x1A, 0x03, 0x07}), (BankName{7, ""}));
    EXPECT_FALSE(ParseBankNameAnswer(Bytes{0x1A, 0x03, 0x7A, 'X'}));
}

TEST(DfpCivModes, UnitConsoleModeAndBandwidthBytes) {
    struct Case {
        RxMode mode;
        Bandwidth bw;
        ModeFilter mf;
    };
    const Case cases[] = {
        {RxMode::Am, Bandwidth::Narrow, {0x02, 0x01}},
        {RxMode::Am, Bandwidth::Medium, {0x02, 0x02}},
        {RxMode::Am, Bandwidth::Wide, {0x02, 0x03}},
        {RxMode::Fm, Bandwidth::Narrow, {0x05, 0x02}},
        {RxMode::Fm, Bandwidth::Medium, {0x05, 0x01}},
        {RxMode::Fm, Bandwidth::Wide, {0x06, 0x01}},
        {RxMode::Cw, Bandwidth::Narrow, {0x03, 0x02}},
        {RxMode::Cw, Bandwidth::Medium, {0x03, 0x01}},
        {RxMode::Cw, Bandwidth::Wide, {0x03, 0x01}},
        {RxMode::Usb, Bandwidth::Narrow, {0x01, 0x01}},
        {RxMode::Usb, Bandwidth::Wide, {0x01, 0x01}},
        {RxMode::Lsb, Bandwidth::Medium, {0x00, 0x01}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitConsoleModeFilter(c.mode, c.bw), c.mf) << int(c.mode) << " " << int(c.bw);
    }
}

} // namespace
} // namespace dfproto::civ
