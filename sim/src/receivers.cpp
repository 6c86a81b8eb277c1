#include "sim/receivers.h"

#include "dfproto/aor.h"
#include "dfproto/bcd.h"
#include "dfproto/frame.h"
#include "dfproto/icom.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
using Bytes = std::vector<std::uint8_t>;
const Bytes kFB = {dfproto::kAck};
const Bytes kFA = {dfproto::kNak};

std::uint64_t toHz(double mhz) {
    return static_cast<std::uint64_t>(std::llround(mhz * 1e6));
}

// Band edges the receivers report: the upper edge first, then 2D, then the lower edge.
struct Band {
    std::uint64_t lowHz, highHz;
};
Band bandOf(ReceiverSpec::Kind k) {
    if (k == ReceiverSpec::Kind::IcR7000)
        return {25'000'000ULL, 1'999'999'999ULL};
    return {100'000ULL, 1'999'999'999ULL};
}

bool filterValidR8500(std::uint8_t mode, std::uint8_t filter) {
    switch (mode) {
    case 0x00:
    case 0x01:
        return filter == 0x01 || filter == 0x02;
    case 0x02:
        return filter >= 0x01 && filter <= 0x03;
    case 0x03:
        return filter == 0x01 || filter == 0x02;
    case 0x05:
        return filter == 0x01 || filter == 0x02;
    case 0x06:
        return filter == 0x01;
    default:
        return false;
    }
}
std::uint8_t defaultFilterR8500(std::uint8_t mode) {
    return mode == 0x02 ? 0x02 : 0x01;
}
} // namespace

IcomReceiver::IcomReceiver(const ReceiverSpec& spec)
    : kind_(spec.kind), address_(spec.civAddress), echo_(spec.echo) {
    state.frequencyHz = toHz(spec.frequencyMHz);
    state.mode = spec.mode;
    if (kind_ == ReceiverSpec::Kind::IcR8500)
        state.filter =
            filterValidR8500(spec.mode, spec.filter) ? spec.filter : defaultFilterR8500(spec.mode);
    else if (spec.mode == 0x05 && spec.filter == 0x02)
        state.filter = 0x02; // R7000 narrow FM
    state.power = spec.power;
    state.banks = spec.banks;
    state.memories = spec.memories;
}

std::optional<double> IcomReceiver::listeningMHz() const {
    if (!state.power)
        return std::nullopt;
    return static_cast<double>(state.frequencyHz) / 1e6;
}

int IcomReceiver::sMeterLevel(const Hearing& h) {
    if (!h.heard || h.strengthS <= 0)
        return 0;
    // S9 reads about 200 of 255; 6 dB per S unit.
    return std::clamp(static_cast<int>(std::lround(h.strengthS * 200.0 / 9.0)), 0, 255);
}

std::optional<Bytes> IcomReceiver::handle(const Bytes& p, const Hearing& h) {
    if (p.empty())
        return kFA;
    if (!state.power) {
        // Switched off, a receiver listens only for the power-on command.
        if (kind_ == ReceiverSpec::Kind::IcR8500 && p == Bytes{0x18, 0x01}) {
            state.power = true;
            return kFB;
        }
        return std::nullopt;
    }
    if (kind_ == ReceiverSpec::Kind::IcR7000)
        return handleR7000(p);
    return handleR8500(p, h);
}

