#pragma once
// A simulator built in code, with a client on one of its lines.
#include "ptyclient.h"
#include "sim/simulator.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace simtest {
// Polls a condition with a deadline (the simulator runs on its own threads).
template <class P> bool waitFor(P pred, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace simtest

namespace simtest {

// A transmitter due east of the origin at 20 km on 145.5 MHz, always keyed.
inline sim::TransmitterSpec eastTransmitter() {
    sim::TransmitterSpec t;
    t.name = "East";
    t.position = {0.0, 20.0 / 111.195};
    t.frequencyMHz = 145.5;
    t.s9DistanceKm = 10;
    return t;
}

// A quiet unit at the origin: no noise, no calibration error, no turnaround delay to speak of.
inline sim::UnitSpec quietUnit(int address, const std::string& model = "H4700B",
                               const std::string& firmware = "4.23") {
    sim::UnitSpec u;
    u.name = "U" + std::to_string(address);
    u.address = address;
    u.model = model;
    u.firmware = firmware;
    u.noiseDeg = 0;
    u.turnaroundMs = 2;
    return u;
}

inline sim::Scenario oneLine(std::vector<sim::UnitSpec> units, int baud = 2400) {
    sim::Scenario s;
    s.transmitters = {eastTransmitter()};
    sim::LineSpec l;
    l.name = "main";
    l.baud = baud;
    l.units = std::move(units);
    s.lines = {l};
    return s;
}

class SimFixture : public ::testing::Test {
protected:
    void startSim(sim::Scenario s, int clientBaud = -1) {
        const int baud = s.lines.front().baud;
        sim_ = std::make_unique<sim::Simulator>(std::move(s));
        sim_->clock().freeze(0);
        std::string err;
        ASSERT_TRUE(sim_->start(&err)) << err;
        client_ = std::make_unique<PtyClient>(sim_->lines().front()->path(),
                                              clientBaud > 0 ? clientBaud : baud);
        ASSERT_TRUE(client_->ok());
    }
    // Cal On, then the setting; both answers.
    Bytes setting(std::uint8_t addr, int code) {
        const Bytes on = client_->transact(dfCommand(addr, 15));
        EXPECT_EQ(on, reply(addr, {0xFB})) << "Cal On to " << int(addr);
        return client_->transact(dfCommand(addr, code));
    }
    template <class F> void unit(int address, F&& f, const std::string& line = "main") {
        ASSERT_TRUE(sim_->withUnit(line, address, f));
    }
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<PtyClient> client_;
};

} // namespace simtest
