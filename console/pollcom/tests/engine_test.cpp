// The console's side of the poll engine against simulated DF units (and, where the units would
// never send the bytes in question, against a bare pseudo-terminal), with real timing.
#include "fakesites.h"
#include "lines.h"

#include "pollcom/azimarkengine.h"

#include "dfproto/commands.h"
#include "dfproto/frame.h"
#include "platform/inifile.h"
#include "platform/tickcount.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <gtest/gtest.h>

namespace {

using pollcom::TAzimarkEngine;
using pollcom::TSerialCommand;
using polltest::FakeSite;
using polltest::FakeSites;
using polltest::RecordingSinks;
using testsupport::TextMatch;
using testsupport::waitUntil;
using Answer = platform::Answer;
using Units = std::vector<polltest::UnitOnLine>;

// A sent frame as "command name@address", from the command code in its payload.
std::string Describe(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 6)
        return "?";
    const std::span<const std::uint8_t> payload(frame.data() + 4, frame.size() - 5);
    std::string name;
    if (const auto code = dfproto::DecodeCommandCode(payload))
        name = dfproto::CommandName(*code);
    if (name.empty())
        name = "RX";
    return name + "@" + std::to_string(frame[2]);
}

std::vector<std::string> Describe(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(Describe(f));
    return out;
}

class EngineTest : public ::testing::Test {
protected:
    void Attach(const std::string& port) {
        engine.PollCom.Port = port;
        engine.PollCom.CommView = &sinks;
        engine.EventLog = &sinks;
        engine.DFRESPONSETIME = 120;
        engine.RXRESPONSETIME = 120;
        engine.POLLTIME = 0;
        engine.RunButtonDown = true;
    }
    // Every command queued has gone out and been completed.
    bool Drained(int ms = 5000) {
        return waitUntil([&] { return engine.PollCom.Queue.Idle() && !engine.PollBusy; }, ms);
    }
    void TearDown() override {
        engine.PollTimer.stop();
        engine.ClosePort();
    }

    FakeSites sites;
    RecordingSinks sinks;
    TAzimarkEngine engine{sites};
};

// ---- the poll cycle ---------------------------------------------------------------------------

TEST_F(EngineTest, CycleOverUnitsAtDifferentAddresses) {
    polltest::SimLine line(Units{{1}, {5}, {127, "4.23", 30}});
    ASSERT_TRUE(line.ok());
    Attach(line.path());
    FakeSite& north = sites.add("North", 1);
    FakeSite& net = sites.add("Net", 2);
    net.ipEnabled = true;
    FakeSite& off = sites.add("Off", 3);
    off.enabled = false;
    FakeSite& east = sites.add("East", 5);
    FakeSite& far = sites.add("Far", 127);

    ASSERT_TRUE(engine.EnsurePortOpen());
    engine.PollTimer.start();
    ASSERT_TRUE(waitUntil([&] { return far.bearingsReceived >= 2; }, 5000));
    engine.PollTimer.stop();
    ASSERT_TRUE(Drained());

    const auto sent = Describe(sinks.sent);
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(
        std::vector(sent.begin(), sent.begin() + 6),
        (std::vector<std::string>{"Poll@1", "Poll@5", "Poll@127", "Poll@1", "Poll@5", "Poll@127"}));
    for (FakeSite* s : {&north, &east, &far}) {
        EXPECT_GE(s->bearingsReceived, 2) << s->Name();
        EXPECT_EQ(s->missedPolls, 0) << s->Name();
        EXPECT_GE(s->bearing, 0) << s->Name();
    }
    EXPECT_TRUE(net.networkQueue.empty()) << "network sites are not polled on the line";
    EXPECT_EQ(sites.offers.size(), sinks.received.size());
    for (const auto& o : sites.offers) {
        EXPECT_TRUE(o.accepted);
        EXPECT_EQ(o.frame.at(0), o.commandAddress) << "each reply went to its own poll";
    }
    EXPECT_TRUE(sinks.events.empty());
}

