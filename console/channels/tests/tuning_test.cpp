#include "channels/tuning.h"

#include <gtest/gtest.h>

using namespace channels;
using Kind = TuneStep::Kind;

namespace {

std::vector<std::string> Commands(const std::vector<TuneStep>& steps) {
    std::vector<std::string> out;
    for (const TuneStep& s : steps)
        out.push_back(s.kind == Kind::Message ? "msg: " + s.message.text : s.command);
    return out;
}

} // namespace

TEST(Tuning, FramesPerReceiverTypeAndThePollOfNetworkIcomSites) {
    const TChannel ch("Rep", 146.52);
    const TuneSite sites[] = {
        {"Serial ICOM", true, kRxIcom, 0x4A, false, "H4700B"},
        {"Net ICOM", true, kRxIcom, 0x4B, true, "H4700B"},
        {"AOR", true, kRxAor5000, 0x21, false, "H4700B"},
        {"Off", false, kRxIcom, 0x4C, false, "H4700B"},
        {"No receiver", true, kRxIcom, 0, false, "H4700B"},
    };
    const auto steps = PlanTuning(ch, sites, false, kAntennaVhf);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].frame,
              (dfproto::Bytes{0xFE, 0xFE, 0x4A, 0xE0, 0x05, 0x00, 0x00, 0x52, 0x46, 0x01, 0xFD}));
    EXPECT_EQ(steps[0].command, "Set Frequency");
    EXPECT_EQ(steps[1].site, 1u);
    EXPECT_EQ(steps[2].command, "Poll Frequency");
    EXPECT_EQ(steps[2].frame, (dfproto::Bytes{0xFE, 0xFE, 0x4B, 0xE0, 0x03, 0xFD}));
    EXPECT_EQ(steps[3].command, "Set AOR Frequency");
    EXPECT_EQ(steps[3].frame.size(), ch.AORCommand.size() + 5);
    EXPECT_EQ(std::string(steps[3].frame.begin() + 4, steps[3].frame.end() - 1), ch.AORCommand);
}

TEST(Tuning, AntennaByModel) {
    struct Case {
        const char* model;
        std::uint8_t antenna;
        std::vector<std::string> commands;
    };
    const std::string a = "msg: The direction finder at S does not support antenna selection";
    const std::string b = "msg: The direction finder at S does not support UHF2 antenna selection";
    const Case cases[] = {
        {"H4700B", 0, {"Check Hardware", "Set VHF Antenna"}},
        {"H4700B", 1, {"Check Hardware", "Set UHF Antenna"}},
        {"H4700B", 2, {"Check Hardware", b}},
        {"H4700A", 0, {"Check Hardware"}},
        {"H4700A", 1, {"Check Hardware", a}},
        {"H4700A", 2, {"Check Hardware", a}},
        {"", 0, {"Check Hardware", "Set VHF Antenna"}},
        {"H5000", 1, {"Check Hardware", "Set UHF1 Antenna"}},
        {"H5000", 2, {"Check Hardware", "Set UHF2 Antenna"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.antenna));
        const auto steps = SelectAntenna({"S", true, kRxIcom, 0x4A, false, c.model}, 3, c.antenna);
        EXPECT_EQ(Commands(steps), c.commands);
        for (const auto& s : steps) {
            EXPECT_EQ(s.site, 3u);
            if (s.kind == Kind::Message) {
                EXPECT_EQ(s.message.caption, "Direction Finder Error");
            }
        }
    }
}

TEST(Tuning, AntennaStepsOnlyWhenTheAntennaChanges) {
    const TChannel uhf("U", 446.0);
    const TuneSite site{"S", true, kRxIcom, 0x4A, false, "H4700A"};
    EXPECT_EQ(Commands(PlanTuning(uhf, {&site, 1}, false, kAntennaUhf1)),
              (std::vector<std::string>{"Set Frequency"}));
    EXPECT_EQ(Commands(PlanTuning(uhf, {&site, 1}, true, kAntennaUhf1)),
              (std::vector<std::string>{
                  "Set Frequency", "Check Hardware",
                  "msg: The direction finder at S does not support antenna selection"}));
}

TEST(FrequencyCheck, FiveUnansweredChecksPutASiteOffFrequency) {
    std::vector<CheckSite> sites{{"Net", true, true, false, false, kRxIcom, 0x4A, 0},
                                 {"Serial", true, false, false, false, kRxIcom, 0x4B, 0},
                                 {"Confirmed", true, true, false, true, kRxIcom, 0x4C, 0},
                                 // No receiver: nothing to check, never off frequency.
                                 {"Bare", true, true, false, false, kRxIcom, 0x00, 0}};
    for (int tick = 1; tick <= 4; ++tick) {
        const auto steps = PlanFrequencyCheck(sites);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, CheckStep::Kind::PollIcom);
        EXPECT_EQ(steps[0].frame, (dfproto::Bytes{0xFE, 0xFE, 0x4A, 0xE0, 0x03, 0xFD}));
    }
    const auto fifth = PlanFrequencyCheck(sites);
    ASSERT_EQ(fifth.size(), 2u);
    EXPECT_EQ(fifth[1].kind, CheckStep::Kind::OffFrequency);
    EXPECT_EQ(fifth[1].message.caption, "Site Not On Frequency");
    EXPECT_EQ(fifth[1].message.text,
              "Site Net may be off frequency.\r\nTry setting the frequency again");
    EXPECT_TRUE(sites[0].down);
    EXPECT_FALSE(sites[3].down);
    EXPECT_TRUE(PlanFrequencyCheck(sites).empty()); // down sites are not checked
}

TEST(FrequencyCheck, AnAor8600SiteEndsTheTickAndAnAor5000IsPolledThenEndsIt) {
    std::vector<CheckSite> sites{{"None", true, true, false, false, kRxNone, 0, 0},
                                 {"8600", true, true, false, false, kRxAor8600, 0x21, 0},
                                 {"Later", true, true, false, false, kRxIcom, 0x4A, 0}};
    EXPECT_TRUE(PlanFrequencyCheck(sites).empty());
    sites[1].rxType = kRxAor5000;
    const auto steps = PlanFrequencyCheck(sites);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].kind, CheckStep::Kind::PollAor);
    EXPECT_EQ(steps[0].frame, (dfproto::Bytes{0xFE, 0xFE, 0x21, 0xE0, 'R', 'X', '\r', '\n', 0xFD}));
    sites[1].onFrequency = true;
    EXPECT_EQ(PlanFrequencyCheck(sites).at(0).site, 2u);
}
