// The download chain against receivers: the simulator's IC-R8500 with the demo banks at the
// line's real pace, and a receiver played by the test for the answers that end a download
// early (FA, blank, silence, garbage, a vanished device) and for a whole bank of 100 channels.
#include "fakereceiver.h"

#include "memloader/memloader.h"

#include "qtwait.h"
#include "scriptedresponder.h"
#include "sim/simulator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using memloader::TMemLoader;
using memtest::FakeReceiver;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;
using testsupport::waitUntil;

// COM1 of the port map points at `path` for the scope.
class PortOverride {
public:
    explicit PortOverride(const std::string& path)
        : had_(qEnvironmentVariableIsSet("DFSUITE_PORTS")), old_(qgetenv("DFSUITE_PORTS")) {
        qputenv("DFSUITE_PORTS", QByteArray("COM1=") + path.c_str());
    }
    ~PortOverride() {
        if (had_)
            qputenv("DFSUITE_PORTS", old_);
        else
            qunsetenv("DFSUITE_PORTS");
    }

private:
    bool had_;
    QByteArray old_;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LoaderOnSimulator, ReadsTheDemoBankUpToItsBlankChannelAndSavesIt) {
    sim::Simulator simulator(sim::Scenario::load(DF_DEMO_SCENARIO));
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    PortOverride com1(simulator.line("main")->path());
    ScriptedResponder prompts; // any prompt fails the test
    testsupport::ScriptedFileChooser files;
    QTemporaryDir dir;

    TMemLoader loader;
    ASSERT_TRUE(loader.ConnectExecute());
    ASSERT_TRUE(waitUntil([&] { return loader.BankName() == "2M"; }));

    loader.GetFreq();
    EXPECT_TRUE(loader.Busy());
    EXPECT_FALSE(loader.CanSave());
    ASSERT_TRUE(waitUntil([&] { return !loader.Busy(); }, 5000));
    EXPECT_EQ(loader.Channels(), (std::vector<std::string>{"0145.500000", "0146.520000",
                                                           "0147.000000", "0144.390000"}));
    EXPECT_EQ(loader.ChanNum(), 3);
    EXPECT_EQ(loader.Freq(), "0144.390000");
    // The bank name and five channel reads, the last one for the blank channel 4.
    ASSERT_EQ(loader.SentLines().size(), 6u);
    EXPECT_EQ(loader.SentLines().front(), "fe fe 4a e0 1a 03 21 fd ");
    EXPECT_EQ(loader.SentLines().back(), "fe fe 4a e0 1a 01 21 00 04 fd ");

    const QString path = dir.filePath("bank21.csv");
    files.expect(testsupport::ScriptedFileChooser::Kind::SaveFile, TextMatch::any(), path);
    ASSERT_TRUE(loader.FileSave());
    EXPECT_EQ(readFile(path), "0145.500000,1\r\n0146.520000,2\r\n0147.000000,3\r\n"
                              "0144.390000,4\r\n");
    EXPECT_EQ(files.seen().front().defaultExtension, "csv");
    EXPECT_TRUE(files.seen().front().confirmOverwrite);

    // Another bank: its name is read at once.
    loader.SetBank(22);
    ASSERT_TRUE(waitUntil([&] { return loader.BankName() == "AIR"; }));
    loader.GetFreq();
    ASSERT_TRUE(waitUntil([&] { return !loader.Busy(); }, 5000));
    EXPECT_EQ(loader.Channels(), (std::vector<std::string>{"0118.100000", "0121.500000"}));
    EXPECT_TRUE(loader.FileName().isEmpty()) << "a new download forgets the file name";
}

// What the fake receiver answers for each channel of bank 21.
struct Case {
    const char* name;
    FakeReceiver::Script script;
    std::size_t channels;      // lines read
    std::vector<int> reads;    // channels asked for
    const char* promptCaption; // the message that ends the download, or null
};

std::uint64_t hzOf(int channel) {
    return 144'000'000ULL + static_cast<std::uint64_t>(channel) * 12'500ULL;
}