// Bytes in orders the units would not send by themselves: the reply reader and its assembler
// against a bare pseudo-terminal that the test answers on.
TEST_F(EngineTest, ReplyAssembly) {
    polltest::RawLine line;
    ASSERT_TRUE(line.ok());
    Attach(line.path());
    engine.DFRESPONSETIME = 300;
    FakeSite& one = sites.add("One", 1);
    FakeSite& two = sites.add("Two", 2);
    ASSERT_TRUE(engine.EnsurePortOpen());

    using Bytes = std::vector<std::uint8_t>;
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes ackFromOne = polltest::Reply(1, {0xFB});
    const Bytes bearingOne = polltest::BearingReply(1, 245, 7);
    const Bytes bearingTwo = polltest::BearingReply(2, 100, 3);
    struct Case {
        const char* what;
        std::vector<Bytes> answerToPollOne; // separate writes, 30 ms apart
        int oneBearings;
        int twoBearings;
        int twoMissed;
    };
    const Case cases[] = {
        {"a late acknowledgement and the bearing in one read",
         {cat(ackFromOne, bearingOne)},
         1,
         0,
         1},
        {"a bearing split over reads",
         {Bytes(bearingOne.begin(), bearingOne.begin() + 4),
          Bytes(bearingOne.begin() + 4, bearingOne.end())},
         1,
         0,
         1},
        {"a stale frame behind the accepted one is not kept for the next poll",
         {cat(bearingOne, bearingTwo)},
         1,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        one.bearingsReceived = two.bearingsReceived = 0;
        one.missedPolls = two.missedPolls = 0;
        sites.offers.clear();
        engine.StartPollCycle();
        ASSERT_EQ(line.readAll(6, 2000).size(), 6u); // the poll of unit 1
        for (const Bytes& part : c.answerToPollOne) {
            line.write(part);
            testsupport::pumpFor(30);
        }
        ASSERT_TRUE(Drained());
        line.readAll(6, 500); // the poll of unit 2, never answered
        EXPECT_EQ(one.bearingsReceived, c.oneBearings);
        EXPECT_EQ(one.missedPolls, 0);
        EXPECT_EQ(two.bearingsReceived, c.twoBearings);
        EXPECT_EQ(two.missedPolls, c.twoMissed);
        for (const auto& o : sites.offers)
            EXPECT_NE(o.commandAddress, 2) << "nothing was offered to the poll of unit 2";
    }
}

// A frame that comes in between two commands (here during the sampling delay after the first)
// is no answer to the next one: it must neither complete a later poll nor push that poll's own
// reply out of the read.
TEST_F(EngineTest, InputWaitingBeforeACommandIsNotItsReply) {
    polltest::RawLine line;
    ASSERT_TRUE(line.ok());
    Attach(line.path());
    engine.SamplingDelay = 150;
    FakeSite& one = sites.add("One", 1);
    FakeSite& two = sites.add("Two", 2);
    ASSERT_TRUE(engine.EnsurePortOpen());

    engine.StartPollCycle();
    ASSERT_EQ(line.readAll(6, 2000).size(), 6u);
    line.write(polltest::BearingReply(1, 10, 1));
    ASSERT_TRUE(waitUntil([&] { return one.bearingsReceived == 1; }));
    line.write(polltest::BearingReply(2, 200, 2)); // unasked, during the delay
    ASSERT_EQ(line.readAll(6, 2000).size(), 6u);   // the poll of unit 2: never answered
    ASSERT_TRUE(Drained());
    EXPECT_EQ(two.missedPolls, 1);

    engine.StartPollCycle();
    ASSERT_EQ(line.readAll(6, 2000).size(), 6u);
    line.write(polltest::BearingReply(1, 20, 1));
    ASSERT_TRUE(Drained());
    EXPECT_EQ(one.bearing, 20);
    EXPECT_EQ(one.bearingsReceived, 2);
    EXPECT_EQ(two.bearingsReceived, 0);
    for (const auto& o : sites.offers)
        EXPECT_EQ(o.frame.at(0), o.commandAddress) << o.command;
}

// A unit that never answers is declared down after RESPONSELIMIT + 1 misses, once; its count
// then stays at the limit. The other unit on the line goes on answering meanwhile.
TEST_F(EngineTest, SilentUnitDeclaredDownOnce) {
    polltest::SimLine line(Units{{1}});
    ASSERT_TRUE(line.ok());
    Attach(line.path());
    // A 2400-baud unit's reply cannot begin sooner than ~39 ms after the poll is written (six
    // command bytes, its turnaround and one byte time), so the time-out leaves room for that.
    engine.DFRESPONSETIME = 150;
    engine.ONESOUNDINTERVAL = 1111;
    engine.TWOSOUNDINTERVAL = 2222;
    std::vector<int> soundIntervals;
    engine.OnStartSoundTimer = [&](int interval) { soundIntervals.push_back(interval); };
    int statusRepaints = 0;
    engine.OnStatusBarChanged = [&] { ++statusRepaints; };
    FakeSite& north = sites.add("North", 1);
    FakeSite& silent = sites.add("Silent", 2);

    ASSERT_TRUE(engine.EnsurePortOpen());
    engine.PollTimer.start();
    ASSERT_TRUE(waitUntil([&] { return silent.IsDown(); }, 10000));
    const int cyclesAtDown = sites.firstPolledCalls;
    ASSERT_TRUE(waitUntil([&] { return sites.firstPolledCalls >= cyclesAtDown + 3; }, 5000));
    engine.PollTimer.stop();
    ASSERT_TRUE(Drained());

    EXPECT_EQ(sinks.eventsContaining("Silent declared down\r\n"), 1u);
    EXPECT_EQ(sinks.eventsContaining(
                  "Direction Finder at Silent did not respond to the poll command\r\n"),
              10u);
    EXPECT_EQ(sinks.events.size(), 11u);
    EXPECT_EQ(silent.missedPolls, engine.RESPONSELIMIT);
    EXPECT_TRUE(silent.IsDown());
    EXPECT_GE(statusRepaints, 13);
    ASSERT_FALSE(soundIntervals.empty());
    EXPECT_EQ(soundIntervals.front(), 1111);
    EXPECT_EQ(north.missedPolls, 0);
    EXPECT_GE(north.bearingsReceived, 13);
    EXPECT_FALSE(north.IsDown());
}

// Hold while a cycle is in flight: the remaining polls still go out; the one that times out in
// Hold counts no miss and writes no line, and the end of the cycle still clears PollBusy.
TEST_F(EngineTest, HoldWithACycleInFlight) {
    polltest::SimLine line(Units{{1}});
    ASSERT_TRUE(line.ok());
    Attach(line.path());
    FakeSite& north = sites.add("North", 1);
    FakeSite& silent = sites.add("Silent", 2); // last of the cycle
    ASSERT_TRUE(engine.EnsurePortOpen());

    engine.StartPollCycle();
    EXPECT_TRUE(engine.PollBusy);
    engine.RunButtonDown = false; // Hold
    ASSERT_TRUE(waitUntil([&] { return !engine.PollBusy; }, 3000));
    EXPECT_EQ(north.bearingsReceived, 1);
    EXPECT_EQ(silent.missedPolls, 0);
    EXPECT_TRUE(sinks.events.empty());
    EXPECT_EQ(Describe(sinks.sent), (std::vector<std::string>{"Poll@1", "Poll@2"}));

    engine.StartPollCycle(); // not in Run mode: nothing
    testsupport::pumpFor(50);
    EXPECT_EQ(sinks.sent.size(), 2u);
}

// ---- DF commands, retries and refusals -----------------------------------------------------

class DFCommandTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.ok());
        Attach(line.path());
        ASSERT_TRUE(engine.EnsurePortOpen());
    }
    polltest::SimLine line{Units{{2}}}; // only "Live" has a unit
    FakeSite& dead = sites.add("Dead", 1, 0x4A);
    FakeSite& live = sites.add("Live", 2);
};