// Commands both receivers know: frequency, band edges, memory select and write.
Bytes IcomReceiver::handleCommon(const Bytes& p, bool& handled) {
    handled = true;
    const auto band = bandOf(kind_);
    switch (p[0]) {
    case dfproto::civ::kReadBandEdges:
        if (p.size() != 1)
            return kFA;
        return dfproto::civ::BandEdgesAnswer(band.highHz, band.lowHz);
    case dfproto::civ::kReadFrequency:
        if (p.size() != 1)
            return kFA;
        return dfproto::civ::FrequencyAnswer(state.frequencyHz);
    case dfproto::civ::kSetFrequency: {
        // 05 with five bytes (the R7000 also takes four, without the GHz byte).
        if (p.size() != 6 && !(kind_ == ReceiverSpec::Kind::IcR7000 && p.size() == 5))
            return kFA;
        dfproto::FrequencyBytes f{0, 0, 0, 0, 0};
        std::copy(p.begin() + 1, p.end(), f.begin());
        const auto hz = dfproto::DecodeFrequency(f);
        if (!hz || *hz < band.lowHz || *hz > band.highHz)
            return kFA;
        state.frequencyHz = *hz;
        return kFB;
    }
    case dfproto::civ::kSelectMemory: {
        if (p.size() != 2)
            return kFA;
        const auto ch = dfproto::FromBcd(p[1]);
        if (!ch || *ch < 1 || *ch > 99)
            return kFA;
        state.selectedMemory = *ch;
        auto it = state.memories.find(*ch);
        if (it != state.memories.end()) {
            state.frequencyHz = toHz(it->second.frequencyMHz);
            state.mode = it->second.mode;
            if (kind_ == ReceiverSpec::Kind::IcR8500)
                state.filter = it->second.filter;
        }
        return kFB;
    }
    case dfproto::civ::kWriteMemory:
        if (p.size() != 1)
            return kFA;
        state.memories[state.selectedMemory] = MemoryChannel{
            static_cast<double>(state.frequencyHz) / 1e6, state.mode, state.filter.value_or(0x01)};
        return kFB;
    default:
        handled = false;
        return {};
    }
}

Bytes IcomReceiver::handleR8500(const Bytes& p, const Hearing& h) {
    bool handled = false;
    Bytes common = handleCommon(p, handled);
    if (handled)
        return common;
    switch (p[0]) {
    case dfproto::civ::kReadMode:
        if (p.size() != 1)
            return kFA;
        return dfproto::civ::ModeAnswer({state.mode, state.filter});
    case dfproto::civ::kSetMode: {
        if (p.size() < 2 || p.size() > 3)
            return kFA;
        const std::uint8_t mode = p[1];
        const std::uint8_t filter = p.size() == 3 ? p[2] : defaultFilterR8500(mode);
        if (!filterValidR8500(mode, filter))
            return kFA;
        state.mode = mode;
        state.filter = filter;
        return kFB;
    }
    case dfproto::civ::kAttenuator: {
        if (p.size() != 2)
            return kFA;
        const auto db = dfproto::FromBcd(p[1]);
        if (!db || (*db != 0 && *db != 10 && *db != 20 && *db != 30))
            return kFA;
        state.attenuatorDb = *db;
        return kFB;
    }
    case dfproto::civ::kLevel: {
        if (p.size() != 4 ||
            (p[1] != dfproto::civ::kAfGainSub && p[1] != dfproto::civ::kSquelchSub))
            return kFA;
        const auto level = dfproto::DecodeLevel(p[2], p[3]);
        if (!level)
            return kFA;
        (p[1] == dfproto::civ::kAfGainSub ? state.afGain : state.squelch) = *level;
        return kFB;
    }
    case dfproto::civ::kMeter:
        if (p.size() != 2 || p[1] != dfproto::civ::kSMeterSub)
            return kFA;
        return dfproto::civ::SMeterAnswer(sMeterLevel(h));
    case dfproto::civ::kAfc:
        if (p.size() != 2 || (p[1] != 0x20 && p[1] != 0x21))
            return kFA;
        state.afc = p[1] == 0x21;
        return kFB;
    case dfproto::civ::kPower:
        if (p.size() != 2 || p[1] > 0x01)
            return kFA;
        state.power = p[1] == 0x01;
        return kFB;
    case dfproto::civ::kMemoryBank: {
        if (p.size() == 5 && p[1] == dfproto::civ::kReadBankChannelSub) {
            const auto bank = dfproto::FromBcd(p[2]);
            const auto ch = dfproto::DecodeBankChannel(p[3], p[4]);
            if (!bank || *bank > 24 || !ch || *ch > 99)
                return kFA;
            dfproto::civ::BankChannel answer;
            answer.bank = *bank;
            answer.channel = *ch;
            auto b = state.banks.find(*bank);
            if (b != state.banks.end()) {
                auto c = b->second.channels.find(*ch);
                if (c != b->second.channels.end()) {
                    answer.hz = toHz(c->second.frequencyMHz);
                    answer.extra = {c->second.mode, c->second.filter};
                }
            }
            return dfproto::civ::BankChannelAnswer(answer);
        }
        if (p.size() == 3 && p[1] == dfproto::civ::kReadBankNameSub) {
            const auto bank = dfproto::FromBcd(p[2]);
            if (!bank || *bank > 24)
                return kFA;
            dfproto::civ::BankName answer;
            answer.bank = *bank;
            auto b = state.banks.find(*bank);
            if (b != state.banks.end())
                answer.name = b->second.name;
            return dfproto::civ::BankNameAnswer(answer);
        }
        return kFA;
    }
    default:
        return kFA;
    }
}

