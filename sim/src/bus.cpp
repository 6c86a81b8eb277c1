#include "sim/bus.h"

#include "dfproto/aor.h"
#include "dfproto/frame.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <map>

namespace sim {

namespace {
constexpr size_t kMaxFrame = 64; // a unit's receive buffer; longer frames are noise
constexpr size_t kMaxAsciiDigits = 4;
} // namespace

std::string hexBytes(const std::uint8_t* data, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", data[i]);
        s += b;
    }
    return s;
}

Bus::Bus(const std::vector<UnitSpec>& units, const World& world, std::uint64_t seed) {
    std::uint64_t s = seed;
    for (const auto& u : units) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        units_.push_back(std::make_unique<DfUnit>(u, world, s));
    }
}

DfUnit* Bus::unit(int address) {
    for (auto& u : units_)
        if (u->address() == address)
            return u.get();
    return nullptr;
}

DfUnit* Bus::unitNamed(const std::string& name) {
    for (auto& u : units_)
        if (u->name() == name)
            return u.get();
    return nullptr;
}

std::vector<std::string> Bus::configurationProblems() const {
    std::vector<std::string> problems;
    std::map<int, std::string> owner;
    int asciiUnits = 0;
    auto claim = [&](int addr, const std::string& who) {
        auto [it, fresh] = owner.emplace(addr, who);
        if (!fresh)
            problems.push_back(
                who + " and " + it->second + " share address " +
                hexBytes(std::vector<std::uint8_t>{static_cast<std::uint8_t>(addr)}));
    };
    for (const auto& u : units_) {
        claim(u->address(), u->name());
        if (auto* r = const_cast<DfUnit&>(*u).icom())
            claim(r->address(), u->name() + "'s receiver");
        if (auto a = u->aorAddress())
            claim(*a, u->name() + "'s AOR receiver");
        if (u->answersAscii())
            ++asciiUnits;
    }
    if (asciiUnits > 1)
        problems.push_back(std::to_string(asciiUnits) +
                           " units answer ASCII commands on one line; they will talk at once");
    return problems;
}

void Bus::feed(const std::uint8_t* data, size_t n, double nowMs, std::vector<Emission>& out) {
    for (size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        switch (state_) {
        case State::Idle:
            if (b == dfproto::kPreamble)
                state_ = State::Preamble;
            else if (b == '$') {
                state_ = State::Ascii;
                ascii_.clear();
            }
            break;
        case State::Preamble:
            if (b == dfproto::kPreamble) {
                state_ = State::Frame;
                buf_.clear();
            } else {
                state_ = b == '$' ? State::Ascii : State::Idle;
                ascii_.clear();
            }
            break;
        case State::Frame:
            if (b == dfproto::kPreamble) {
                // Extra preamble bytes are allowed; a preamble inside a frame starts a new one.
                if (!buf_.empty())
                    state_ = State::Preamble;
            } else if (b == dfproto::kEndOfFrame) {
                dispatchFrame(nowMs, out);
                state_ = State::Idle;
            } else if (buf_.size() >= kMaxFrame) {
                state_ = State::Idle;
            } else {
                buf_.push_back(b);
            }
            break;
        case State::Ascii:
            if (std::isdigit(b) && ascii_.size() < kMaxAsciiDigits) {
                ascii_.push_back(static_cast<char>(b));
            } else if (b == '\r' && !ascii_.empty()) {
                const int code = std::stoi(ascii_);
                if (onCommand)
                    onCommand("$" + ascii_);
                for (auto& u : units_)
                    u->onAsciiCommand(code, nowMs, out);
                state_ = State::Idle;
            } else {
                state_ = b == dfproto::kPreamble ? State::Preamble : State::Idle;
            }
            break;
        }
    }
}

void Bus::dispatchFrame(double nowMs, std::vector<Emission>& out) {
    if (buf_.size() < 2)
        return;
    dfproto::Frame f;
    f.to = buf_[0];
    f.from = buf_[1];
    f.payload.assign(buf_.begin() + 2, buf_.end());
    if (onCommand) {
        std::vector<std::uint8_t> whole = {0xFE, 0xFE};
        whole.insert(whole.end(), buf_.begin(), buf_.end());
        whole.push_back(0xFD);
        onCommand(hexBytes(whole));
    }
    for (auto& u : units_)
        u->onFrame(f, nowMs, out);
}

double Bus::nextEventMs() const {
    double t = std::numeric_limits<double>::infinity();
    for (const auto& u : units_)
        t = std::min(t, u->nextEventMs());
    return t;
}

void Bus::onTimer(double nowMs, std::vector<Emission>& out) {
    for (auto& u : units_)
        u->onTimer(nowMs, out);
}

} // namespace sim
