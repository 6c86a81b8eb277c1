#pragma once
// The DF units sharing one serial line (or sitting behind one modem). The bus cuts what the
// PC sends into binary frames (FE FE to from payload FD) and ASCII commands ("$code\r") and
// offers each to every unit; a unit answers only its own address (or its receiver's).
#include "sim/dfunit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class Bus {
public:
    Bus(const std::vector<UnitSpec>& units, const World& world, std::uint64_t seed);
    void feed(const std::uint8_t* data, size_t n, double nowMs, std::vector<Emission>& out);
    double nextEventMs() const;
    void onTimer(double nowMs, std::vector<Emission>& out);

    std::vector<std::unique_ptr<DfUnit>>& units() { return units_; }
    DfUnit* unit(int address);
    DfUnit* unitNamed(const std::string& name);
    // Problems of the configuration (shared addresses and the like), for warnings.
    std::vector<std::string> configurationProblems() const;
    std::function<void(const std::string&)> onCommand; // verbose log of what was heard

private:
    enum class State { Idle, Preamble, Frame, Ascii };
    void dispatchFrame(double nowMs, std::vector<Emission>& out);
    std::vector<std::unique_ptr<DfUnit>> units_;
    State state_ = State::Idle;
    std::vector<std::uint8_t> buf_;
    std::string ascii_;
};

std::string hexBytes(const std::uint8_t* data, size_t n);
inline std::string hexBytes(const std::vector<std::uint8_t>& v) {
    return hexBytes(v.data(), v.size());
}

} // namespace sim
