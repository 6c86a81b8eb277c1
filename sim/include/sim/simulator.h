#pragma once
// Runs a scenario: one pseudo-terminal line per scenario line, the shared world of
// transmitters, and access to every device for tests.
#include "sim/line.h"
#include "sim/scenario.h"
#include "sim/world.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SimulatorOptions {
    std::string linkDir;               // symlinks named after the lines; empty: none
    std::optional<std::uint64_t> seed; // overrides the scenario's seed
    bool verbose = false;              // log every frame
    Logger log;                        // warnings and verbose lines; default: none
};

class Simulator {
public:
    explicit Simulator(Scenario scenario, SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool start(std::string* error = nullptr);
    void stop();

    WorldClock& clock() { return clock_; }
    const World& world() const { return *world_; }
    const Scenario& scenario() const { return scenario_; }
    std::vector<Line*> lines();
    Line* line(const std::string& name);

    // Runs f(DfUnit&) with the unit's line locked; false when there is no such unit.
    template <class F> bool withUnit(const std::string& lineName, int address, F&& f) {
        Line* l = line(lineName);
        if (!l)
            return false;
        return l->locked([&](Line& ln) {
            DfUnit* u = ln.unit(address);
            if (!u)
                return false;
            f(*u);
            return true;
        });
    }
    // A fault for a unit (address) or, with address 0, for the whole line.
    bool injectFault(const std::string& lineName, int address, const FaultSpec& fault);
    std::vector<std::string> warnings();

private:
    bool makeLinkFolder(std::string* error);
    void removeLinkFolders();
    Scenario scenario_;
    std::vector<std::string> madeFolders_;
    SimulatorOptions options_;
    WorldClock clock_;
    std::unique_ptr<World> world_;
    std::vector<std::unique_ptr<Line>> lines_;
    std::mutex logMutex_;
};

} // namespace sim
