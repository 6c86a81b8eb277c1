#include "sim/faults.h"

#include <algorithm>

namespace sim {

namespace {
struct Name {
    FaultSpec::Type type;
    const char* text;
};
constexpr Name kNames[] = {
    {FaultSpec::Type::Drop, "drop"},       {FaultSpec::Type::Late, "late"},
    {FaultSpec::Type::Corrupt, "corrupt"}, {FaultSpec::Type::Split, "split"},
    {FaultSpec::Type::Stray, "stray"},     {FaultSpec::Type::Silent, "silent"},
    {FaultSpec::Type::Vanish, "vanish"},
};
} // namespace

bool parseFaultType(const std::string& text, FaultSpec::Type& out) {
    for (const auto& n : kNames)
        if (text == n.text) {
            out = n.type;
            return true;
        }
    return false;
}

const char* faultTypeName(FaultSpec::Type t) {
    for (const auto& n : kNames)
        if (n.type == t)
            return n.text;
    return "?";
}

bool FaultSet::silentAt(double worldS, FaultSpec::Type type) const {
    return std::any_of(faults_.begin(), faults_.end(), [&](const FaultSpec& f) {
        return f.type == type && worldS >= f.fromS && worldS < f.toS && f.count != 0;
    });
}

bool FaultSet::take(FaultSpec& f, double worldS, Rng& rng) {
    if (f.count == 0 || worldS < f.fromS || worldS >= f.toS)
        return false;
    if (!rng.chance(f.probability))
        return false;
    if (f.count > 0)
        --f.count;
    return true;
}

bool FaultSet::apply(Emission& e, double worldS, Rng& rng) {
    for (auto& f : faults_) {
        switch (f.type) {
        case FaultSpec::Type::Drop:
            if (take(f, worldS, rng))
                return false;
            break;
        case FaultSpec::Type::Late:
            if (take(f, worldS, rng))
                e.readyMs += f.delayMs;
            break;
        case FaultSpec::Type::Corrupt:
            if (!e.bytes.empty() && take(f, worldS, rng)) {
                // One payload-area byte changes; the frame's length and its end stay.
                const size_t n = e.bytes.size();
                const size_t i = n > 6 ? 4 + static_cast<size_t>(rng.below(static_cast<int>(n - 5)))
                                       : static_cast<size_t>(rng.below(static_cast<int>(n)));
                std::uint8_t b = e.bytes[i] ^ static_cast<std::uint8_t>(1u << rng.below(7));
                if (b == 0xFD || b == 0xFE)
                    b ^= 0x40;
                e.bytes[i] = b;
            }
            break;
        case FaultSpec::Type::Split:
            if (e.bytes.size() >= 2 && take(f, worldS, rng)) {
                e.splitAt =
                    1 + static_cast<size_t>(rng.below(static_cast<int>(e.bytes.size() - 1)));
                e.splitGapMs = f.gapMs;
            }
            break;
        case FaultSpec::Type::Stray:
            if (take(f, worldS, rng)) {
                std::vector<std::uint8_t> junk;
                for (int i = 0; i < std::max(1, f.strayBytes); ++i) {
                    std::uint8_t b = rng.byte();
                    // Noise between frames, never a frame delimiter, so it cannot forge or
                    // end a reply by itself.
                    if (b == 0xFE || b == 0xFD)
                        b &= 0x7F;
                    junk.push_back(b);
                }
                e.bytes.insert(e.bytes.begin(), junk.begin(), junk.end());
                if (e.splitAt)
                    e.splitAt += junk.size();
            }
            break;
        case FaultSpec::Type::Silent:
        case FaultSpec::Type::Vanish:
            break;
        }
    }
    return true;
}

} // namespace sim