// Firmware 4.03 or lower, or unknown, ends the sequence with Cal Off; newer firmware does not.
// A dial-up site whose modem is not connected gets nothing.
TEST_F(DFCommandTest, ConfigurationSequenceByFirmware) {
    struct Case {
        const char* version;
        bool modem;
        bool result;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"4.03", false, true, {"Cal On@2", "Set VHF Antenna@2", "Cal Off@2"}},
        {"4.04", false, true, {"Cal On@2", "Set VHF Antenna@2"}},
        {"", false, true, {"Cal On@2", "Set VHF Antenna@2", "Cal Off@2"}},
        {"4.x3", false, true, {"Cal On@2", "Set VHF Antenna@2", "Cal Off@2"}},
        {"4.23", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.modem ? " via modem" : ""));
        live.swVersion = c.version;
        live.modemEnabled = c.modem;
        sinks.sent.clear();
        sites.offers.clear();
        EXPECT_EQ(engine.SendDFSetting(engine.SetVHFAntennaCmd, live), c.result);
        ASSERT_TRUE(Drained());
        testsupport::pumpFor(c.sent.empty() ? 100 : 0);
        EXPECT_EQ(Describe(sinks.sent), c.sent);
        EXPECT_EQ(sites.offers.size(), c.sent.size());
        for (const auto& o : sites.offers)
            EXPECT_TRUE(o.accepted) << o.command;
    }
}

