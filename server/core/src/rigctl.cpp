#include "server/rigctl.h"

#include "dfproto/aor.h"
#include "dfproto/icom.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace server::rigctl {

namespace {

using dfproto::civ::Bandwidth;
using dfproto::civ::RxMode;

// hamlib's mode tokens and bits for the receiver's CI-V modes.
struct ModeName {
    const char* token;
    std::uint8_t civ;
    unsigned bit;
};
constexpr std::array<ModeName, 6> kModes{{
    {"AM", dfproto::civ::kModeAm, 0x1},
    {"CW", dfproto::civ::kModeCw, 0x2},
    {"USB", dfproto::civ::kModeUsb, 0x4},
    {"LSB", dfproto::civ::kModeLsb, 0x8},
    {"FM", dfproto::civ::kModeFm, 0x20},
    {"WFM", dfproto::civ::kModeWfm, 0x40},
}};
// Tokens hamlib knows that these receivers have no mode for.
constexpr std::array<const char*, 14> kOtherModes{"CWR",    "RTTY",  "RTTYR",   "AMS",     "PKTLSB",
                                                  "PKTUSB", "PKTFM", "ECSSUSB", "ECSSLSB", "FA",
                                                  "SAM",    "SAL",   "SAH",     "DSB"};

// The receiver's filters as the unit console chooses them, each with the passband it stands
// for. The first filter of a mode is its normal one (what a passband of 0 asks for).
struct FilterRow {
    RxMode mode;
    Bandwidth bandwidth;
    int hz;
};
constexpr std::array<FilterRow, 10> kFilters{{
    {RxMode::Am, Bandwidth::Medium, 5500},
    {RxMode::Am, Bandwidth::Narrow, 2200},
    {RxMode::Am, Bandwidth::Wide, 12000},
    {RxMode::Fm, Bandwidth::Medium, 12000},
    {RxMode::Fm, Bandwidth::Narrow, 5500},
    {RxMode::Fm, Bandwidth::Wide, 150000}, // wide FM
    {RxMode::Cw, Bandwidth::Medium, 2200},
    {RxMode::Cw, Bandwidth::Narrow, 500},
    {RxMode::Usb, Bandwidth::Medium, 2200},
    {RxMode::Lsb, Bandwidth::Medium, 2200},
}};

// RAWSTR and STRENGTH in hamlib's level bits.
constexpr unsigned long long kLevelRawStr = 1ULL << 26;
constexpr unsigned long long kLevelStrength = 1ULL << 30;

// The highest frequency the five CI-V bytes and the AOR text carry, in Hz.
constexpr double kTopHz = 9'999'999'999.0;

const ModeName* modeByToken(std::string_view t) {
    for (const auto& m : kModes)
        if (t == m.token)
            return &m;
    return nullptr;
}
const ModeName* modeByCiv(std::uint8_t civ) {
    for (const auto& m : kModes)
        if (m.civ == civ)
            return &m;
    return nullptr;
}

struct Known {
    char shortName;
    const char* longName;
    std::size_t args;
};
constexpr std::array<Known, 9> kCommands{{
    {'F', "set_freq", 1},
    {'f', "get_freq", 0},
    {'M', "set_mode", 2},
    {'m', "get_mode", 0},
    {'l', "get_level", 1},
    {'q', "quit", 0},
    {0, "chk_vfo", 0},
    {0, "dump_state", 0},
    {0, "get_lock_mode", 0},
}};

std::string record(const Request& r, const std::string& text) {
    return text + (r.separator ? std::string(1, r.separator) : std::string("\n"));
}

std::string header(const Request& r) {
    std::string h = r.name + ":";
    for (const auto& a : r.args)
        h += " " + a;
    return h;
}

using Values = std::vector<std::pair<const char*, std::string>>;

// A get's values (code 0), or the failure.
std::string reply(const Request& r, int code, const Values& values = {}) {
    if (!r.extended()) {
        if (code != kOk || values.empty())
            return "RPRT " + std::to_string(code) + "\n";
        std::string out;
        for (const auto& v : values)
            out += v.second + "\n";
        return out;
    }
    std::string out = record(r, header(r));
    if (code == kOk)
        for (const auto& v : values)
            out += record(r, std::string(v.first) + ": " + v.second);
    return out + "RPRT " + std::to_string(code) + "\n";
}

std::optional<double> parseHz(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v) || v < 0 || v > kTopHz)
        return std::nullopt;
    return v;
}