std::vector<int> upTo(int last) {
    std::vector<int> v;
    for (int i = 0; i <= last; ++i)
        v.push_back(i);
    return v;
}

TEST(LoaderChain, EndsAtChannel99BlankFaSilenceOrGarbage) {
    const std::uint8_t rx = 0x4A;
    const Case cases[] = {
        {"a full bank", [=](int b, int c) { return FakeReceiver::Channel(rx, b, c, hzOf(c)); }, 100,
         upTo(99), nullptr},
        {"a blank channel 5",
         [=](int b, int c) {
             return c < 5 ? FakeReceiver::Channel(rx, b, c, hzOf(c))
                          : FakeReceiver::Blank(rx, b, c);
         },
         5, upTo(5), nullptr},
        {"another bank's answer at channel 1",
         [=](int b, int c) -> std::optional<memtest::Bytes> {
             if (c == 1)
                 return FakeReceiver::Channel(rx, b + 1, c, hzOf(c));
             return FakeReceiver::Channel(rx, b, c, hzOf(c));
         },
         1, upTo(1), memloader::kOtherChannelCaption},
        {"an FA at channel 2",
         [=](int b, int c) -> std::optional<memtest::Bytes> {
             if (c == 2)
                 return FakeReceiver::Refused(rx);
             return FakeReceiver::Channel(rx, b, c, hzOf(c));
         },
         2, upTo(2), memloader::kRefusedCaption},
        {"a frequency that is no number at channel 3",
         [=](int b, int c) -> std::optional<memtest::Bytes> {
             auto frame = FakeReceiver::Channel(rx, b, c, hzOf(c));
             if (c == 3)
                 frame[9] = 0xA5; // the lowest frequency byte, digits A and 5
             return frame;
         },
         3, upTo(3), memloader::kRefusedCaption},
        {"silence at channel 1",
         [=](int b, int c) -> std::optional<memtest::Bytes> {
             if (c == 1)
                 return std::nullopt;
             return FakeReceiver::Channel(rx, b, c, hzOf(c));
         },
         1, upTo(1), memloader::kNoResponseCaption},
        {"garbage at channel 1: noise, an echo, a short frame",
         [=](int b, int c) -> std::optional<memtest::Bytes> {
             if (c != 1)
                 return FakeReceiver::Channel(rx, b, c, hzOf(c));
             return memtest::Bytes{0x00, 0x13, 0x77, 0xFD, 0xFE, 0xFE, rx,   0xE0,
                                   0x1A, 0x01, 0x21, 0x00, 0x01, 0xFD, 0xFE, 0xFE,
                                   0xE0, rx,   0x1A, 0x01, 0x21, 0x00, 0xFD};
         },
         1, upTo(1), memloader::kNoResponseCaption},
        {"channel 7's answer, then bank 20's, at channel 1",
         [=](int b, int c) -> std::optional<memtest::Bytes> {
             if (c != 1)
                 return FakeReceiver::Channel(rx, b, c, hzOf(c));
             auto wrong = FakeReceiver::Channel(rx, b, 7, hzOf(7));
             const auto bank20 = FakeReceiver::Channel(rx, 20, 1, hzOf(1));
             wrong.insert(wrong.end(), bank20.begin(), bank20.end());
             return wrong;
         },
         1, upTo(1), memloader::kOtherChannelCaption},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReceiver receiver(c.script, rx);
        ASSERT_TRUE(receiver.ok());
        PortOverride com1(receiver.path());
        ScriptedResponder prompts;
        if (c.promptCaption)
            prompts.expect(c.promptCaption, TextMatch::any(), platform::Answer::Ok);
        TMemLoader loader;
        ASSERT_TRUE(loader.ConnectExecute());
        ASSERT_TRUE(waitUntil([&] { return loader.BankName() == "TEST"; }));
        loader.GetFreq();
        ASSERT_TRUE(waitUntil([&] { return !loader.Busy(); }, 5000));
        testsupport::pumpFor(30); // nothing further goes out
        EXPECT_EQ(loader.Channels().size(), c.channels);
        EXPECT_EQ(receiver.reads(), c.reads);
        if (!loader.Channels().empty()) {
            EXPECT_EQ(loader.ChanNum(), static_cast<int>(c.channels) - 1);
        }
        EXPECT_FALSE(loader.DwnLoadTimer.isActive());
        EXPECT_FALSE(loader.CommandTimer.isActive());
        EXPECT_EQ(loader.CanSave(), c.channels > 0);
        prompts.verifyDone();
    }
}