// No to the retry prompt: the site is down and its queued commands other than polls are gone,
// both those for its DF unit and those for its receiver; its poll still goes out.
TEST_F(DFCommandTest, RefusedRetryDropsTheSitesQueuedCommands) {
    testsupport::ScriptedResponder prompts;
    prompts.expect("DF Response Error",
                   "The direction finder at Dead did not respond to the last Cal On "
                   "command.\r\nWould you like to try again",
                   Answer::No);
    ASSERT_TRUE(engine.SendDFSetting(engine.CheckSoftwareCmd, dead)); // Cal On, CheckSW, Cal Off
    const std::uint8_t setFrequency[] = {0x05, 0x00, 0x00, 0x50, 0x45, 0x01};
    engine.SetFrequencyCmd.SetFrame(dfproto::BuildFrame(0x4A, setFrequency, sizeof setFrequency));
    engine.SendRXCommand(dead, engine.SetFrequencyCmd);
    engine.StartPollCycle(); // Poll@1, Poll@2
    ASSERT_TRUE(engine.SendDFSetting(engine.CheckSoftwareCmd, live));
    ASSERT_TRUE(Drained());
    testsupport::pumpFor(150);

    EXPECT_EQ(Describe(sinks.sent),
              (std::vector<std::string>{"Cal On@1", "Poll@1", "Poll@2", "Cal On@2",
                                        "Check Software@2", "Cal Off@2"}));
    EXPECT_TRUE(dead.IsDown());
    EXPECT_EQ(live.swVersion, "4.23");
    EXPECT_TRUE(prompts.verifyDone());
}

// Yes to the retry prompt: the same command again, at the back of the queue behind what was
// queued meanwhile.
TEST_F(DFCommandTest, RetryGoesToTheBackOfTheQueue) {
    testsupport::ScriptedResponder prompts;
    const auto text = TextMatch::exact("The direction finder at Dead did not respond to the last "
                                       "Check Software command.\r\nWould you like to try again");
    prompts.expect("DF Response Error", text, Answer::Yes);
    prompts.expect("DF Response Error", text, Answer::No);
    ASSERT_TRUE(engine.SendToSite(engine.CheckSoftwareCmd, dead));
    ASSERT_TRUE(engine.SendDFSetting(engine.ParameterSettingsCmd, live));
    ASSERT_TRUE(waitUntil([&] { return dead.IsDown(); }, 5000));
    ASSERT_TRUE(Drained());

    EXPECT_EQ(Describe(sinks.sent),
              (std::vector<std::string>{"Check Software@1", "Cal On@2", "Parameter Settings@2",
                                        "Cal Off@2", "Check Software@1"}));
    EXPECT_TRUE(prompts.verifyDone());
}