std::optional<long> parseInt(const std::string& text) {
    long v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

bool needsReceiver(const Request& r) {
    return r.name == "get_freq" || r.name == "set_freq" || r.name == "get_mode" ||
           r.name == "set_mode" || r.name == "get_level";
}

Action toReceiver(std::uint8_t to, const Bytes& payload, std::uint8_t key) {
    Action a;
    a.kind = Action::Kind::Receiver;
    a.frame = dfproto::BuildFrame(to, payload);
    a.replyKey = key;
    return a;
}

Action replyNow(std::string text) {
    Action a;
    a.reply = std::move(text);
    return a;
}

Action planIcom(const Request& r, std::uint8_t rx) {
    namespace civ = dfproto::civ;
    if (r.name == "get_freq")
        return toReceiver(rx, civ::ReadFrequency(), civ::kReadFrequency);
    if (r.name == "get_mode")
        return toReceiver(rx, civ::ReadMode(), civ::kReadMode);
    if (r.name == "get_level") {
        if (r.args[0] == "STRENGTH" || r.args[0] == "RAWSTR")
            return toReceiver(rx, civ::ReadSMeter(), civ::kMeter);
        return replyNow(reply(r, kNotImplemented));
    }
    if (r.name == "set_freq") {
        const auto hz = parseHz(r.args[0]);
        const Bytes payload = hz ? civ::SetFrequency(*hz / 1e6) : Bytes{};
        if (payload.empty())
            return replyNow(reply(r, kInvalid));
        return toReceiver(rx, payload, dfproto::kAck);
    }
    // set_mode
    const ModeName* mode = modeByToken(r.args[0]);
    const auto passband = parseInt(r.args[1]);
    if (!mode) {
        const bool other = std::find_if(kOtherModes.begin(), kOtherModes.end(), [&](const char* t) {
                               return r.args[0] == t;
                           }) != kOtherModes.end();
        return replyNow(reply(r, other ? kNotImplemented : kInvalid));
    }
    if (!passband)
        return replyNow(reply(r, kInvalid));
    std::optional<civ::ModeFilter> chosen;
    int best = 0;
    for (const auto& f : kFilters) {
        const civ::ModeFilter mf = civ::UnitConsoleModeFilter(f.mode, f.bandwidth);
        if (mf.mode != mode->civ)
            continue;
        const int distance = std::abs(static_cast<int>(*passband) - f.hz);
        if (!chosen || (*passband != 0 && distance < best)) {
            chosen = mf;
            best = distance;
        }
    }
    // "No change" (-1): the mode alone, and the receiver keeps to its own filter choice.
    if (*passband < 0)
        chosen->filter.reset();
    return toReceiver(rx, civ::SetMode(chosen->mode, chosen->filter), dfproto::kAck);
}

Action planAor(const Request& r, std::uint8_t dfAddress) {
    const std::uint8_t port = dfproto::aor::PortAddress(dfAddress);
    std::string text;
    if (r.name == "get_freq") {
        text = dfproto::aor::ReadState();
    } else if (r.name == "set_freq") {
        const auto hz = parseHz(r.args[0]);
        text = hz ? dfproto::aor::SetFrequency(*hz / 1e6) : std::string();
        if (text.empty())
            return replyNow(reply(r, kInvalid));
    } else {
        // The AOR commands the DF unit carries read and set the frequency only.
        return replyNow(reply(r, kNotImplemented));
    }
    return toReceiver(port, Bytes(text.begin(), text.end()), dfproto::aor::kReplyKey);
}

std::string hex(unsigned long long v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llx", v);
    return b;
}

} // namespace

