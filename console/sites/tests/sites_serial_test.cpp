// The site collection as the poll engine's sites, end to end over a simulated serial line:
// poll cycles bring bearings to the sites and count the misses of a silent one, and the
// software and parameter replies start the follow-up commands they call for.
#include "lines.h" // first: the simulator's headers before Qt's keywords

#include "dfproto/commands.h"
#include "pollcom/azimarkengine.h"
#include "qtwait.h"
#include "scriptedresponder.h"
#include "sites/sites.h"

#include <gtest/gtest.h>

namespace {

using sites::TSite;
using sites::TSites;
using testsupport::waitUntil;
using Answer = platform::Answer;

struct Sinks : pollcom::TCommViewSink, pollcom::TEventLogSink {
    void LogSent(std::span<const std::uint8_t> f) override {
        if (f.size() >= 6) {
            const std::span<const std::uint8_t> payload(f.data() + 4, f.size() - 5);
            const auto code = dfproto::DecodeCommandCode(payload);
            sent.push_back((code ? dfproto::CommandName(*code) : std::string("?")) + "@" +
                           std::to_string(f[2]));
        }
    }
    void LogReceived(std::span<const std::uint8_t>) override {}
    bool LogEventsOn() const override { return true; }
    void WriteEvent(const std::string& text) override { events.push_back(text); }
    bool sentOnce(const std::string& what) const {
        return std::count(sent.begin(), sent.end(), what) == 1;
    }
    std::vector<std::string> sent, events;
};

class SerialSites : public ::testing::Test {
protected:
    void SetUp() override {
        line_ = std::make_unique<polltest::SimLine>(
            std::vector<polltest::UnitOnLine>{{1, "4.23"}, {2, "4.03"}});
        ASSERT_TRUE(line_->ok());
        engine_.PollCom.Port = line_->path();
        engine_.PollCom.CommView = &sinks_;
        engine_.EventLog = &sinks_;
        engine_.DFRESPONSETIME = 150;
        engine_.RESPONSELIMIT = 2;
        engine_.POLLTIME = 0;
        engine_.RunButtonDown = true;
        sites_.Engine = &engine_;
        sites_.EventLog = &sinks_;
        map_.SetSize(1013, 1000);
        map_.SetMapCoordinates({-123.0, 47.0, -121.5, 48.0});
        map_.CalcTransformParms();
        sites_.SetMap(&map_);
        for (int a = 1; a <= 3; ++a) {
            auto s = std::make_unique<TSite>(
                geo::TLocation::fromDegrees(47.80 - 0.01 * a, -122.30 + 0.01 * a));
            s->SetName("Unit" + std::to_string(a));
            s->SetDFAddress(static_cast<std::uint8_t>(a));
            site_[a] = &sites_.AddSite(std::move(s));
        }
    }
    void TearDown() override { engine_.ClosePort(); }
    bool drained(int ms = 5000) {
        return waitUntil([&] { return engine_.PollCom.Queue.Idle() && !engine_.PollBusy; }, ms);
    }

    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<polltest::SimLine> line_;
    Sinks sinks_;
    TSites sites_;
    pollcom::TAzimarkEngine engine_{sites_};
    geo::TMapTransform map_;
    TSite* site_[4] = {};
};

TEST_F(SerialSites, PollCyclesBringBearingsAndDeclareTheSilentSiteDown) {
    ASSERT_TRUE(engine_.EnsurePortOpen());
    for (int cycle = 0; cycle < 4; ++cycle) {
        engine_.StartPollCycle();
        ASSERT_TRUE(drained());
    }
    EXPECT_GE(site_[1]->Bearing(), 0);
    EXPECT_GE(site_[2]->Bearing(), 0);
    EXPECT_EQ(site_[1]->MissedPolls(), 0);
    // Unit 3 is not on the line: after RESPONSELIMIT + 1 misses it is declared down.
    EXPECT_TRUE(site_[3]->IsDown());
    EXPECT_EQ(sites_.GetSitesDown(), 1);
    // The bearing lines point from the units towards the transmitter (south-west of them).
    EXPECT_GT(site_[1]->LineEndY(), site_[1]->ScreenY());
}

TEST_F(SerialSites, SoftwareAndParameterRepliesCorrectTheReceiverType) {
    // Unit 1 reports 4.23: its parameters are read; its port 2 is set for an ICOM receiver,
    // which does not suit an AOR 8600, so "AOR8600 RX" follows.
    site_[1]->SetRXType(sites::rxAOR8600);
    ASSERT_TRUE(engine_.SendDFSetting(engine_.CheckSoftwareCmd, *site_[1]));
    ASSERT_TRUE(drained());
    ASSERT_TRUE(waitUntil([&] { return sinks_.sentOnce("AOR8600 RX@1"); }, 3000));
    ASSERT_TRUE(drained());
    EXPECT_EQ(site_[1]->SWVersion(), "4.23");
    EXPECT_TRUE(sinks_.sentOnce("Parameter Settings@1"));
    // Read again: the unit now reports an AOR receiver, nothing more is sent.
    sinks_.sent.clear();
    ASSERT_TRUE(engine_.SendDFSetting(engine_.ParameterSettingsCmd, *site_[1]));
    ASSERT_TRUE(drained());
    testsupport::pumpFor(100);
    EXPECT_EQ(std::count(sinks_.sent.begin(), sinks_.sent.end(), "AOR8600 RX@1"), 0);
}

TEST_F(SerialSites, ParameterMessageChecksTheReceiverTypeFrom423On) {
    // Port 2 set for an AOR receiver (mode 2) at a site with an ICOM receiver.
    const dfproto::Bytes params{1, 'R', 0x21, 0x2C, 0x25, 0x2F, 0x80};
    site_[1]->SetSWVersion("4.21");
    sites_.ParamMessage(*site_[1], params);
    ASSERT_TRUE(drained());
    EXPECT_TRUE(sinks_.sent.empty());
    site_[1]->SetSWVersion("4.23");
    sites_.ParamMessage(*site_[1], params);
    ASSERT_TRUE(waitUntil([&] { return sinks_.sentOnce("ICOM RX@1"); }, 3000));
    ASSERT_TRUE(drained());
    // No receiver to command: never corrected.
    sinks_.sent.clear();
    site_[1]->SetRXType(sites::rxNone);
    sites_.ParamMessage(*site_[1], params);
    ASSERT_TRUE(drained());
    EXPECT_TRUE(sinks_.sent.empty());
}

TEST_F(SerialSites, OldFirmwareWithAnAor5000EntersOffMode) {
    int offMode = 0;
    sites_.OnEnterOffMode = [&] { ++offMode; };
    site_[2]->SetRXType(sites::rxAOR5000);
    prompts_.expect("DF Error",
                    "Your DF firmware does not support the AOR 5000 receiver.\rContact the "
                    "factory for a firmware upgrade.\rEntering Off mode",
                    Answer::Ok);
    ASSERT_TRUE(engine_.SendDFSetting(engine_.CheckSoftwareCmd, *site_[2]));
    ASSERT_TRUE(waitUntil([&] { return offMode == 1; }, 3000));
    EXPECT_EQ(site_[2]->SWVersion(), "4.03");
    EXPECT_TRUE(site_[2]->Enabled()); // a serial site is not disabled; the console goes off
    prompts_.verifyDone();
}

} // namespace
