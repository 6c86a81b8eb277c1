#pragma once
// Faults of a unit or a whole line, scripted (a time window, a number of
// replies) or random (a probability drawn from the line's seeded generator).
#include "sim/world.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace sim {

struct FaultSpec {
    enum class Type { Drop, Late, Corrupt, Split, Stray, Silent, Vanish };
    Type type = Type::Drop;
    double probability = 1.0; // per reply (Drop, Late, Corrupt, Split, Stray)
    double fromS = 0;         // active window in world seconds
    double toS = std::numeric_limits<double>::infinity();
    int count = -1;       // replies it still applies to; -1 = unlimited
    double delayMs = 500; // Late: extra delay
    double gapMs = 60;    // Split: pause between the two parts
    int strayBytes = 3;   // Stray: how many bytes go before the reply
};

bool parseFaultType(const std::string& text, FaultSpec::Type& out);
const char* faultTypeName(FaultSpec::Type t);

// One reply on its way out: bytes, the time it is ready, and where the pacer pauses.
struct Emission {
    std::vector<std::uint8_t> bytes;
    double readyMs = 0; // steady milliseconds since start
    size_t splitAt = 0; // 0: not split; else a pause of splitGapMs before byte splitAt
    double splitGapMs = 0;
};

class FaultSet {
public:
    void add(const FaultSpec& f) { faults_.push_back(f); }
    void clear() { faults_.clear(); }
    bool empty() const { return faults_.empty(); }
    // Silent (or, for a line, vanished) at world time t.
    bool silentAt(double worldS, FaultSpec::Type type = FaultSpec::Type::Silent) const;
    // Applies the reply faults to one emission; false when the reply is lost.
    bool apply(Emission& e, double worldS, Rng& rng);
    const std::vector<FaultSpec>& faults() const { return faults_; }

private:
    bool take(FaultSpec& f, double worldS, Rng& rng);
    std::vector<FaultSpec> faults_;
};

} // namespace sim
