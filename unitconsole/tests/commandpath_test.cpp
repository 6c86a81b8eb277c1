// The command path on its own: framing, dispatch to the right command object, the
// configuration sequence and the start-up queries, without a link (nothing is written).
#include "unitconsole/commandpath.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace unitconsole;
using transport::TSerialCommand;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A path whose command objects record the replies they are offered.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        path.SetAddresses(1, 0x4A);
        for (TSerialCommand* c : all()) {
            if (c == path.CalOn || c == path.ASCIICalOn)
                continue;
            c->OnGoodData = [this](TSerialCommand* s, const std::uint8_t* m, int n, bool& g) {
                offered.push_back({s->objectName().toStdString(), Bytes(m, m + n)});
                g = true;
            };
        }
    }
    std::vector<TSerialCommand*> all() {
        return {path.GetBearing,      path.DFCommand,        path.ASCIIDFCommand,
                path.DFModelCmd,      path.SWVersionCmd,     path.GetBearingASCII,
                path.CalOn,           path.ASCIICalOn,       path.GetRXFreqCommand,
                path.RXCommand,       path.GetLimitsCommand, path.GetModeCommand,
                path.RecallMemoryCmd, path.WriteMemCmd,      path.ParamCmd,
                path.GetPanelCmd,     path.RXAFCCmd,         path.RXAttenCmd,
                path.RXOnOffCmd,      path.SMeterCmd};
    }
    void feed(const Bytes& b) {
        if (path.GetProtocol() == Protocol::CIV)
            path.CollectBinaryReply(b.data(), b.size());
        else
            path.CollectASCIILine(b.data(), b.size());
    }
    static Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& o : offered)
            n.push_back(o.first);
        return n;
    }

    TUnitCommandPath path;
    std::vector<std::pair<std::string, Bytes>> offered;
};

} // namespace

TEST_F(PathTest, BinaryRepliesReachTheirCommands) {
    struct Case {
        const char* what;
        TSerialCommand* TUnitCommandPath::*last; // written before the reply
        int lastAddress;
        Bytes read;
        std::vector<std::string> reached;
    } cases[] = {
        {"a bearing goes to GetBearing whatever was sent",
         &TUnitCommandPath::GetModeCommand,
         0x4A,
         {0xFE, 0xFE, 0xE0, 0x01, 0xC7, 0x4A, 0xFD},
         {"GetBearing"}},
        {"an acknowledgement goes to the last command of its address",
         &TUnitCommandPath::DFCommand,
         1,
         {0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD},
         {"DFCommand"}},
        {"an acknowledgement for another address reaches nothing",
         &TUnitCommandPath::DFCommand,
         2,
         {0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD},
         {}},
        {"a refusal is only logged",
         &TUnitCommandPath::DFCommand,
         1,
         {0xFE, 0xFE, 0xE0, 0x01, 0xFA, 0xFD},
         {}},
        {"bytes before the frame are ignored",
         &TUnitCommandPath::DFCommand,
         1,
         {0x00, 0x11, 0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD},
         {"DFCommand"}},
        {"model, version, panel and parameters go by their key",
         &TUnitCommandPath::DFCommand,
         1,
         {0xFE, 0xFE, 0xE0, 0x01, 'S', '4', '.', '2', '3', 0xFD, 0xFE, 0xFE, 0xE0, 0x01, 'P', '3',
          '3', '1', 0xFD},
         {"SWVersionCmd", "GetPanelCmd"}},
        {"a payload of ten bytes is ignored",
         &TUnitCommandPath::DFCommand,
         1,
         {0xFE, 0xFE, 0xE0, 0x01, 'H', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xFD},
         {}},
        {"another unit's reply is only logged",
         &TUnitCommandPath::DFCommand,
         1,
         {0xFE, 0xFE, 0xE0, 0x02, 0xC7, 0x4A, 0xFD},
         {}},
        {"a frequency reply goes to the frequency query only when it was asked",
         &TUnitCommandPath::GetModeCommand,
         0x4A,
         {0xFE, 0xFE, 0xE0, 0x4A, 0x03, 0x00, 0x50, 0x00, 0x45, 0x01, 0xFD},
         {}},
        {"any other receiver answer goes to the last receiver command",
         &TUnitCommandPath::GetModeCommand,
         0x4A,
         {0xFE, 0xFE, 0xE0, 0x4A, 0x04, 0x05, 0x01, 0xFD},
         {"GetModeCommand"}},
        {"two frames in one read both arrive",
         &TUnitCommandPath::DFCommand,
         1,
         {0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD, 0xFE, 0xFE, 0xE0, 0x01, 0xC7, 0x4A, 0xFD},
         {"DFCommand", "GetBearing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offered.clear();
        TSerialCommand* last = path.*(c.last);
        TUnitCommandPath::SetCommandAddress(last, c.lastAddress);
        path.SendUnitCommand(last);
        feed(c.read);
        EXPECT_EQ(names(), c.reached);
    }
}

TEST_F(PathTest, FrequencyReplyWhenAskedCarriesTheWholeFrame) {
    path.SendUnitCommand(path.GetRXFreqCommand);
    const Bytes frame{0xFE, 0xFE, 0xE0, 0x4A, 0x03, 0x00, 0x50, 0x00, 0x45, 0x01, 0xFD};
    feed(frame);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].second, frame);
    feed(frame); // answered already: the server's periodic query answers reach nothing
    EXPECT_EQ(offered.size(), 1u);
}