std::optional<Request> ParseRequest(std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    if (line.empty())
        return std::nullopt;
    Request r;
    const char first = line.front();
    if (std::ispunct(static_cast<unsigned char>(first)) && first != '\\' && first != '?' &&
        first != '_' && first != '#') {
        r.separator = first == '+' ? '\n' : first;
        line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        if (line.empty())
            return std::nullopt;
    }
    std::string_view word;
    if (line.front() == '\\') {
        const auto end = line.find_first_of(" \t");
        word = line.substr(1, end == std::string_view::npos ? end : end - 1);
        line.remove_prefix(std::min(line.size(), word.size() + 1));
        r.name = std::string(word);
        for (const auto& k : kCommands)
            if (word == k.longName)
                r.known = true;
    } else {
        const char c = line.front() == 'Q' ? 'q' : line.front();
        line.remove_prefix(1);
        r.name = std::string(1, c);
        for (const auto& k : kCommands)
            if (k.shortName == c) {
                r.name = k.longName;
                r.known = true;
            }
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
            ++j;
        if (j > i)
            r.args.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return r;
}

std::string Status(const Request& request, int code) {
    return reply(request, code);
}

Action Plan(const Request& r, const Target& t) {
    if (!r.known)
        return replyNow(reply(r, kNotImplemented));
    for (const auto& k : kCommands)
        if (r.name == k.longName && r.args.size() < k.args)
            return replyNow(reply(r, kInvalid));
    if (r.name == "quit") {
        Action a;
        a.kind = Action::Kind::Quit;
        return a;
    }
    if (r.name == "chk_vfo") // commands carry no VFO argument
        return replyNow(r.extended() ? "ChkVFO: 0\n" : "0\n");
    // The daemon's mode lock (which would make clients skip mode changes without a word): this
    // port has none; a read-only port refuses a change instead.
    if (r.name == "get_lock_mode")
        return replyNow(reply(r, kOk, {{"Locked", "0"}}));
    if (r.name == "dump_state")
        return replyNow(r.extended() ? record(r, header(r)) + DumpState(t) + "RPRT 0\n"
                                     : DumpState(t));
    if (t.readOnly && (r.name == "set_freq" || r.name == "set_mode"))
        return replyNow(reply(r, kRejected));
    if (needsReceiver(r)) {
        switch (t.receiver.kind) {
        case Receiver::Kind::Icom:
            return planIcom(r, t.receiver.icomAddress);
        case Receiver::Kind::Aor:
            return planAor(r, t.dfAddress);
        case Receiver::Kind::Disabled:
            break;
        }
    }
    return replyNow(reply(r, kNotImplemented));
}

std::string Answer(const Request& r, const Target& t,
                   std::optional<std::span<const std::uint8_t>> frame) {
    namespace civ = dfproto::civ;
    if (!frame)
        return reply(r, kTimedOut);
    if (frame->size() < 2)
        return reply(r, kProtocolError);
    const auto payload = frame->subspan(1);
    if (payload.size() == 1 && payload[0] == dfproto::kNak)
        return reply(r, kRejected);

    if (t.receiver.kind == Receiver::Kind::Aor) {
        const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
        const auto hz = dfproto::aor::ParseStateAnswer(text);
        if (!hz)
            return reply(r, kProtocolError);
        if (r.name == "get_freq")
            return reply(r, kOk, {{"Frequency", std::to_string(*hz)}});
        // The state read back after the set says where the receiver went.
        const auto asked = parseHz(r.args[0]);
        return reply(r, asked && std::llround(*asked) == static_cast<long long>(*hz) ? kOk
                                                                                     : kRejected);
    }

    if (r.name == "set_freq" || r.name == "set_mode")
        return reply(r, payload.size() == 1 && payload[0] == dfproto::kAck ? kOk : kProtocolError);
    if (r.name == "get_freq") {
        const auto hz = civ::ParseFrequencyAnswer(payload);
        if (!hz)
            return reply(r, kProtocolError);
        if (!*hz)
            return reply(r, kNotAvailable);
        return reply(r, kOk, {{"Frequency", std::to_string(**hz)}});
    }
    if (r.name == "get_mode") {
        const auto mf = civ::ParseModeAnswer(payload);
        const ModeName* mode = mf ? modeByCiv(mf->mode) : nullptr;
        if (!mode)
            return reply(r, kProtocolError);
        int passband = 0; // a filter the table does not name: the receiver's normal one
        for (const auto& f : kFilters)
            if (mf->filter && civ::UnitConsoleModeFilter(f.mode, f.bandwidth) == *mf) {
                passband = f.hz;
                break;
            }
        return reply(r, kOk, {{"Mode", mode->token}, {"Passband", std::to_string(passband)}});
    }
    // get_level
    const auto meter = civ::ParseSMeterAnswer(payload);
    if (!meter)
        return reply(r, kProtocolError);
    const int value = r.args[0] == "RAWSTR" ? *meter : StrengthDb(*meter);
    return reply(r, kOk, {{"Level Value", std::to_string(value)}});
}

int StrengthDb(int meter) {
    return static_cast<int>(std::lround(std::clamp(meter, 0, 255) * 54.0 / 200.0)) - 54;
}

std::string DumpState(const Target& t) {
    const bool icom = t.receiver.kind == Receiver::Kind::Icom;
    unsigned modes = 0;
    for (const auto& m : kModes)
        modes |= m.bit;
    std::string s;
    auto line = [&s](const std::string& text) { s += text + "\n"; };
    line("1"); // layout version
    line("2"); // the model a NET rigctl client sees
    line("0"); // ITU region
    if (t.receiver.kind != Receiver::Kind::Disabled)
        line("0.000000 9999999999.000000 " + hex(modes) + " -1 -1 0x1 0x0");
    line("0 0 0 0 0 0 0");
    line("0 0 0 0 0 0 0"); // a receiver: no transmit ranges
    if (t.receiver.kind != Receiver::Kind::Disabled)
        line(hex(modes) + " 1");
    line("0 0");
    if (icom)
        for (const auto& f : kFilters) {
            const auto mf = dfproto::civ::UnitConsoleModeFilter(f.mode, f.bandwidth);
            line(hex(modeByCiv(mf.mode)->bit) + " " + std::to_string(f.hz));
        }
    line("0 0");
    line("0");                                           // RIT
    line("0");                                           // XIT
    line("0");                                           // IF shift
    line("0");                                           // announcements
    line("");                                            // preamplifiers
    line("");                                            // attenuators
    line("0x0");                                         // functions read
    line("0x0");                                         // functions set
    line(hex(icom ? kLevelRawStr | kLevelStrength : 0)); // levels read
    line("0x0");                                         // levels set
    line("0x0");                                         // parameters read
    line("0x0");                                         // parameters set
    line("vfo_ops=0x0");
    line("ptt_type=0x0");
    line("has_set_vfo=0");
    line("has_get_vfo=0");
    line(std::string("has_set_freq=") + (t.receiver.kind != Receiver::Kind::Disabled ? "1" : "0"));
    line(std::string("has_get_freq=") + (t.receiver.kind != Receiver::Kind::Disabled ? "1" : "0"));
    line("has_set_conf=0");
    line("has_get_conf=0");
    line("has_power2mW=0");
    line("has_mW2power=0");
    line("done");
    return s;
}

} // namespace server::rigctl
