// Dial-up modems: AT commands, dialling outcomes, data mode to the site behind the number,
// the "+++" escape with its guard time, and hang-up.
#include "simfixture.h"

namespace simtest {
namespace {

class ModemTest : public SimFixture {
protected:
    void startModem(double guardMs = 200) {
        sim::Scenario s;
        s.transmitters = {eastTransmitter()};
        sim::LineSpec l;
        l.name = "modem";
        sim::ModemSpec m;
        m.guardMs = guardMs;
        m.latencyMs = 10;
        auto number = [](const char* n, sim::DialSpec::Outcome o, int speed = 2400) {
            sim::DialSpec d;
            d.number = n;
            d.outcome = o;
            d.speed = speed;
            d.delayMs = 60;
            return d;
        };
        using O = sim::DialSpec::Outcome;
        auto site = number("5551234", O::Connect);
        site.units = {quietUnit(5)};
        m.numbers = {site,
                     number("5550001", O::Busy),
                     number("5550002", O::NoCarrier),
                     number("5550003", O::NoAnswer),
                     number("5550004", O::NoDialtone),
                     number("5550005", O::Error),
                     number("5550006", O::Silent),
                     number("5550007", O::Connect, 9600)};
        m.numbers.back().units = {quietUnit(7)};
        l.modems = {m};
        s.lines = {l};
        startSim(s);
    }
    // Sends a line and collects the modem's answer until `lineEnds` line feeds have arrived.
    std::string say(const std::string& text, int lineEnds = 2, int timeoutMs = 800) {
        client_->write(text);
        std::string got;
        for (int i = 0; i < lineEnds; ++i) {
            const Bytes b = client_->readUntil('\n', timeoutMs);
            got.append(b.begin(), b.end());
            if (b.empty() || b.back() != '\n')
                break;
        }
        return got;
    }
};

TEST_F(ModemTest, commandModeAnswersOkToSetupStringsAndErrorToNonsense) {
    startModem();
    EXPECT_EQ(say("AT\r\n"), "AT\r\r\nOK\r\n"); // echo is on after power-up
    // The modem setup tool's four strings (sent with CR LF).
    for (const char* setup : {"AT &F &D0 -SMS=1 #VLS=5 $SB2400 &E3 E0  X4 &W",
                              "AT &F &D0 -SMS=1 #VLS=5 $SB2400 &E3 E0 S0=1 &W",
                              "AT &F &D0 -SMS=1 #VLS=5 $SB38400 &E3 E0  X4 &W",
                              "AT &F &D0 -SMS=1 #VLS=5 $SB38400 &E3 E0 S0=1 &W"}) {
        const std::string a = say(std::string(setup) + "\r\n", 2);
        EXPECT_EQ(a.substr(a.size() - 6), "\r\nOK\r\n") << setup;
    }
    // Echo is off now (E0).
    EXPECT_EQ(say("AT\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(say("ATJ\r\n"), "\r\nERROR\r\n");
    EXPECT_EQ(say("ATE7\r\n"), "\r\nERROR\r\n");
    EXPECT_EQ(say("at s12?\r\n", 4), "\r\n010\r\n\r\nOK\r\n");
    // Text without the attention characters gets no answer at all.
    client_->write(std::string("hello\r\n"));
    EXPECT_TRUE(client_->readFor(200).empty());
    EXPECT_EQ(client_->transactLine("ATV0\r"), "0\r"); // numeric results
    EXPECT_EQ(client_->transactLine("ATD5550001\r"), "7\r");
}

TEST_F(ModemTest, dialledNumbersGiveTheirScriptedOutcome) {
    startModem();
    say("ATE0\r\n");
    struct Case {
        const char* number;
        const char* result;
    } cases[] = {
        {"555-0001", "\r\nBUSY\r\n"},     {"5550002", "\r\nNO CARRIER\r\n"},
        {"5550003", "\r\nNO ANSWER\r\n"}, {"5550004", "\r\nNO DIALTONE\r\n"},
        {"5550005", "\r\nERROR\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(say(std::string("AT D") + c.number + "\r\n"), c.result) << c.number;
    // No answer at all; any key abandons the call.
    EXPECT_EQ(say("ATDT5550006\r\n", 2, 300), "");
    EXPECT_EQ(say("x"), "\r\nNO CARRIER\r\n");
    // A connection at another speed.
    EXPECT_EQ(say("AT D5550007\r\n"), "\r\nCONNECT 9600\r\n");
}

TEST_F(ModemTest, dataModeCarriesTheDfProtocolUntilEscapeAndHangUp) {
    startModem(200);
    say("ATE0\r\n");
    EXPECT_EQ(say("AT D5551234\r\n"), "\r\nCONNECT 2400\r\n");
    sim::Line* l = sim_->lines().front();
    l->locked([](sim::Line& ln) {
        EXPECT_EQ(ln.modems()[0]->mode(), sim::Modem::Mode::Online);
        return 0;
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(client_->transact(dfCommand(5, 0)).size(), 7u);
    EXPECT_GE(msSince(t0), 20 + 29) << "two modem hops and the line";

    // "+++" with too short a pause after it is data, not an escape.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    client_->write(std::string("+++"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client_->write(std::string("ATH\r\n"));
    EXPECT_TRUE(client_->readFor(400).empty());
    EXPECT_EQ(client_->transact(dfCommand(5, 0)).size(), 7u) << "still on line";

    // With the guard time before and after, the modem returns to command mode.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    client_->write(std::string("+++"));
    EXPECT_EQ(client_->readUntil('\n', 800).size(), 2u); // "\r\n"
    EXPECT_EQ(client_->readUntil('\n', 200), (Bytes{'O', 'K', '\r', '\n'}));
    // In command mode the site is not reached.
    client_->write(dfCommand(5, 0));
    EXPECT_TRUE(client_->readFor(200).empty());
    EXPECT_EQ(say("ATO\r\n"), "\r\nCONNECT 2400\r\n");
    EXPECT_EQ(client_->transact(dfCommand(5, 0)).size(), 7u);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    client_->write(std::string("+++"));
    client_->readUntil('\n', 800);
    client_->readUntil('\n', 200);
    EXPECT_EQ(say("ATH\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(say("ATO\r\n"), "\r\nERROR\r\n"); // no call to return to
    l->locked([](sim::Line& ln) {
        EXPECT_FALSE(ln.modems()[0]->connected());
        return 0;
    });
}

TEST_F(ModemTest, guardTimeCountsFromWhenTheDataHasCrossedTheLine) {
    startModem(200);
    say("ATE0\r\n");
    EXPECT_EQ(say("AT D5551234\r\n"), "\r\nCONNECT 2400\r\n");
    // 120 bytes of data take 500 ms on the wire. "+++" written a guard time after the write
    // returned follows the data without a pause, so it is data too.
    client_->write(std::string(120, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    client_->write(std::string("+++"));
    EXPECT_TRUE(client_->readFor(700).empty()) << "no escape";
    sim_->lines().front()->locked([](sim::Line& ln) {
        EXPECT_EQ(ln.modems()[0]->mode(), sim::Modem::Mode::Online);
        return 0;
    });
    EXPECT_EQ(client_->transact(dfCommand(5, 0)).size(), 7u) << "still on line";
}

TEST_F(ModemTest, farEndDroppingTheCallReportsNoCarrier) {
    startModem();
    say("ATE0\r\n");
    EXPECT_EQ(say("AT D5551234\r\n"), "\r\nCONNECT 2400\r\n");
    sim_->lines().front()->locked([](sim::Line& ln) {
        ln.dropCarrier(0);
        return 0;
    });
    EXPECT_EQ(say(""), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(say("AT\r\n"), "\r\nOK\r\n");
}

// A pseudo-terminal has no DTR line: the program closing the line is the modem's DTR drop.
// The factory setting hangs up; &D0 keeps the call, &D1 keeps it in command mode, &D3 also
// resets (echo on again); &W keeps the setting across ATZ.
TEST_F(ModemTest, closingTheLineDropsDtrAsTheSettingSays) {
    using M = sim::Modem::Mode;
    const struct {
        const char* setup;
        M after;
        bool echoAfter;
    } cases[] = {
        {"ATE0\r\n", M::Command, false},
        {"ATE0 &D0\r\n", M::Online, false},
        {"ATE0 &D1\r\n", M::OnlineCommand, false},
        {"ATE0 &D3\r\n", M::Command, true},
        {"ATE0 &D0 &W &D2 Z E0\r\n", M::Online, false},
        {"ATE0 &D0 &F E0\r\n", M::Command, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        startModem();
        say(c.setup);
        EXPECT_EQ(say("AT D5551234\r\n"), "\r\nCONNECT 2400\r\n");
        sim::Line* l = sim_->lines().front();
        client_.reset();
        ASSERT_TRUE(waitFor([&] { return !l->hostConnected(); }));
        client_ = std::make_unique<PtyClient>(l->path(), 2400);
        ASSERT_TRUE(client_->ok());
        ASSERT_TRUE(waitFor([&] { return l->hostConnected(); }));
        l->locked([&](sim::Line& ln) {
            EXPECT_EQ(ln.modems()[0]->mode(), c.after);
            EXPECT_EQ(ln.modems()[0]->dtrDrops, 1);
            return 0;
        });
        if (c.after == M::Online)
            EXPECT_EQ(client_->transact(dfCommand(5, 0)).size(), 7u) << "still on line";
        else
            EXPECT_EQ(say("AT\r\n"), c.echoAfter ? "AT\r\r\nOK\r\n" : "\r\nOK\r\n");
        client_.reset();
        sim_.reset();
    }
}

} // namespace
} // namespace simtest
