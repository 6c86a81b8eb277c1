// DF units over a pseudo-terminal: bearings, reads, settings, configuration mode, firmware
// and model rules, address change, automatic output and the ASCII variant.
#include "simfixture.h"

#include "dfproto/ascii.h"
#include "dfproto/bearing.h"
#include "dfproto/commands.h"
#include "dfproto/settings.h"

namespace simtest {
namespace {

using DfUnitTest = SimFixture;

std::optional<dfproto::Bearing> bearingOf(const Bytes& r) {
    if (r.size() != 7)
        return std::nullopt;
    return dfproto::DecodeBearing(r[4], r[5]);
}

TEST_F(DfUnitTest, pollReportsTrueBearingPlusErrorAndSignalFromDistance) {
    auto u = quietUnit(1);
    u.bearingErrorDeg = 3;
    startSim(oneLine({u}));
    const Bytes r = client_->transact(dfCommand(1, 0));
    ASSERT_EQ(r.size(), 7u) << hex(r);
    EXPECT_EQ((Bytes{r[0], r[1], r[2], r[3], r[6]}), (Bytes{0xFE, 0xFE, 0xE0, 0x01, 0xFD}));
    const auto b = bearingOf(r);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->degrees, 93);
    EXPECT_EQ(b->signal, 8); // twice the S9 distance: one S unit down
}

TEST_F(DfUnitTest, noBearingWhenOffFrequencySilentOrReceiverOff) {
    struct Case {
        const char* what;
        std::function<void(sim::Scenario&)> change;
    } cases[] = {
        {"receiver tuned 20 kHz off",
         [](sim::Scenario& s) {
             auto& u = s.lines[0].units[0];
             u.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
             u.receiver.frequencyMHz = 145.52;
         }},
        {"transmitter not keyed", [](sim::Scenario& s) { s.transmitters[0].dutyOn = 0; }},
        {"receiver switched off",
         [](sim::Scenario& s) {
             auto& u = s.lines[0].units[0];
             u.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
             u.receiver.power = false;
         }},
        {"out of range", [](sim::Scenario& s) { s.transmitters[0].s9DistanceKm = 0.001; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = oneLine({quietUnit(1)});
        c.change(s);
        startSim(s);
        const Bytes r = client_->transact(dfCommand(1, 0));
        ASSERT_EQ(r.size(), 7u) << hex(r);
        EXPECT_FALSE(bearingOf(r)) << hex(r);
        client_.reset();
        sim_.reset();
    }
}

TEST_F(DfUnitTest, sameSeedGivesSameBearings) {
    auto run = [](std::uint64_t seed) {
        auto u = quietUnit(1);
        u.noiseDeg = 5;
        sim::Scenario s = oneLine({u});
        s.seed = seed;
        sim::Simulator simu(s);
        simu.clock().freeze(0);
        EXPECT_TRUE(simu.start());
        PtyClient c(simu.lines().front()->path());
        std::vector<int> v;
        for (int i = 0; i < 8; ++i)
            v.push_back(
                bearingOf(c.transact(dfCommand(1, 0))).value_or(dfproto::Bearing{-1, 0}).degrees);
        return v;
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (int d : a)
        EXPECT_NEAR(d, 90, 25);
}

TEST_F(DfUnitTest, readsReportModelVersionPanelAndParameters) {
    startSim(oneLine({quietUnit(1, "H4700A", "4.21")}));
    const std::string model = "H4700A";
    EXPECT_EQ(client_->transact(dfCommand(1, 982)), reply(1, Bytes(model.begin(), model.end())));
    EXPECT_EQ(client_->transact(dfCommand(1, 983)), reply(1, {'S', '4', '.', '2', '1'}));
    EXPECT_EQ(client_->transact(dfCommand(1, 997)),
              reply(1, dfproto::EncodePanel(dfproto::FactoryPanel())));
    EXPECT_EQ(client_->transact(dfCommand(1, 943)),
              reply(1, dfproto::EncodeParameters(dfproto::FactoryParameters(421))));
}

TEST_F(DfUnitTest, settingsChangeWhatPanelAndParameterReadsReport) {
    startSim(oneLine({quietUnit(1, "H4710", "4.23")}));
    // Each code with the change it makes.
    for (int code : {5, 7, 11, 21, 13, 24, 26, 29, 31, 905, 979, 984, 987, 993})
        ASSERT_EQ(setting(1, code), reply(1, {0xFB})) << code;
    const Bytes pr = client_->transact(dfCommand(1, 997));
    const auto panel = dfproto::DecodePanel(Bytes(pr.begin() + 4, pr.end() - 1));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->averagesIndex, 4);  // code 5: 20 averages
    EXPECT_EQ(panel->sweepRateIndex, 1); // code 7: 300
    EXPECT_TRUE(panel->attenuator);
    EXPECT_FALSE(panel->bright);
    EXPECT_TRUE(panel->pulse);
    const Bytes r = client_->transact(dfCommand(1, 943));
    const auto p = dfproto::DecodeParameters(Bytes(r.begin() + 4, r.end() - 1));
    ASSERT_TRUE(p) << hex(r);
    EXPECT_EQ(dfproto::BaudRate(*p), 4800);
    EXPECT_EQ(dfproto::DataBits(*p), 7);
    EXPECT_EQ(dfproto::StopBits(*p), 2);
    EXPECT_EQ(p->parity, 1);
    EXPECT_EQ(p->thresholdIndex, 15); // averaging threshold 0.75 above 4.18
    EXPECT_EQ(p->antenna, 1);         // UHF1
    EXPECT_TRUE(p->selfTest);
    EXPECT_FALSE(p->frontPanelEnabled);
    EXPECT_EQ(p->updateRateCode, 4); // 0.45 s above 4.2
    EXPECT_EQ(p->pulseMode, 1);

    // Factory defaults put everything back.
    ASSERT_EQ(setting(1, 998), reply(1, {0xFB}));
    EXPECT_EQ(client_->transact(dfCommand(1, 943)),
              reply(1, dfproto::EncodeParameters(dfproto::FactoryParameters(423))));
    EXPECT_EQ(client_->transact(dfCommand(1, 997)),
              reply(1, dfproto::EncodePanel(dfproto::FactoryPanel())));
}

TEST_F(DfUnitTest, settingsNeedCalOnAndNewerFirmwareLeavesCalModeAfterOne) {
    startSim(oneLine({quietUnit(1, "H4700B", "4.23"), quietUnit(2, "H4700B", "4.03")}));
    const Bytes ack1 = reply(1, {0xFB}), nak1 = reply(1, {0xFA});
    const Bytes ack2 = reply(2, {0xFB}), nak2 = reply(2, {0xFA});
    // Outside Cal On: refused, and nothing changes.
    EXPECT_EQ(client_->transact(dfCommand(1, 11)), nak1);
    EXPECT_EQ(client_->transact(dfCommand(1, 997)),
              reply(1, dfproto::EncodePanel(dfproto::FactoryPanel())));
    // 4.23: one setting per Cal On; polls in between do not close it.
    EXPECT_EQ(client_->transact(dfCommand(1, 15)), ack1);
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    EXPECT_EQ(client_->transact(dfCommand(1, 11)), ack1);
    EXPECT_EQ(client_->transact(dfCommand(1, 12)), nak1);
    // 4.03: stays in configuration mode until Cal Off.
    EXPECT_EQ(client_->transact(dfCommand(2, 15)), ack2);
    EXPECT_EQ(client_->transact(dfCommand(2, 11)), ack2);
    EXPECT_EQ(client_->transact(dfCommand(2, 21)), ack2);
    EXPECT_EQ(client_->transact(dfCommand(2, 16)), ack2);
    EXPECT_EQ(client_->transact(dfCommand(2, 12)), nak2);
    // Unknown codes and payloads that are no code are refused even in configuration mode.
    EXPECT_EQ(client_->transact(dfCommand(1, 15)), ack1);
    EXPECT_EQ(client_->transact(dfCommand(1, 700)), nak1);
    EXPECT_EQ(client_->transact(frame(1, {0x03, 0xE5, 0x00})), nak1);
    EXPECT_EQ(client_->transact(frame(1, {})), nak1);
}

TEST_F(DfUnitTest, firmwareAndModelDecideWhichCodesAreAccepted) {
    struct Case {
        const char* model;
        const char* firmware;
        int code;
        bool accepted;
    } cases[] = {
        {"H4700B", "4.18", 890, false}, // averaging threshold only above 4.18
        {"H4700B", "4.19", 890, true},  {"H4700B", "4.18", 900, true}, // S/N ratio
        {"H4700B", "4.18", 994, true},                                 // pulse on time 180
        {"H4700B", "4.19", 994, false}, {"H4700B", "4.18", 993, true}, // pulse on time 150
        {"H4700B", "4.20", 993, false},                                // neither meaning
        {"H4700B", "4.21", 993, true},                                 // update rate 0.45 s
        {"H4700B", "4.21", 671, false}, // remote display switch above 4.21
        {"H4700B", "4.22", 671, true},  {"H4700B", "4.22", 673, false}, // AOR on port 2 from 4.23
        {"H4700B", "4.23", 673, true},  {"H4700B", "4.23", 674, true},
        {"H4700A", "4.23", 988, false}, // no antenna commands on the H4700A
        {"H4700A", "4.23", 989, false}, {"H4700B", "4.23", 988, true},
        {"H4700B", "4.23", 989, true},  {"H4700B", "4.23", 979, false}, // one UHF input only
        {"H4710", "4.23", 979, true},   {"H4710", "4.23", 989, true},
    };
    std::vector<sim::UnitSpec> units;
    for (size_t i = 0; i < std::size(cases); ++i)
        units.push_back(quietUnit(static_cast<int>(i + 1), cases[i].model, cases[i].firmware));
    startSim(oneLine(units));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto a = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(setting(a, c.code), reply(a, {std::uint8_t(c.accepted ? 0xFB : 0xFA)}))
            << c.model << " " << c.firmware << " code " << c.code;
        // The remote display turns automatic output on; keep the line quiet.
        unit(a, [](sim::DfUnit& d) { d.state().params.autoOutput = false; });
        client_->readFor(30);
    }
}

TEST_F(DfUnitTest, port2ChoiceSetsAutoOutputAndSpeedAndRoutesReceiverFrames) {
    auto u = quietUnit(1, "H4700B", "4.23");
    u.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
    startSim(oneLine({u}));
    const Bytes readFreq = frame(0x4A, {0x03});
    EXPECT_EQ(client_->transact(readFreq).size(), 11u);
    ASSERT_EQ(setting(1, 671), reply(1, {0xFB})); // remote display
    unit(1, [](sim::DfUnit& d) {
        EXPECT_TRUE(d.state().params.autoOutput);
        EXPECT_EQ(dfproto::BaudRate(d.state().params), 4800);
        d.state().params.autoOutput = false; // keep the line quiet for the next read
    });
    EXPECT_TRUE(client_->transact(readFreq, 300).empty()) << "port 2 no longer has the receiver";
    ASSERT_EQ(setting(1, 672), reply(1, {0xFB}));
    unit(1, [](sim::DfUnit& d) { EXPECT_EQ(dfproto::BaudRate(d.state().params), 1200); });
    EXPECT_EQ(client_->transact(readFreq).size(), 11u);
}

TEST_F(DfUnitTest, addressChangeAnswersFromOldAddressThenObeysNew) {
    startSim(oneLine({quietUnit(1)}));
    EXPECT_EQ(setting(1, 511 + 0x30), reply(1, {0xFB}));
    EXPECT_TRUE(client_->transact(dfCommand(1, 0), 250).empty());
    EXPECT_EQ(client_->transact(dfCommand(0x30, 0)).size(), 7u);
    EXPECT_EQ(client_->transact(dfCommand(0x30, 983))[3], 0x30);
}

TEST_F(DfUnitTest, unitsOnOneLineAnswerOnlyTheirOwnAddress) {
    startSim(oneLine({quietUnit(1), quietUnit(2), quietUnit(3)}));
    for (std::uint8_t a : {3, 1, 2}) {
        const Bytes r = client_->transact(dfCommand(a, 983));
        ASSERT_EQ(r.size(), 10u);
        EXPECT_EQ(r[3], a);
        EXPECT_TRUE(client_->readFor(60).empty()) << "only one unit answers";
    }
    EXPECT_TRUE(client_->transact(dfCommand(9, 0), 250).empty());
    // Frames from another device (not from the PC) are not commands.
    client_->write(Bytes{0xFE, 0xFE, 0x01, 0x4A, 0x00, 0xFD});
    EXPECT_TRUE(client_->readFor(200).empty());
}

TEST_F(DfUnitTest, calibrationMovesBearingAndSignalScale) {
    auto u = quietUnit(1);
    u.bearingErrorDeg = 7;
    startSim(oneLine({u}));
    EXPECT_EQ(bearingOf(client_->transact(dfCommand(1, 0)))->degrees, 97);
    ASSERT_EQ(setting(1, *dfproto::CalibrateBearingCode(120)), reply(1, {0xFB}));
    EXPECT_EQ(bearingOf(client_->transact(dfCommand(1, 0)))->degrees, 120);
    ASSERT_EQ(setting(1, *dfproto::CalibrateBearingCode(300)), reply(1, {0xFB})); // two-byte code
    EXPECT_EQ(bearingOf(client_->transact(dfCommand(1, 0)))->degrees, 300);
    ASSERT_EQ(setting(1, 17), reply(1, {0xFB}));
    EXPECT_EQ(bearingOf(client_->transact(dfCommand(1, 0)))->degrees, 0);
    // The present signal (S8 on the default scale) becomes S9.
    EXPECT_EQ(bearingOf(client_->transact(dfCommand(1, 0)))->signal, 8);
    ASSERT_EQ(setting(1, 19), reply(1, {0xFB}));
    EXPECT_EQ(bearingOf(client_->transact(dfCommand(1, 0)))->signal, 9);
}

TEST_F(DfUnitTest, automaticOutputSendsBearingsAtTheUpdateRate) {
    startSim(oneLine({quietUnit(1, "H4700B", "4.23")}));
    EXPECT_TRUE(client_->readFor(300).empty());
    ASSERT_EQ(setting(1, 990), reply(1, {0xFB})); // 0.5 s
    ASSERT_EQ(setting(1, 980), reply(1, {0xFB}));
    const auto t0 = std::chrono::steady_clock::now();
    const Bytes got = client_->readFor(1300);
    const double ms = msSince(t0);
    // At 0.5 s: one every 500 ms after the acknowledgement: 2 in 1.3 s.
    ASSERT_EQ(got.size() % 7, 0u) << hex(got);
    const size_t n = got.size() / 7;
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, static_cast<size_t>(ms / 500) + 2);
    EXPECT_EQ(bearingOf(Bytes(got.begin(), got.begin() + 7))->degrees, 90);
    ASSERT_EQ(setting(1, 981), reply(1, {0xFB}));
    client_->readFor(100);
    EXPECT_TRUE(client_->readFor(700).empty());
}

TEST_F(DfUnitTest, asciiCommandsAnswerInLines) {
    startSim(oneLine({quietUnit(1, "H4700B", "4.23")}));
    const std::string b = client_->transactLine("$0\r");
    EXPECT_EQ(b, "0908"
                 "1\r");
    EXPECT_EQ(client_->transactLine("$983\r"), "S4.23\r");
    EXPECT_EQ(client_->transactLine("$982\r"), "H4700B\r");
    EXPECT_EQ(client_->transactLine("$11\r"), "$ER\r"); // outside Cal On
    const std::string ack = client_->transactLine("$15\r");
    EXPECT_TRUE(dfproto::IsAsciiAck(ack)) << ack;
    EXPECT_TRUE(dfproto::IsAsciiAck(client_->transactLine("$11\r")));
    const std::string p = client_->transactLine("$997\r");
    const auto reply = dfproto::ParseAsciiLine(p);
    ASSERT_EQ(reply.kind, dfproto::AsciiLineKind::Panel) << p;
    EXPECT_TRUE(dfproto::DecodePanel(reply.payload)->attenuator);
    // A binary-only unit stays silent.
    client_.reset();
    sim_.reset();
    auto u = quietUnit(1);
    u.ascii = false;
    startSim(oneLine({u}));
    EXPECT_TRUE(client_->transactLine("$0\r", 250).empty());
}

} // namespace
} // namespace simtest
