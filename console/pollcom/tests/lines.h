#pragma once
// The two kinds of line the engine is tested on: the device simulator serving DF units on a
// pseudo-terminal at their real pace, and a bare pseudo-terminal whose other end the test
// writes itself when it needs bytes the units would never send in that order.
#include "sim/simulator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace polltest {

struct UnitOnLine {
    int address;
    std::string firmware = "4.23";
    double turnaroundMs = 10;
};

// One simulated line "main" at 2400 baud with the given units and one keyed transmitter.
class SimLine {
public:
    explicit SimLine(const std::vector<UnitOnLine>& units, int baud = 2400);
    ~SimLine();
    bool ok() const { return started_; }
    std::string path();
    sim::Simulator& simulator() { return *sim_; }

private:
    std::unique_ptr<sim::Simulator> sim_;
    bool started_ = false;
};

// A pseudo-terminal pair; the engine opens the slave path, the test plays the device.
class RawLine {
public:
    RawLine();
    ~RawLine();
    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }
    void write(const std::vector<std::uint8_t>& bytes);
    // Everything the engine has written so far (waits up to ms for at least `atLeast` bytes).
    std::vector<std::uint8_t> readAll(std::size_t atLeast, int ms);

private:
    int master_ = -1;
    int slave_ = -1; // kept open so the master never reads EIO between the engine's opens
    std::string path_;
};

// A bearing reply as a unit sends it.
std::vector<std::uint8_t> BearingReply(std::uint8_t from, int bearing, int signal);
std::vector<std::uint8_t> Reply(std::uint8_t from, std::vector<std::uint8_t> payload);

} // namespace polltest
