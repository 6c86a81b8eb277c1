// The pages' rules without a window: codes sent by controls, replies shown, settings kept.
#include "dfproto/settings.h"
#include "platform/inifile.h"
#include "unitconsole/dfpanel.h"
#include "unitconsole/rxpanel.h"
#include "unitconsole/settings.h"

#include <gtest/gtest.h>

using namespace unitconsole;
using Bytes = std::vector<std::uint8_t>;

TEST(DFPanel, BearingCalibrationEntry) {
    struct Case {
        const char* entry;
        std::optional<int> code;
    } cases[] = {{"0", 33},  {"206", 239}, {"207", 256}, {"359", 408}, {"360", {}},
                 {"-1", {}}, {"", {}},     {"12a", {}},  {"+5", 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(dfpanel::CalBearingCode(c.entry), c.code);
    }
}

// Bit 0 of the flags is the bright panel, so a clear bit 0 ('0', '2') shows "Dim" checked.
TEST(DFPanel, PanelReplyFlags) {
    struct Case {
        char flags;
        bool dim, attenuator;
    } cases[] = {{'2', true, true}, {'1', false, false}, {'0', true, false}, {'3', false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto v =
            dfpanel::PanelFromPayload(Bytes{'P', '3', '1', static_cast<uint8_t>(c.flags)});
        ASSERT_TRUE(v);
        EXPECT_EQ(v->averagesPos, 1); // digit 3: "10"
        EXPECT_EQ(v->sweepRatePos, 3);
        EXPECT_EQ(v->dim, c.dim);
        EXPECT_EQ(v->attenuator, c.attenuator);
    }
    EXPECT_FALSE(dfpanel::PanelFromPayload(Bytes{'P', '9', '1', '0'}));
}

TEST(DFPanel, ParameterReply) {
    dfproto::ParameterSettings s;
    s.pulseMode = 1;
    s.antenna = 3;
    s.parity = 1;
    s.updateRateCode = 4;
    s.port2Bits = 2;
    auto payload = dfproto::EncodeParameters(s);
    ASSERT_EQ(payload.back() & 0x3F, 0x19); // antenna bits 3, pulse mode 1
    const auto v = dfpanel::ParamsFromPayload(payload, 423);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->antennaPos, 2); // "VHF"
    EXPECT_EQ(v->syncPos, 1);    // "Pulse"
    EXPECT_EQ(v->parityMenuPos, 1);
    EXPECT_EQ(v->update1Pos, 0); // "0.45"
    EXPECT_FALSE(v->updatePos);
    EXPECT_EQ(v->disp4790Pos, 2); // "AOR RX"
    const auto old = dfpanel::ParamsFromPayload(payload, 418);
    EXPECT_FALSE(old->update1Pos);
    EXPECT_FALSE(old->updatePos);   // code 4 has no item at 4.18
    EXPECT_EQ(old->disp4790Pos, 1); // bit 6 clear: "Disable"
}

TEST(DFPanel, FirmwareLayoutAndThresholds) {
    const auto l = dfpanel::LayoutFor(422);
    EXPECT_TRUE(l.disp4790Shown);
    EXPECT_FALSE(l.port2Items);
    EXPECT_TRUE(l.update1Shown);
    EXPECT_TRUE(l.avgThreshold);
    EXPECT_FALSE(dfpanel::LayoutFor(0).disp4790Shown);
    const auto before = dfpanel::ThresholdList(0, false);
    EXPECT_EQ(before.front(), "0.0");
    EXPECT_EQ(before.back(), "2.0");
    const auto snr = dfpanel::ThresholdList(418, true);
    ASSERT_EQ(snr.size(), 21u);
    EXPECT_EQ(snr[1], "0.1");
    EXPECT_EQ(snr[10], "1");
    const auto avg = dfpanel::ThresholdList(423, true);
    ASSERT_EQ(avg.size(), 31u);
    EXPECT_EQ(avg[1], "0.05");
    EXPECT_EQ(avg[30], "1.5");
    EXPECT_EQ(dfpanel::SNRatioCode(6, 423), 896);
    EXPECT_EQ(dfpanel::SNRatioCode(6, 0), 906);
    const auto p = dfpanel::Port2(423, 1);
    EXPECT_EQ(p.code, 671);
    EXPECT_EQ(p.autoOutPos, 1);
    EXPECT_EQ(p.baudMenuPos, 2);
    EXPECT_EQ(dfpanel::Port2(420, 1).code, 672);
}

TEST(RXPanel, FrequencyBothWays) {
    EXPECT_EQ(rxpanel::SetFrequencyPayload({1, 200, 345, 678}),
              (Bytes{0x05, 0x78, 0x56, 0x34, 0x00, 0x12}));
    const Bytes reply{0xFE, 0xFE, 0xE0, 0x4A, 0x03, 0x00, 0x50, 0x00, 0x45, 0x01, 0xFD};
    EXPECT_EQ(rxpanel::FrequencyFromFrame(reply), (dfproto::FrequencyFields{0, 145, 5, 0}));
    const Bytes none{0xFE, 0xFE, 0xE0, 0x4A, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD};
    EXPECT_EQ(rxpanel::FrequencyFromFrame(none), (dfproto::FrequencyFields{0, 0, 0, 0}));
}

TEST(RXPanel, BandEdgeTexts) {
    // 0300.000000 and 0000.100000 as the receiver sends them, least significant byte first.
    const Bytes frame{0xFE, 0xFE, 0xE0, 0x4A, 0x02, 0x00, 0x00, 0x00, 0x00,
                      0x03, 0x2D, 0x00, 0x00, 0x10, 0x00, 0x00, 0xFD};
    const auto t = rxpanel::LimitsFromFrame(frame);
    EXPECT_EQ(t.upper, "300.000000");
    EXPECT_EQ(t.lower, "0.100000");
    const Bytes noSeparator{0xFE, 0xFE, 0xE0, 0x4A, 0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0xFD};
    EXPECT_FALSE(rxpanel::LimitsFromFrame(noSeparator).upper);
}

TEST(RXPanel, ModeRepliesAndChoices) {
    auto mode = [](std::initializer_list<std::uint8_t> tail) {
        Bytes f{0xFE, 0xFE, 0xE0, 0x4A, 0x04};
        f.insert(f.end(), tail);
        return f;
    };
    EXPECT_EQ(rxpanel::R7000ModeLamp(mode({0x05, 0xFD})), 1); // "FM": no filter byte
    EXPECT_EQ(rxpanel::R7000ModeLamp(mode({0x05, 0x02, 0xFD})), 2);
    EXPECT_EQ(rxpanel::R7000ModeLamp(mode({0x02, 0x01, 0xFD})), 0);
    EXPECT_FALSE(rxpanel::R7000ModeLamp(mode({0x01, 0x01, 0xFD})));
    const auto lsb = rxpanel::R8500ModeFromFrame(mode({0x00, 0x02, 0xFD}));
    ASSERT_TRUE(lsb);
    EXPECT_EQ(lsb->modePos, 3);
    EXPECT_EQ(lsb->bwPos, 1);
    EXPECT_EQ(rxpanel::R8500ModeFromFrame(mode({0x02, 0x03, 0xFD}))->bwPos, 2);
    EXPECT_EQ(rxpanel::ModePayload(1, 2), (Bytes{0x06, 0x06, 0x01}));
    EXPECT_EQ(rxpanel::ModePayload(4, 0), (Bytes{0x06, 0x03, 0x02}));
    EXPECT_EQ(rxpanel::ModePayload(0, -1), (Bytes{0x06, 0x02}));
    EXPECT_EQ(rxpanel::ModePayload(1, -1), (Bytes{0x06}));
    EXPECT_EQ(rxpanel::ModePayload(-1, 1), (Bytes{0x06}));
}

TEST(RXPanel, LevelsMemoryAndTypedCommands) {
    EXPECT_EQ(rxpanel::AFGainPayload(255), (Bytes{0x14, 0x01, 0x02, 0x55}));
    EXPECT_EQ(rxpanel::AFGainPayload(80), (Bytes{0x14, 0x01, 0x00, 0x80}));
    EXPECT_EQ(rxpanel::SquelchPayload(80), (Bytes{0x14, 0x03, 0x00, 0x80}));
    EXPECT_EQ(rxpanel::MemoryPayload(12), (Bytes{0x08, 0x12}));
    EXPECT_EQ(rxpanel::AttenuatorPayload(3), (Bytes{0x11, 0x30}));
    EXPECT_EQ(rxpanel::SMeterFromFrame(Bytes{0xFE, 0xFE, 0xE0, 0x4A, 0x15, 0x02, 0x01, 0x28, 0xFD}),
              128);
    EXPECT_EQ(rxpanel::TypedPayloadDigits("1A05"), "1A05");
    EXPECT_FALSE(rxpanel::TypedPayloadDigits("1A0"));
    EXPECT_FALSE(rxpanel::TypedPayloadDigits(""));
    EXPECT_FALSE(rxpanel::TypedPayloadDigits("1G"));
}

TEST(Settings, DefaultsAndStoredValues) {
    const auto empty = QuorinSettings::Load(platform::IniFile::fromBytes(""));
    EXPECT_EQ(empty.RXAddress(), 0x4A);
    EXPECT_EQ(empty.protocol, 1);
    EXPECT_EQ(empty.IPAddressText(), "192.168.1.5");
    EXPECT_EQ(empty.port, "2101");
    const auto stored = QuorinSettings::Load(
        platform::IniFile::fromBytes("[PCCOM]\r\nBAUD=3\r\nCOM=7\r\n[DFCOM]\r\nCOM=2\r\n[DF]"
                                     "\r\nADDR=73\r\n[RX]\r\nADDR=73\r\n"));
    EXPECT_EQ(stored.baud, 1); // every run starts at 2400
    EXPECT_EQ(stored.dfCom, 2);
    EXPECT_EQ(stored.pcCom, 7); // the dialog checks it against its port list
    EXPECT_NE(stored.rxIndex, stored.dfIndex);
    const auto j4 = RulesFor(2);
    EXPECT_EQ(j4.forcedProtocol, 1);
    EXPECT_FALSE(j4.dataBitsShown);
    EXPECT_FALSE(j4.parityShown);
    EXPECT_EQ(RulesFor(1).forcedProtocol, 0);
    EXPECT_EQ(AvoidCollision(158, 158), 0);

    platform::IniFile ini;
    QuorinSettings s;
    s.connection = 1;
    s.addr = {"10", "0", "0", "7"};
    s.Save(ini);
    const auto back = QuorinSettings::Load(ini);
    EXPECT_EQ(back.connection, 1);
    EXPECT_EQ(back.IPAddressText(), "10.0.0.7");
}