// The IC-R7000: frequency, band edges, mode without a filter byte for wide FM, memories.
// Modes: 02 AM, 05 FM (no filter byte), 05 02 narrow FM, 05 00 SSB.
Bytes IcomReceiver::handleR7000(const Bytes& p) {
    bool handled = false;
    Bytes common = handleCommon(p, handled);
    if (handled)
        return common;
    switch (p[0]) {
    case dfproto::civ::kReadMode: {
        if (p.size() != 1)
            return kFA;
        Bytes a = {dfproto::civ::kReadMode, state.mode};
        if (state.filter)
            a.push_back(*state.filter);
        return a;
    }
    case dfproto::civ::kSetMode: {
        if (p.size() < 2 || p.size() > 3)
            return kFA;
        const std::uint8_t mode = p[1];
        const std::optional<std::uint8_t> filter =
            p.size() == 3 ? std::optional<std::uint8_t>(p[2]) : std::nullopt;
        if (mode == 0x02) {
            state.mode = 0x02;
            state.filter = 0x02;
        } else if (mode == 0x05 && (!filter || *filter == 0x01)) {
            state.mode = 0x05;
            state.filter.reset();
        } else if (mode == 0x05 && (*filter == 0x02 || *filter == 0x00)) {
            state.mode = 0x05;
            state.filter = *filter;
        } else if (mode == 0x00 || mode == 0x01 || mode == 0x03) {
            state.mode = 0x05; // the R7000's SSB position
            state.filter = 0x00;
        } else {
            return kFA;
        }
        return kFB;
    }
    default:
        return kFA;
    }
}

AorReceiver::AorReceiver(const ReceiverSpec& spec) : kind_(spec.kind) {
    state.frequencyHz = toHz(spec.frequencyMHz);
}

std::optional<double> AorReceiver::listeningMHz() const {
    return static_cast<double>(state.frequencyHz) / 1e6;
}

std::optional<std::string> AorReceiver::handle(const std::string& text, const Hearing& h) {
    // The text may hold several commands separated by CR LF; the last reading one answers.
    std::optional<std::string> answer;
    size_t pos = 0;
    bool any = false;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string cmd =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (cmd.empty())
            continue;
        any = true;
        std::string upper = cmd;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == "RX") {
            dfproto::aor::ReceiverState st;
            st.hz = state.frequencyHz;
            st.signal = IcomReceiver::sMeterLevel(h);
            st.autoMode = state.autoMode;
            answer = dfproto::aor::StateAnswer(st);
        } else if (upper.rfind("RF", 0) == 0) {
            const auto hz = dfproto::aor::ParseSetFrequency(upper);
            const std::uint64_t high =
                kind_ == ReceiverSpec::Kind::Ar8600 ? 3'000'000'000ULL : 2'600'000'000ULL;
            if (!hz || *hz < 10'000 || *hz > high)
                answer = std::string("?\r\n");
            else
                state.frequencyHz = *hz;
        } else if (upper == "AU1" || upper == "AU0") {
            state.autoMode = upper == "AU1";
        } else {
            answer = std::string("?\r\n");
        }
    }
    if (!any)
        return std::nullopt;
    return answer;
}

} // namespace sim
