#include "sim/simulator.h"

#include <filesystem>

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

bool Simulator::makeLinkFolder(std::string* error) {
    namespace fs = std::filesystem;
    if (options_.linkDir.empty())
        return true;
    // The folders that do not exist yet, outermost first; they are removed again at stop.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = fs::absolute(options_.linkDir, ec); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path())
            break;
    }
    for (const fs::path& p : missing) {
        if (!fs::create_directory(p, ec) && ec) {
            if (error)
                *error = "cannot make the folder " + p.string() + ": " + ec.message();
            removeLinkFolders();
            return false;
        }
        madeFolders_.push_back(p.string());
    }
    if (!fs::is_directory(options_.linkDir, ec)) {
        if (error)
            *error = options_.linkDir + " is not a folder";
        return false;
    }
    return true;
}

void Simulator::removeLinkFolders() {
    // Innermost first, and only while empty: whatever else someone put there stays.
    std::error_code ec;
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it)
        std::filesystem::remove(*it, ec);
    madeFolders_.clear();
}

bool Simulator::start(std::string* error) {
    if (!makeLinkFolder(error))
        return false;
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
    removeLinkFolders();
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
