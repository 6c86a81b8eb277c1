#include "dfproto/commands.h"
#include "dfproto/firmware.h"

#include <gtest/gtest.h>

#include <set>

namespace dfproto {
namespace {

TEST(DfpCommandCode, EncodesOneByteBelow256ElseHighByteFirst) {
    struct Case {
        int code;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},         {15, {0x0F}},        {239, {0xEF}},       {255, {0xFF}},
        {256, {0x01, 0x00}}, {408, {0x01, 0x98}}, {512, {0x02, 0x00}}, {638, {0x02, 0x7E}},
        {671, {0x02, 0x9F}}, {674, {0x02, 0xA2}}, {890, {0x03, 0x7A}}, {920, {0x03, 0x98}},
        {943, {0x03, 0xAF}}, {982, {0x03, 0xD6}}, {997, {0x03, 0xE5}}, {999, {0x03, 0xE7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeCommandCode(c.code), c.bytes) << c.code;
        EXPECT_EQ(DecodeCommandCode(c.bytes), c.code) << c.code;
    }
    EXPECT_TRUE(EncodeCommandCode(-1).empty());
    EXPECT_TRUE(EncodeCommandCode(0x10000).empty());
    EXPECT_FALSE(DecodeCommandCode(Bytes{}));
    EXPECT_FALSE(DecodeCommandCode(Bytes{0x00, 0x05})); // 5 is sent as one byte
    EXPECT_FALSE(DecodeCommandCode(Bytes{0x03, 0xAF, 0x00}));
}

TEST(DfpCommandCode, CalibrateBearingSwitchesToTwoBytesAbove206Degrees) {
    EXPECT_EQ(CalibrateBearingCode(0), 33);
    EXPECT_EQ(CalibrateBearingCode(206), 239);
    EXPECT_EQ(CalibrateBearingCode(207), 256);
    EXPECT_EQ(CalibrateBearingCode(359), 408);
    EXPECT_FALSE(CalibrateBearingCode(-1));
    EXPECT_FALSE(CalibrateBearingCode(360));
    EXPECT_EQ(BuildFrame(0x07, EncodeCommandCode(*CalibrateBearingCode(206))),
              (Bytes{0xFE, 0xFE, 0x07, 0xE0, 0xEF, 0xFD}));
    EXPECT_EQ(BuildFrame(0x07, EncodeCommandCode(*CalibrateBearingCode(207))),
              (Bytes{0xFE, 0xFE, 0x07, 0xE0, 0x01, 0x00, 0xFD}));
    for (int b = 0; b <= 359; ++b) {
        EXPECT_EQ(CalibrateBearingDegrees(*CalibrateBearingCode(b)), b);
    }
    EXPECT_FALSE(CalibrateBearingDegrees(240));
    EXPECT_FALSE(CalibrateBearingDegrees(255));
    EXPECT_FALSE(CalibrateBearingDegrees(409));
    // 17 is a command of its own, not "Calibrate Bearing" to some value.
    EXPECT_FALSE(CalibrateBearingDegrees(17));
    EXPECT_EQ(CommandName(17), "Cal BRG 0");
    EXPECT_EQ(CommandName(33), "Calibrate Bearing");
}

TEST(DfpCommandCode, SetAddressCoversOneTo127) {
    EXPECT_EQ(SetAddressCode(1), 512);
    EXPECT_EQ(SetAddressCode(127), 638);
    EXPECT_FALSE(SetAddressCode(0));
    EXPECT_FALSE(SetAddressCode(128));
}

TEST(DfpCommandTable, RowsAreOrderedAndEveryRowIsFoundByItsPayload) {
    int previousFirst = -1;
    for (const CommandInfo& row : CommandTable()) {
        EXPECT_LE(row.firstCode, row.lastCode);
        EXPECT_GE(row.firstCode, previousFirst);
        previousFirst = row.firstCode;
        EXPECT_STRNE(row.name, "");
        // Pick a firmware version the row applies to and find the row back from its bytes.
        int version = kAnyFirmware;
        for (int v : {0, 418, 419, 420, 421, 422, 423}) {
            if (FirmwareAllows(row.firmware, v)) {
                version = v;
                break;
            }
        }
        ASSERT_NE(version, kAnyFirmware) << row.name;
        for (int c = row.firstCode; c <= row.lastCode; ++c) {
            EXPECT_EQ(FindCommandByPayload(EncodeCommandCode(c), version), &row)
                << row.name << " " << c << " at " << version;
        }
    }
}

TEST(DfpCommandTable, NamesAndRepliesOfTheProgramsCommands) {
    struct Case {
        int code;
        const char* name;
        ReplyKind reply;
    };
    const Case cases[] = {
        {0, "Poll", ReplyKind::Bearing},
        {3, "Set Averages", ReplyKind::Ack},
        {8, "Set Sweep Rate", ReplyKind::Ack},
        {15, "Cal On", ReplyKind::Ack},
        {16, "Cal Off", ReplyKind::Ack},
        {18, "Calibrate to S0", ReplyKind::Ack},
        {23, "DF Baud Rate 2400", ReplyKind::Ack},
        {300, "Calibrate Bearing", ReplyKind::Ack},
        {943, "Parameter Settings", ReplyKind::Parameters},
        {982, "Check Hardware", ReplyKind::Hardware},
        {983, "Check Software", ReplyKind::Software},
        {997, "Panel Settings", ReplyKind::Panel},
        {981, "Automatic Data Output Off", ReplyKind::Ack},
        {673, "AOR RX", ReplyKind::Ack},
    };
    for (const Case& c : cases) {
        const CommandInfo* row = FindCommand(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->reply, c.reply) << c.code;
    }
    EXPECT_EQ(ReplyKey(ReplyKind::Ack), 251);
    EXPECT_EQ(ReplyKey(ReplyKind::Hardware), 72);
    EXPECT_EQ(ReplyKey(ReplyKind::Software), 83);
    EXPECT_EQ(ReplyKey(ReplyKind::Parameters), 82);
    EXPECT_EQ(ReplyKey(ReplyKind::Panel), 'P');
    EXPECT_EQ(ReplyKey(ReplyKind::Bearing), 0);
    for (int gap : {240, 255, 409, 511, 639, 670, 675, 889, 921, 942, 944, 976, 978, 1000}) {
        EXPECT_EQ(FindCommand(gap), nullptr) << gap;
    }
}

TEST(DfpCommandTable, FirmwareDecidesTheMeaningOfSharedCodes) {
    struct Case {
        int code;
        int version;
        const char* name; // nullptr: no command for that firmware
    };
    const Case cases[] = {
        {900, 418, "S/N Ratio"},
        {900, 419, "Averaging Threshold"},
        {900, 0, "S/N Ratio"},
        {895, 418, nullptr},
        {895, 419, "Averaging Threshold"},
        {993, 418, "Pulse On Time"},
        {993, 419, nullptr},
        {993, 420, nullptr},
        {993, 421, "Update Rate"},
        {995, 419, nullptr},
        {991, 0, "Update Rate"},
        {671, 421, nullptr},
        {671, 422, "4790 Display"},
        {672, 422, "ICOM RX"},
        {673, 422, nullptr},
        {673, 423, "AOR RX"},
        {674, 423, "AOR8600 RX"},
    };
    for (const Case& c : cases) {
        const std::string name = CommandName(c.code, c.version);
        EXPECT_EQ(name, c.name ? c.name : "") << c.code << " at " << c.version;
    }
    EXPECT_EQ(UpdateRateMsForCode(992, 420), 1500);
    EXPECT_EQ(UpdateRateMsForCode(992, 421), 1200);
    EXPECT_EQ(UpdateRateMsForCode(993, 421), 450);
    EXPECT_FALSE(UpdateRateMsForCode(993, 420));
    EXPECT_EQ(PulseOnTimeForCode(994, 418), 180);
    EXPECT_FALSE(PulseOnTimeForCode(994, 419));
    EXPECT_EQ(AveragingThresholdHundredths(920), 150);
    EXPECT_EQ(SnRatioTenths(920), 20);
    EXPECT_EQ(AveragesForCode(4), 10);
    EXPECT_EQ(SweepRateForCode(6), 0);
    EXPECT_EQ(BaudRateForCode(25), 9600);
}

TEST(DfpCommandTable, ModelRenamesTheUhf2Command) {
    EXPECT_EQ(CommandName(989), "Set UHF2 Antenna");
    EXPECT_EQ(CommandName(989, kAnyFirmware, "H4700B"), "Set UHF Antenna");
    EXPECT_EQ(CommandName(989, kAnyFirmware, "H4700C"), "Set UHF2 Antenna");
}

} // namespace
} // namespace dfproto
