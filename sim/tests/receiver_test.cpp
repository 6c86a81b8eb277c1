// Receivers behind a DF unit: ICOM CI-V at the receiver's address, AOR text at DF address
// + 0x20, both relayed by the unit.
#include "simfixture.h"

#include "dfproto/aor.h"
#include "dfproto/bearing.h"

namespace simtest {
namespace {

class ReceiverTest : public SimFixture {
protected:
    void startWith(sim::ReceiverSpec::Kind kind, const std::string& firmware = "4.23",
                   bool echo = false) {
        auto u = quietUnit(1, "H4700B", firmware);
        u.receiver.kind = kind;
        u.receiver.civAddress = 0x4A;
        u.receiver.echo = echo;
        u.receiver.relayMs = 2;
        sim::MemoryBank air;
        air.name = "AIR";
        air.channels[0] = {118.1, 0x02, 0x02};
        air.channels[1] = {121.5, 0x02, 0x02};
        u.receiver.banks[21] = air;
        u.receiver.memories[12] = {146.52, 0x05, 0x01};
        startSim(oneLine({u}));
    }
    // The answer payload of the receiver to a CI-V payload, or "silent".
    std::string ask(const Bytes& payload, std::uint8_t to = 0x4A) {
        const Bytes r = client_->transact(frame(to, payload), 400);
        if (r.empty())
            return "silent";
        if (r.size() < 6 || r[2] != 0xE0 || r[3] != to)
            return "bad frame " + hex(r);
        return hex(Bytes(r.begin() + 4, r.end() - 1));
    }
};

TEST_F(ReceiverTest, icR8500AnswersEveryCommandOfItsTable) {
    startWith(sim::ReceiverSpec::Kind::IcR8500);
    struct Step {
        Bytes command;
        std::string answer;
    } steps[] = {
        {{0x03}, "03 00 00 50 45 01"},
        {{0x04}, "04 05 01"},
        {{0x02}, "02 99 99 99 99 19 2D 00 00 10 00 00"}, // upper edge, 2D, lower edge
        {{0x05, 0x00, 0x00, 0x52, 0x46, 0x01}, "FB"},
        {{0x03}, "03 00 00 52 46 01"},
        {{0x05, 0x00, 0x00, 0x00, 0x00, 0x00}, "FA"}, // below the band
        {{0x05, 0x00, 0x00}, "FA"},                   // too short
        {{0x06, 0x02, 0x03}, "FB"},
        {{0x04}, "04 02 03"},
        {{0x06, 0x06, 0x03}, "FA"}, // wide FM has one filter
        {{0x06, 0x05}, "FB"},       // no filter byte: the mode's default
        {{0x04}, "04 05 01"},
        {{0x08, 0x12}, "FB"}, // memory 12 holds 146.52 MHz
        {{0x03}, "03 00 00 52 46 01"},
        {{0x05, 0x00, 0x00, 0x50, 0x45, 0x01}, "FB"},
        {{0x08, 0x13}, "FB"},
        {{0x09}, "FB"}, // 145.5 MHz into memory 13
        {{0x08, 0x12}, "FB"},
        {{0x08, 0x13}, "FB"},
        {{0x03}, "03 00 00 50 45 01"},
        {{0x08, 0x00}, "FA"},
        {{0x11, 0x20}, "FB"},
        {{0x11, 0x15}, "FA"},
        {{0x14, 0x01, 0x02, 0x55}, "FB"},
        {{0x14, 0x03, 0x00, 0x80}, "FB"},
        {{0x14, 0x01, 0x02, 0x56}, "FA"}, // 256 is out of range
        {{0x16, 0x21}, "FB"},
        {{0x16, 0x22}, "FA"},
        {{0x1A, 0x01, 0x21, 0x00, 0x01}, "1A 01 21 00 01 00 00 50 21 01 02 02"},
        {{0x1A, 0x01, 0x21, 0x00, 0x05}, "1A 01 21 00 05 FF FF FF FF FF"}, // blank
        {{0x1A, 0x01, 0x25, 0x00, 0x00}, "FA"},                            // bank 25 does not exist
        {{0x1A, 0x03, 0x21}, "1A 03 21 41 49 52"},                         // "AIR"
        // Commands an IC-R8500 does not have (hamlib probes some when it opens the rig).
        {{0x1A, 0x03}, "FA"},
        {{0x25, 0x00}, "FA"},
        {{0x07, 0x00}, "FA"},
        {{0x07, 0xB0}, "FA"},
        {{0x19, 0x00}, "FA"},
        {{0x18, 0x00}, "FB"},
        {{0x03}, "silent"}, // switched off it hears only power on
        {{0x18, 0x01}, "FB"},
        {{0x03}, "03 00 00 50 45 01"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(ask(s.command), s.answer) << "command " << hex(s.command);
    sim_->withUnit("main", 1, [](sim::DfUnit& d) {
        EXPECT_EQ(d.icom()->state.afGain, 255);
        EXPECT_EQ(d.icom()->state.squelch, 80);
        EXPECT_EQ(d.icom()->state.attenuatorDb, 20);
        EXPECT_TRUE(d.icom()->state.afc);
    });
}

TEST_F(ReceiverTest, icR7000OmitsTheFilterByteAndRefusesWhatItLacks) {
    startWith(sim::ReceiverSpec::Kind::IcR7000);
    struct Step {
        Bytes command;
        std::string answer;
    } steps[] = {
        {{0x04}, "04 05"},          // FM: no filter byte
        {{0x06, 0x05, 0x02}, "FB"}, // narrow FM
        {{0x04}, "04 05 02"},
        {{0x06, 0x01, 0x01}, "FB"}, // SSB
        {{0x04}, "04 05 00"},
        {{0x06, 0x02}, "FB"},
        {{0x04}, "04 02 02"},
        {{0x02}, "02 99 99 99 99 19 2D 00 00 00 25 00"},
        {{0x05, 0x00, 0x00, 0x00, 0x10, 0x00}, "FA"}, // 10 MHz is below its band
        {{0x15, 0x02}, "FA"},
        {{0x14, 0x01, 0x00, 0x80}, "FA"},
        {{0x11, 0x10}, "FA"},
        {{0x18, 0x01}, "FA"},
        {{0x1A, 0x03, 0x21}, "FA"},
        {{0x08, 0x12}, "FB"},
        {{0x03}, "03 00 00 52 46 01"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(ask(s.command), s.answer) << "command " << hex(s.command);
}

TEST_F(ReceiverTest, sMeterAndBearingsFollowTheTunedFrequency) {
    startWith(sim::ReceiverSpec::Kind::IcR8500);
    EXPECT_EQ(ask({0x15, 0x02}), "15 02 01 78"); // S8: 178 of 255
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
    EXPECT_EQ(ask({0x05, 0x00, 0x00, 0x52, 0x46, 0x01}), "FB");
    EXPECT_EQ(ask({0x15, 0x02}), "15 02 00 00");
    const Bytes r = client_->transact(dfCommand(1, 0));
    ASSERT_EQ(r.size(), 7u);
    EXPECT_FALSE(dfproto::DecodeBearing(r[4], r[5]));
}

TEST_F(ReceiverTest, echoOptionRepeatsTheCommandBeforeTheAnswer) {
    startWith(sim::ReceiverSpec::Kind::IcR8500, "4.23", true);
    const Bytes cmd = frame(0x4A, {0x03});
    EXPECT_EQ(client_->transact(cmd), cmd);
    EXPECT_EQ(client_->readUntil(0xFD), reply(0x4A, {0x03, 0x00, 0x00, 0x50, 0x45, 0x01}));
    // The unit's own commands are not echoed.
    EXPECT_EQ(client_->transact(dfCommand(1, 0)).size(), 7u);
}

TEST_F(ReceiverTest, aorReceiverAnswersAtDfAddressPlus20) {
    startWith(sim::ReceiverSpec::Kind::Ar5000);
    auto state = [&](const std::string& text) -> std::optional<std::uint64_t> {
        const Bytes r = client_->transact(frame(0x21, Bytes(text.begin(), text.end())));
        if (r.size() < 6 || r[3] != 0x21)
            return std::nullopt;
        const std::string answer(r.begin() + 4, r.end() - 1);
        EXPECT_EQ(answer[0], 'V');
        return dfproto::aor::ParseStateAnswer(answer);
    };
    EXPECT_EQ(state(dfproto::aor::ReadState()), 145'500'000u);
    EXPECT_EQ(state(dfproto::aor::SetFrequency(146.52)), 146'520'000u);
    EXPECT_EQ(ask({'Z', 'Z', '\r', '\n'}, 0x21), "3F 0D 0A");    // "?" CR LF
    EXPECT_EQ(ask({'R', 'F', '1', '\r', '\n'}, 0x21), "silent"); // a set alone is not answered
    // The CI-V address is not the AOR's.
    EXPECT_EQ(ask({0x03}), "silent");

    // Before firmware 4.23 port 2 cannot carry an AOR receiver.
    client_.reset();
    sim_.reset();
    startWith(sim::ReceiverSpec::Kind::Ar5000, "4.21");
    EXPECT_EQ(ask({'R', 'X', '\r', '\n'}, 0x21), "silent");
}

} // namespace
} // namespace simtest