TEST_F(PathTest, AsciiLinesReachTheirCommands) {
    path.SetProtocol(Protocol::ASCII);
    struct Case {
        const char* what;
        std::string read;
        std::vector<std::string> reached;
    } cases[] = {
        {"a model line whatever was sent", "H4700B\r", {"DFModelCmd"}},
        {"an acknowledgement goes to the last command only", "$O\r", {"GetPanelCmd"}},
        {"an acknowledgement after a stray line feed", "\n$O\r", {"GetPanelCmd"}},
        {"a bearing line", "12371\r", {"GetBearingASCII"}},
        {"two lines in one read", "S4.23\rR!!!!!\r", {"SWVersionCmd", "ParamCmd"}},
        {"a binary frame in between is passed over",
         "$\xFE\xFE\xE0\x01\x12\x4A\xFDO\r",
         {"GetPanelCmd"}},
        // A unit that ends its lines with CR LF leaves the LF at the start of the next line.
        {"lines ended by CR LF go by their key",
         "S4.23\r\nH4700B\r\nP331\r\nR!!!!!\r\n12371\r\n",
         {"SWVersionCmd", "DFModelCmd", "GetPanelCmd", "ParamCmd", "GetBearingASCII"}},
        {"more than one line feed before the key", "\n\nS4.23\r", {"SWVersionCmd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offered.clear();
        path.SendUnitCommand(path.GetPanelCmd);
        feed(text(c.read));
        EXPECT_EQ(names(), c.reached);
    }
}

// Bytes that look like the start of a binary frame (a relayed frame, line noise) are passed
// over at most up to the binary frame limit; the lines after them are heard again.
TEST_F(PathTest, NoiseNeverLeavesTheAsciiPathDeaf) {
    const std::string noise19(19, 'x'); // with FE FE, one byte past the frame limit
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::vector<std::string> reached;
    } cases[] = {
        {"a lone FE before a line", {"\xFES4.23\r"}, {"SWVersionCmd"}},
        {"a lone FE at the end of a read", {"\xFE", "S4.23\r"}, {"SWVersionCmd"}},
        {"a frame start that never ends", {"\xFE\xFE" + noise19, "S4.23\r"}, {"SWVersionCmd"}},
        {"a frame start that never ends, then lines in the same read",
         {"\xFE\xFE\xE0\x01" + std::string(17, '\x33') + "H4700B\rP331\r"},
         {"DFModelCmd", "GetPanelCmd"}},
        {"a relayed frame split over reads",
         {"\xFE", "\xFE\xE0\x01S4", ".23\xFD", "P331\r"},
         {"GetPanelCmd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        path.SetProtocol(Protocol::ASCII); // a fresh start for the framing
        offered.clear();
        for (const auto& r : c.reads)
            feed(text(r));
        EXPECT_EQ(names(), c.reached);
        // And the path keeps hearing.
        offered.clear();
        feed(text("H4700B\r"));
        EXPECT_EQ(names(), std::vector<std::string>{"DFModelCmd"});
    }
}

TEST_F(PathTest, CodeSequenceSendsCalOnThenTheCode) {
    path.SendDFCode(982);
    EXPECT_EQ(path.Sent().lines().back(), "FE FE 01 E0 0F FD");
    feed({0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD});
    EXPECT_EQ(path.Sent().lines().back(), "FE FE 01 E0 03 D6 FD");
    EXPECT_EQ(path.LastCommand(), path.DFCommand);
    path.SendDFCode(5);
    feed({0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD});
    EXPECT_EQ(path.Sent().lines().back(), "FE FE 01 E0 05 FD");
    path.SendDFCode(256);
    feed({0xFE, 0xFE, 0xE0, 0x01, 0xFA, 0xFD}); // refused: the code is never sent
    EXPECT_EQ(path.Sent().lines().back(), "FE FE 01 E0 0F FD");

    path.SetProtocol(Protocol::ASCII);
    path.SendDFCode(998);
    EXPECT_EQ(path.Sent().lines().back(), "$15\r");
    feed(text("$O\r"));
    EXPECT_EQ(path.Sent().lines().back(), "$998\r");
}

TEST_F(PathTest, AddressesGoIntoTheirCommands) {
    path.SetAddresses(0x7F, 0x10);
    EXPECT_EQ(path.GetBearing->Command(), "FEFE7FE000FD");
    EXPECT_EQ(path.CalOn->Command(), "FEFE7FE00FFD");
    EXPECT_EQ(path.SMeterCmd->Command(), "FEFE10E01502FD");
    EXPECT_EQ(path.ParamCmd->Command(), "FEFE01E003AFFD");      // keeps address 01
    TUnitCommandPath::SetCommandAddress(path.RXCommand, 0x14A); // only the last two digits
    EXPECT_EQ(path.RXCommand->Command(), "FEFE4AE003FD");
}

TEST_F(PathTest, StartUpQueriesRunOneAfterAnother) {
    path.StartQueries();
    const Bytes ack{0xFE, 0xFE, 0xE0, 0x01, 0xFB, 0xFD};
    const std::vector<Bytes> answers = {
        {0xFE, 0xFE, 0xE0, 0x01, 'H', '4', '7', '0', '0', 'B', 0xFD},
        {0xFE, 0xFE, 0xE0, 0x01, 'S', '4', '.', '2', '3', 0xFD},
        {0xFE, 0xFE, 0xE0, 0x01, 'R', 0x29, 0x6C, 0x25, 0x2F, 0x00, 0xFD},
        {0xFE, 0xFE, 0xE0, 0x01, 'P', '3', '3', '1', 0xFD},
    };
    const char* codes[] = {"FE FE 01 E0 03 D6 FD", "FE FE 01 E0 03 D7 FD", "FE FE 01 E0 03 AF FD",
                           "FE FE 01 E0 03 E5 FD"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        path.InitialTimerTimer();
        EXPECT_EQ(path.Sent().lines().back(), "FE FE 01 E0 0F FD");
        path.InitialTimerTimer(); // waiting: nothing more
        EXPECT_EQ(path.Sent().lines().back(), "FE FE 01 E0 0F FD");
        feed(ack);
        EXPECT_EQ(path.Sent().lines().back(), codes[i]);
        feed(answers[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(path.Sent().lines().size(), 8u);
    path.InitialTimerTimer();
    EXPECT_FALSE(path.QueriesRunning());
    EXPECT_EQ(path.Sent().lines().size(), 8u);
}

TEST_F(PathTest, TrafficListsKeepTheirLength) {
    for (int i = 0; i < 600; ++i)
        path.SendUnitCommand(path.GetBearing);
    EXPECT_EQ(path.Sent().lines().size(), 501u);
    path.SetProtocol(Protocol::ASCII);
    for (int i = 0; i < 300; ++i)
        feed(text("00000\r"));
    EXPECT_EQ(path.Received().lines().size(), 201u);
}
