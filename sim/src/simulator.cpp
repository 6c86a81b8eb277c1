#include "sim/simulator.h"

namespace sim {

Simulator::Simulator(Scenario scenario, SimulatorOptions options)
    : scenario_(std::move(scenario)), options_(std::move(options)) {
    world_ = std::make_unique<World>(scenario_.transmitters, clock_);
    const std::uint64_t seed = options_.seed.value_or(scenario_.seed);
    Logger log = [this](const std::string& s) {
        if (!options_.log)
            return;
        std::lock_guard<std::mutex> g(logMutex_);
        options_.log(s);
    };
    std::uint64_t s = seed;
    for (const auto& ls : scenario_.lines) {
        s = s * 2862933555777941757ULL + 3037000493ULL;
        lines_.push_back(std::make_unique<Line>(ls, *world_, s, log, options_.verbose));
    }
}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start(std::string* error) {
    for (auto& l : lines_) {
        std::string err;
        if (!l->start(options_.linkDir, err)) {
            if (error)
                *error = "line " + l->name() + ": " + err;
            stop();
            return false;
        }
    }
    return true;
}

void Simulator::stop() {
    for (auto& l : lines_)
        l->stop();
}

std::vector<Line*> Simulator::lines() {
    std::vector<Line*> v;
    for (auto& l : lines_)
        v.push_back(l.get());
    return v;
}

Line* Simulator::line(const std::string& name) {
    for (auto& l : lines_)
        if (l->name() == name)
            return l.get();
    return nullptr;
}

bool Simulator::injectFault(const std::string& lineName, int address, const FaultSpec& fault) {
    Line* l = line(lineName);
    if (!l)
        return false;
    return l->locked([&](Line& ln) {
        if (address == 0) {
            ln.faults().add(fault);
            return true;
        }
        DfUnit* u = ln.unit(address);
        if (!u)
            return false;
        u->faults().add(fault);
        return true;
    });
}

std::vector<std::string> Simulator::warnings() {
    std::vector<std::string> all;
    for (auto& l : lines_)
        for (auto& w : l->warnings())
            all.push_back(w);
    return all;
}

} // namespace sim
