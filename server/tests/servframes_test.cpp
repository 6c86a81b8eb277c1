// The server's own frames and how it reads the unit's answers.
#include "platform/inifile.h"
#include "server/servframes.h"
#include "server/servsettings.h"

#include <gtest/gtest.h>

namespace server {
namespace {

using B = Bytes;

TEST(ServerFrames, CommandAndQueryFrames) {
    EXPECT_EQ(DfCommandFrame(0x01, 15), (B{0xFE, 0xFE, 0x01, 0xE0, 0x0F, 0xFD}));
    EXPECT_EQ(DfCommandFrame(0x06, 983), (B{0xFE, 0xFE, 0x06, 0xE0, 0x03, 0xD7, 0xFD}));
    EXPECT_EQ(FrequencyQueryFrame(0x06, ReceiverFromIndex(0x4A + 1)),
              (B{0xFE, 0xFE, 0x4A, 0xE0, 0x03, 0xFD}));
    EXPECT_EQ(FrequencyQueryFrame(0x06, ReceiverFromIndex(1)),
              (B{0xFE, 0xFE, 0x26, 0xE0, 'R', 'X', '\r', '\n', 0xFD}));
    EXPECT_TRUE(FrequencyQueryFrame(0x06, ReceiverFromIndex(0)).empty());
    EXPECT_EQ(DfAddressFromIndex(0), 1);
    EXPECT_EQ(DfAddressFromIndex(126), 0x7F);
}

TEST(ServerFrames, KeepAliveIsExactlyPingUpToNul) {
    struct Case {
        std::string chunk;
        bool keepAlive;
    } cases[] = {
        {"PING", true},
        {std::string("PING\0", 5), true},
        {std::string("PING\0junk", 9), true},
        {"PING\r\n", false},
        {"PIN", false},
        {"PINGS", false},
        {"ping", false},
        {std::string("\0PING", 5), false},
    };
    for (const auto& c : cases) {
        const B bytes(c.chunk.begin(), c.chunk.end());
        EXPECT_EQ(IsKeepAlive(bytes), c.keepAlive) << c.chunk;
    }
}

// One row per reply frame (as the framer gives it: from address, payload) and situation.
TEST(ServerFrames, JudgeReplyFrames) {
    const Receiver icom = ReceiverFromIndex(0x4A + 1);
    const Receiver aor = ReceiverFromIndex(1);
    const Receiver none = ReceiverFromIndex(0);
    using K = FrameVerdict::Kind;
    using F = FrameVerdict::Firmware;
    struct Case {
        const char* what;
        B frame;
        Receiver rx;
        const char* current;
        bool written;
        K kind;
        bool release;
        F firmware = F::Fine;
        bool answered = false;
        bool dropTimeOut = false;
    } cases[] = {
        {"bearing", {0x01, 0x2D, 0x58}, icom, "AZ", true, K::Ignored, false},
        {"bearing starting with 0", {0x01, 0x00, 0x50}, icom, "AZ", true, K::Ignored, false},
        {"bearing from another unit", {0x05, 0x10, 0x45}, none, "AZ", true, K::Ignored, false},
        {"version 4.23",
         {0x01, 'S', '4', '.', '2', '3'},
         icom,
         "SWVERSION",
         true,
         K::Version,
         true},
        {"version 4.04",
         {0x01, 'S', '4', '.', '0', '4'},
         icom,
         "SWVERSION",
         true,
         K::Version,
         false,
         F::TooOld},
        {"unreadable version",
         {0x01, 'S', 'x', 'y', 'z', 'w'},
         icom,
         "SWVERSION",
         true,
         K::Version,
         false,
         F::TooOld},
        {"version 4.10 with AOR",
         {0x01, 'S', '4', '.', '1', '0'},
         aor,
         "SWVERSION",
         true,
         K::Version,
         true,
         F::LacksAor},
        {"version 4.10 with ICOM",
         {0x01, 'S', '4', '.', '1', '0'},
         icom,
         "SWVERSION",
         true,
         K::Version,
         true},
        {"version while relaying",
         {0x01, 'S', '4', '.', '2', '3'},
         icom,
         "AZ",
         true,
         K::Version,
         false},
        {"ICOM frequency",
         {0x4A, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01},
         icom,
         "GETFREQ",
         true,
         K::ReceiverAnswer,
         true,
         F::Fine,
         true,
         true},
        {"ICOM frequency with a zero byte at the fourth place",
         {0x4A, 0x03, 0x10, 0x00, 0x50, 0x45, 0x01},
         icom,
         "GETFREQ",
         true,
         K::ReceiverAnswer,
         true,
         F::Fine,
         true,
         true},
        {"ICOM frequency for a client",
         {0x4A, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01},
         icom,
         "AZ",
         true,
         K::ReceiverAnswer,
         false,
         F::Fine,
         true},
        {"ICOM acknowledgement",
         {0x4A, 0xFB},
         icom,
         "GETFREQ",
         true,
         K::ReceiverAnswer,
         false,
         F::Fine,
         true},
        {"acknowledgement", {0x01, 0xFB}, icom, "CALON", true, K::Acknowledgement, true},
        {"refusal", {0x01, 0xFA}, icom, "AZ", true, K::Acknowledgement, true},
        {"acknowledgement before the write",
         {0x01, 0xFB},
         icom,
         "CALON",
         false,
         K::Acknowledgement,
         false},
        {"AOR state",
         {0x21, 'V', 'R', 'F', '0'},
         aor,
         "GETFREQ",
         true,
         K::ReceiverAnswer,
         true,
         F::Fine,
         true,
         true},
        {"hardware reply releases a relay",
         {0x01, 'H', '4', '7', '0', '0', 'B'},
         icom,
         "AZ",
         true,
         K::Other,
         true},
        {"other frame while not relaying",
         {0x01, 'P', '1', '2', '3'},
         icom,
         "GETFREQ",
         true,
         K::Other,
         false},
        {"frame from elsewhere releases a relay",
         {0x33, 0x01, 0x02, 0x03},
         icom,
         "AZ",
         true,
         K::Other,
         true},
    };
    for (const auto& c : cases) {
        FrameContext ctx;
        ctx.dfAddress = 0x01;
        ctx.receiver = c.rx;
        ctx.currentName = c.current;
        ctx.currentWritten = c.written;
        const FrameVerdict v = JudgeServerFrame(c.frame, ctx);
        EXPECT_EQ(v.kind, c.kind) << c.what;
        EXPECT_EQ(v.releaseCurrent, c.release) << c.what;
        EXPECT_EQ(v.firmware, c.firmware) << c.what;
        EXPECT_EQ(v.receiverAnswered, c.answered) << c.what;
        EXPECT_EQ(v.dropFreqTimeOut, c.dropTimeOut) << c.what;
    }
}

// A hamlib client's request to the receiver waits for its own answer: nothing else on the line
// (a late answer to another command, the DF unit's acknowledgements) ends its wait, or the
// client would be answered with another command's reply, or never.
TEST(JudgeServerFrame, RigRequestIsReleasedOnlyByItsOwnAnswer) {
    const Receiver icom{Receiver::Kind::Icom, 0x4A};
    const Receiver aor{Receiver::Kind::Aor, 0};
    const struct {
        const char* what;
        Bytes frame;
        Receiver rx;
        std::uint8_t to, key; // the request's address and expected answer
        bool answer;
    } cases[] = {
        {"its mode answer", {0x4A, 0x04, 0x05, 0x01}, icom, 0x4A, 0x04, true},
        {"a late frequency answer",
         {0x4A, 0x03, 0x00, 0x00, 0x50, 0x45, 0x01},
         icom,
         0x4A,
         0x04,
         false},
        {"the receiver's acknowledgement", {0x4A, 0xFB}, icom, 0x4A, 0xFB, true},
        {"the receiver's refusal of a read", {0x4A, 0xFA}, icom, 0x4A, 0x15, true},
        {"the DF unit's acknowledgement", {0x01, 0xFB}, icom, 0x4A, 0xFB, false},
        {"a hardware reply", {0x01, 'H', '4', '7', '0', '0', 'B'}, icom, 0x4A, 0x03, false},
        {"the AOR state", {0x21, 'V', 'R', 'F', '0'}, aor, 0x21, 'V', true},
    };
    for (const auto& c : cases) {
        FrameContext ctx;
        ctx.dfAddress = 0x01;
        ctx.receiver = c.rx;
        ctx.currentName = kRigCtlName;
        ctx.currentWritten = true;
        ctx.currentAddress = c.to;
        ctx.currentReplyCode = c.key;
        const FrameVerdict v = JudgeServerFrame(c.frame, ctx);
        EXPECT_EQ(v.rigAnswer, c.answer) << c.what;
        EXPECT_EQ(v.releaseCurrent, c.answer) << c.what;
    }
}

TEST(ServerSettingsFile, DefaultsRoundTripAndLimits) {
    const ServerSettings defaults = ServerSettings::read(platform::IniFile::fromBytes(""));
    EXPECT_EQ(defaults, ServerSettings{});
    EXPECT_EQ(defaults.receiverIndex(), 8);
    EXPECT_EQ(defaults.dfAddressIndex(), 1);
    EXPECT_FALSE(defaults.autoStart());

    ServerSettings s;
    s.comPort = "3";
    s.ipPort = "4000";
    s.maxConnections = "2";
    s.runs = "1";
    s.rxAddr = "75";
    s.dfAddr = "5";
    platform::IniFile ini;
    s.write(ini);
    const std::string bytes = ini.toBytes();
    for (const char* line : {"[COM]\r\nPORT=3", "[IP]\r\nPORT=4000\r\nMAX=2\r\nRUNS=1",
                             "[RX]\r\nADDR=75", "[DF]\r\nADDR=5"})
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    EXPECT_EQ(ServerSettings::read(platform::IniFile::fromBytes(bytes)), s);

    const auto odd = ServerSettings::read(platform::IniFile::fromBytes(
        "[COM]\nPORT=12\n[IP]\nPORT=123456789012345678901234567890\nRUNS=junk\n[DF]\nADDR=-4\n"));
    EXPECT_EQ(odd.ipPort.size(), kSettingValueLimit);
    EXPECT_EQ(odd.comPortIndex(), 7);
    EXPECT_EQ(odd.dfAddressIndex(), 0);
    EXPECT_FALSE(odd.autoStart());
}

} // namespace
} // namespace server