// Abort stops the chain at once; a late answer to the read in flight adds nothing.
TEST(LoaderChain, AbortStopsTheChain) {
    const std::uint8_t rx = 0x4A;
    std::atomic<bool> hold{false};
    FakeReceiver receiver(
        [&](int b, int c) -> std::optional<memtest::Bytes> {
            if (c == 3) {
                hold = true;
                return std::nullopt;
            }
            return FakeReceiver::Channel(rx, b, c, hzOf(c));
        },
        rx);
    PortOverride com1(receiver.path());
    ScriptedResponder prompts;
    TMemLoader loader;
    ASSERT_TRUE(loader.ConnectExecute());
    ASSERT_TRUE(waitUntil([&] { return loader.BankName() == "TEST"; }));
    loader.GetFreq();
    ASSERT_TRUE(waitUntil([&] { return hold.load(); }));
    loader.Abort();
    EXPECT_FALSE(loader.Busy());
    testsupport::pumpFor(1200); // past the read's time-out: no message comes
    EXPECT_EQ(loader.Channels().size(), 3u);
    EXPECT_EQ(receiver.reads(), upTo(3));
}

// A device that vanishes in the middle of a download ends it with a message at once, not
// after a time-out, and leaves the port closed.
TEST(LoaderChain, VanishedPortEndsTheDownloadWithAMessage) {
    const std::uint8_t rx = 0x4A;
    std::atomic<bool> silent{false};
    FakeReceiver receiver(
        [&](int b, int c) -> std::optional<memtest::Bytes> {
            if (c == 2) {
                silent = true;
                return std::nullopt;
            }
            return FakeReceiver::Channel(rx, b, c, hzOf(c));
        },
        rx);
    PortOverride com1(receiver.path());
    ScriptedResponder prompts;
    prompts.expect(memloader::kOpenFailedCaption, memloader::kPortLostText, platform::Answer::Ok);
    TMemLoader loader;
    ASSERT_TRUE(loader.ConnectExecute());
    ASSERT_TRUE(waitUntil([&] { return loader.BankName() == "TEST"; }));
    loader.GetFreq();
    ASSERT_TRUE(waitUntil([&] { return silent.load(); }));
    receiver.vanish();
    ASSERT_TRUE(waitUntil([&] { return !loader.Busy(); }, 900));
    EXPECT_FALSE(loader.PortOpen());
    EXPECT_EQ(loader.Channels().size(), 2u);
    testsupport::pumpFor(200);
}

// A port that cannot be opened, and a download asked for with no port open.
TEST(LoaderPort, OpenFailureAndDownloadWithThePortClosed) {
    PortOverride com1("/dev/does-not-exist");
    ScriptedResponder prompts;
    prompts.expect(memloader::kOpenFailedCaption,
                   std::string(memloader::kOpenFailedText) + "\n\nCOM1: No such file or directory",
                   platform::Answer::Ok);
    prompts.expect(memloader::kPortClosedCaption, memloader::kPortClosedText, platform::Answer::Ok);
    TMemLoader loader;
    loader.SetPortNumber(1); // chosen from the menu: the machine's list does not have it
    EXPECT_FALSE(loader.ConnectExecute());
    loader.GetFreq();
    EXPECT_FALSE(loader.Busy());
    EXPECT_TRUE(loader.SentLines().empty());
}

} // namespace