// The receiver's retry prompt: Yes sends the command again, No declares the site down.
TEST_F(DFCommandTest, ReceiverRetryThenRefusal) {
    testsupport::ScriptedResponder prompts;
    const auto text = TextMatch::exact("The receiver at Dead did not respond to the last Set "
                                       "Frequency command.\r\nWould you like to try again");
    prompts.expect("Receiver Response Error", text, Answer::Yes);
    prompts.expect("Receiver Response Error", text, Answer::No);
    const std::uint8_t setFrequency[] = {0x05, 0x00, 0x00, 0x50, 0x45, 0x01};
    engine.SetFrequencyCmd.SetFrame(dfproto::BuildFrame(0x4A, setFrequency, sizeof setFrequency));
    engine.SendRXCommand(dead, engine.SetFrequencyCmd);
    ASSERT_TRUE(waitUntil([&] { return dead.IsDown(); }, 5000));
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Describe(sinks.sent), (std::vector<std::string>{"RX@74", "RX@74"}));
    EXPECT_TRUE(prompts.verifyDone());
}

// ---- routing and settings without the line ----------------------------------------------------

TEST_F(EngineTest, RoutingToNetworkSitesAndAClosedPort) {
    FakeSite& net = sites.add("Net", 7, 0x4A);
    net.ipEnabled = true;
    engine.IPDFRESPONSETIME = 4321;
    engine.IPRXRESPONSETIME = 2345;

    EXPECT_TRUE(engine.SendToSite(engine.CheckHardwareCmd, net));
    ASSERT_EQ(net.networkQueue.size(), 1u);
    EXPECT_EQ(net.networkQueue[0].name, "Check Hardware");
    EXPECT_EQ(net.networkQueue[0].address, 7);
    EXPECT_EQ(net.networkQueue[0].timeOut, 4321u);

    QTimer check;
    check.setInterval(1000);
    for (const bool running : {true, false}) {
        running ? check.start() : check.stop();
        engine.CheckTimer = &check;
        engine.SendRXCommand(net, engine.SetFrequencyCmd);
        EXPECT_EQ(check.isActive(), running);
        EXPECT_EQ(check.interval(), 2345);
    }
    EXPECT_EQ(net.networkQueue.back().timeOut, 2345u);
    net.ipConnected = false;
    EXPECT_FALSE(engine.SendToSite(engine.CheckHardwareCmd, net));
    EXPECT_EQ(engine.PollCom.Connected(), 0) << "network sites never open the serial port";

    // A serial site whose port cannot be opened.
    FakeSite& serial = sites.add("Serial", 3);
    engine.PollCom.Port = "/dev/does-not-exist";
    testsupport::ScriptedResponder prompts;
    // The reason follows the text, after a blank line.
    prompts.expect("Communications Error",
                   "Com port could not be opened.  Check to see\nif another appicaion is using "
                   "the port.\n\n/dev/does-not-exist: No such file or directory",
                   Answer::Ok);
    EXPECT_FALSE(engine.SendToSite(engine.CheckHardwareCmd, serial));
    EXPECT_EQ(engine.PollCom.Queue.Count(), 0u);
    EXPECT_TRUE(prompts.verifyDone());
    // The next commands try again but do not ask again for the same reason; the operator's
    // own try, and a try after the port was closed on purpose, do.
    prompts.allow("Communications Error", testsupport::TextMatch::any(), Answer::Ok);
    EXPECT_FALSE(engine.SendToSite(engine.CheckSoftwareCmd, serial));
    EXPECT_FALSE(engine.SendToSite(engine.CheckHardwareCmd, serial));
    EXPECT_EQ(prompts.seen().size(), 1u);
    EXPECT_FALSE(engine.EnsurePortOpen());
    EXPECT_EQ(prompts.seen().size(), 2u);
    engine.ClosePort();
    EXPECT_FALSE(engine.SendToSite(engine.CheckHardwareCmd, serial));
    EXPECT_EQ(prompts.seen().size(), 3u);
}

