#include "dfproto/firmware.h"
#include "dfproto/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace dfproto {
namespace {

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

TEST(DfpPanel, DecodesDigitsAndFlags) {
    auto p = DecodePanel(Text("P13B"));
    ASSERT_TRUE(p);
    EXPECT_EQ(kAveragesValues[p->averagesIndex], 2);
    EXPECT_EQ(kSweepRateValues[p->sweepRateIndex], 1200);
    EXPECT_TRUE(p->bright);     // B = 1011: bit 0
    EXPECT_TRUE(p->attenuator); // bit 1
    EXPECT_FALSE(p->pulse);     // bit 2 clear (bit 3 ignored)
    auto q = DecodePanel(Text("P404"));
    ASSERT_TRUE(q);
    EXPECT_EQ(kAveragesValues[q->averagesIndex], 20);
    EXPECT_EQ(kSweepRateValues[q->sweepRateIndex], 0);
    EXPECT_FALSE(q->bright);
    EXPECT_TRUE(q->pulse);
    for (const char* bad : {"P5", "P500", "P05G", "P0/0", "X000", "P0000", ""}) {
        EXPECT_FALSE(DecodePanel(Text(bad))) << bad;
    }
}

TEST(DfpPanel, EncoderAndDecoderArePairs) {
    for (int a = 0; a <= 4; ++a) {
        for (int s = 0; s <= 4; ++s) {
            for (int flags = 0; flags < 8; ++flags) {
                PanelSettings in{a, s, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
                const Bytes payload = EncodePanel(in);
                ASSERT_EQ(payload.size(), 4u);
                EXPECT_EQ(DecodePanel(payload), in);
            }
        }
    }
    EXPECT_TRUE(EncodePanel(PanelSettings{5, 0, true, false, false}).empty());
}

TEST(DfpParameters, SubtractTheOffsetBeforeTakingBits) {
    // r1 = 0x20 + (baud 3 | 8 bits | parity even | 2 stop bits) = 0x20 + 0x4F
    // r2 = 0x20 + (index 12 | panel enabled) = 0x20 + 0x4C
    // r3 = 0x20 + (code 10 | self test | auto output) = 0x20 + 0x5A
    // r4 = 0x20 + 18, r5 = sync pulse | VHF | AOR receiver = 0x02 | 0x18 | 0x80
    auto p = DecodeParameters(Bytes{'R', 0x6F, 0x6C, 0x7A, 0x32, 0x9A});
    ASSERT_TRUE(p);
    EXPECT_EQ(BaudRate(*p), 9600);
    EXPECT_EQ(DataBits(*p), 8);
    EXPECT_EQ(p->parity, static_cast<int>(Parity::Even));
    EXPECT_EQ(StopBits(*p), 2);
    EXPECT_EQ(p->thresholdIndex, 12);
    EXPECT_EQ(ThresholdHundredths(*p, 418), 120);
    EXPECT_EQ(ThresholdHundredths(*p, 419), 60);
    EXPECT_TRUE(p->frontPanelEnabled);
    EXPECT_EQ(UpdateRateMs(*p, 420), 1000);
    EXPECT_TRUE(p->selfTest);
    EXPECT_TRUE(p->autoOutput);
    EXPECT_EQ(PulseOnTime(*p), 180);
    EXPECT_EQ(p->pulseMode, static_cast<int>(PulseMode::SyncPulse));
    EXPECT_EQ(p->antenna, static_cast<int>(AntennaSetting::Vhf));
    EXPECT_EQ(Port2DeviceSetting(*p, 423), Port2Device::AorReceiver);
    EXPECT_FALSE(Port2DeviceSetting(*p, 422));
    EXPECT_FALSE(RemoteDisplayEnabled(*p));
    EXPECT_FALSE(DecodeParameters(Bytes{'R', 0x20, 0x20, 0x20, 0x20}));
    EXPECT_FALSE(DecodeParameters(Bytes{'P', 0x20, 0x20, 0x20, 0x20, 0x00}));
}

TEST(DfpParameters, MeaningOfRatesAndPort2DependsOnFirmware) {
    ParameterSettings p;
    struct Case {
        int code;
        int version;
        std::optional<int> ms;
    };
    const Case cases[] = {
        {4, 421, 450},   {4, 420, std::nullopt}, {5, 0, 500}, {10, 421, 1000}, {15, 420, 1500},
        {15, 421, 1200}, {7, 421, std::nullopt},
    };
    for (const Case& c : cases) {
        p.updateRateCode = c.code;
        EXPECT_EQ(UpdateRateMs(p, c.version), c.ms) << c.code << " at " << c.version;
    }
    p.port2Bits = 1;
    EXPECT_EQ(Port2DeviceSetting(p, 423), Port2Device::RemoteDisplay);
    EXPECT_TRUE(RemoteDisplayEnabled(p));
    p.port2Bits = 3;
    EXPECT_FALSE(Port2DeviceSetting(p, 430));
}

TEST(DfpParameters, EncoderAndDecoderArePairsAndAvoidFrameBytes) {
    ParameterSettings p;
    for (int baud = 0; baud <= 3; ++baud) {
        for (int parity = 0; parity <= 3; ++parity) {
            for (int threshold : {0, 6, 12, 20, 31}) {
                for (int rate : {0, 4, 5, 10, 15}) {
                    for (int tens : {15, 18, 20, 31}) {
                        for (int r5 = 0; r5 < 0x100; r5 += 0x07) {
                            p.baudIndex = baud;
                            p.parity = parity;
                            p.dataBits8 = (r5 & 1) != 0;
                            p.stopBits2 = (r5 & 2) != 0;
                            p.thresholdIndex = threshold;
                            p.frontPanelEnabled = (r5 & 4) != 0;
                            p.updateRateCode = rate;
                            p.selfTest = (r5 & 8) != 0;
                            p.autoOutput = (r5 & 16) != 0;
                            p.pulseOnTimeTens = tens;
                            p.pulseMode = r5 & 7;
                            p.antenna = (r5 >> 3) & 3;
                            p.port2Bits = (r5 >> 6) & 3;
                            const Bytes payload = EncodeParameters(p);
                            ASSERT_EQ(payload.size(), 6u);
                            for (std::uint8_t b : payload) {
                                ASSERT_TRUE(b != 0xFD && b != 0xFE && b != 0xE0);
                            }
                            ASSERT_EQ(DecodeParameters(payload), p);
                        }
                    }
                }
            }
        }
    }
    p.pulseMode = 8;
    EXPECT_TRUE(EncodeParameters(p).empty());
}

TEST(DfpParameters, FactoryStateFollowsFirmware) {
    const ParameterSettings old = FactoryParameters(418);
    EXPECT_EQ(old.thresholdIndex, 12);
    EXPECT_EQ(FactoryParameters(419).thresholdIndex, 6);
    EXPECT_EQ(BaudRate(old), 1200);
    EXPECT_EQ(DataBits(old), 8);
    EXPECT_EQ(old.parity, 0);
    EXPECT_EQ(StopBits(old), 1);
    EXPECT_EQ(old.pulseMode, 0);
    EXPECT_EQ(old.antenna, static_cast<int>(AntennaSetting::Uhf2));
    EXPECT_EQ(PulseOnTime(old), 150);
    EXPECT_EQ(UpdateRateMs(old, 418), 500);
    EXPECT_TRUE(old.frontPanelEnabled);
    EXPECT_FALSE(old.selfTest || old.autoOutput || RemoteDisplayEnabled(old));
    EXPECT_EQ(Port2DeviceSetting(FactoryParameters(423), 423), Port2Device::IcomReceiver);
    const PanelSettings panel = FactoryPanel();
    EXPECT_EQ(kAveragesValues[panel.averagesIndex], 2);
    EXPECT_EQ(kSweepRateValues[panel.sweepRateIndex], 1200);
    EXPECT_TRUE(panel.bright);
    EXPECT_FALSE(panel.attenuator || panel.pulse);
}

TEST(DfpFirmware, VersionTextIsADecimalNumberOrUnknown) {
    struct Case {
        const char* text;
        int hundredths;
    };
    const Case cases[] = {
        {"4.23", 423},  {"4.2 ", 420}, {"4.18", 418}, {" 4.2", 420}, {"4.03", 403}, {"0423", 42300},
        {"12.5", 1250}, {".125", 12},  {"5.", 500},   {"4,23", 0},   {"v4.2", 0},   {"4.2a", 0},
        {"4..2", 0},    {"    ", 0},   {"....", 0},   {"-4.2", 0},   {"1e2 ", 0},   {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFirmwareVersion(c.text), c.hundredths) << '"' << c.text << '"';
    }
    EXPECT_EQ(VersionFromSoftwareReply(Text("S4.23")), 423);
    EXPECT_EQ(VersionFromSoftwareReply(Text("S4.x3")), 0);
    EXPECT_FALSE(VersionFromSoftwareReply(Text("S4.2")));
    EXPECT_FALSE(VersionFromSoftwareReply(Text("H4.23")));
    EXPECT_EQ(SoftwareReplyPayload(423), Text("S4.23"));
    EXPECT_EQ(SoftwareReplyPayload(420), Text("S4.20"));
    for (int v = 0; v <= 999; ++v) {
        EXPECT_EQ(VersionFromSoftwareReply(SoftwareReplyPayload(v)), v);
    }
}

TEST(DfpFirmware, ThresholdsCompareInHundredths) {
    struct Case {
        int version;
        bool calOff, serverRefuses, averaging, newRates, remoteDisplay, port2;
    };
    const Case cases[] = {
        {0, true, true, false, false, false, false},
        {403, true, true, false, false, false, false},
        {404, false, true, false, false, false, false},
        {405, false, false, false, false, false, false},
        {418, false, false, false, false, false, false},
        {419, false, false, true, false, false, false},
        {420, false, false, true, false, false, false},
        {421, false, false, true, true, false, false},
        {422, false, false, true, true, true, false},
        {423, false, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsCalOff(c.version), c.calOff) << c.version;
        EXPECT_EQ(ServerRefusesFirmware(c.version), c.serverRefuses) << c.version;
        EXPECT_EQ(HasAveragingThreshold(c.version), c.averaging) << c.version;
        EXPECT_EQ(HasNewUpdateRates(c.version), c.newRates) << c.version;
        EXPECT_EQ(CanSwitchRemoteDisplay(c.version), c.remoteDisplay) << c.version;
        EXPECT_EQ(HasPort2DeviceSelection(c.version), c.port2) << c.version;
    }
    // "4.2" read from the unit is the same version as 4.20, not above it.
    EXPECT_FALSE(HasNewUpdateRates(ParseFirmwareVersion("4.2 ")));
}

TEST(DfpFirmware, ModelAndAntennaCommands) {
    EXPECT_EQ(ModelFromHardwareReply(Text("H4700B")), "H4700B");
    EXPECT_FALSE(ModelFromHardwareReply(Text("H4700")));
    EXPECT_FALSE(ModelFromHardwareReply(Text("X4700BB")));
    EXPECT_EQ(HardwareReplyPayload("H4700A"), Text("H4700A"));
    EXPECT_TRUE(HardwareReplyPayload("4700A").empty());
    struct Case {
        const char* model;
        std::optional<int> vhf, uhf1, uhf2;
    };
    const Case cases[] = {
        {"H4700B", 988, 989, std::nullopt},
        {"H4700A", std::nullopt, std::nullopt, std::nullopt},
        {"H4700C", 988, 979, 989},
        {"", 988, 979, 989},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AntennaCommandCode(c.model, Antenna::Vhf), c.vhf) << c.model;
        EXPECT_EQ(AntennaCommandCode(c.model, Antenna::Uhf1), c.uhf1) << c.model;
        EXPECT_EQ(AntennaCommandCode(c.model, Antenna::Uhf2), c.uhf2) << c.model;
    }
}

} // namespace
} // namespace dfproto