// PollTimer's pacing: no start while a cycle runs, none before POLLTIME has passed (in
// wrapping tick arithmetic), and one start message at a time.
TEST_F(EngineTest, PollTimerPacing) {
    engine.RunButtonDown = true;
    engine.POLLTIME = 500;
    sites.add("Net", 1).ipEnabled = true; // no polled site: cycles start but queue nothing
    struct Case {
        const char* what;
        bool justAfterWrap; // the tick counter has just wrapped past zero
        std::uint32_t sinceLastStart;
        bool busy;
        int ticks;
        int expectedStarts;
    };
    const Case cases[] = {
        {"due", false, 501, false, 1, 1},
        {"not yet due", false, 400, false, 1, 0},
        {"busy", false, 5000, true, 1, 0},
        {"due across the tick counter's wrap", true, 600, false, 1, 1},
        {"not due across the wrap", true, 400, false, 1, 0},
        {"several ticks before the message is handled", false, 501, false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::setTickOffsetForTest(0);
        if (c.justAfterWrap)
            platform::setTickOffsetForTest(20u - platform::tickCount());
        const std::uint32_t now = platform::tickCount();
        engine.LastCycleStart = now - c.sinceLastStart;
        engine.PollBusy = c.busy;
        const int before = sites.firstPolledCalls;
        for (int i = 0; i < c.ticks; ++i)
            engine.PollTimerTimer();
        testsupport::pumpFor(20);
        EXPECT_EQ(sites.firstPolledCalls - before, c.expectedStarts);
        if (c.expectedStarts) {
            EXPECT_LT(platform::ticksSince(engine.LastCycleStart), 1000u);
            EXPECT_FALSE(engine.PollBusy) << "a cycle without polled sites leaves PollBusy clear";
        }
    }
    platform::setTickOffsetForTest(0);
}

TEST_F(EngineTest, SamplingDelaySetting) {
    struct Case {
        const char* key;
        std::uint32_t delay;
        int item;
    };
    for (const Case c :
         {Case{"25", 25, 1}, Case{"50", 50, 2}, Case{"100", 100, 3}, Case{"150", 150, 4},
          Case{"0", 0, 0}, Case{"30", 0, 0}, Case{"-25", 0, 0}, Case{"x", 0, 0}}) {
        SCOPED_TRACE(c.key);
        engine.SamplingDelay = 77;
        engine.ReadSamplingDelay(
            platform::IniFile::fromBytes(std::string("[COM]\r\nDELAY=") + c.key + "\r\n"));
        EXPECT_EQ(engine.SamplingDelay, c.delay);
        EXPECT_EQ(TAzimarkEngine::SamplingDelayItem(engine.SamplingDelay), c.item);
    }

    bool allowed = false;
    engine.SamplingDelayCheck = [&] { return allowed; };
    EXPECT_FALSE(engine.ChooseSamplingDelay(3));
    EXPECT_EQ(engine.SamplingDelay, 0u) << "a failed administrator check changes nothing";
    allowed = true;
    EXPECT_TRUE(engine.ChooseSamplingDelay(3));
    EXPECT_EQ(engine.SamplingDelay, 100u);
    platform::IniFile ini;
    engine.WriteSamplingDelay(ini);
    EXPECT_EQ(ini.readInteger("COM", "DELAY", -1), 100);
}

} // namespace
