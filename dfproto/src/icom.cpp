#include "dfproto/icom.h"

namespace dfproto::civ {

namespace {

Bytes WithFrequency(Bytes head, const FrequencyBytes& f) {
    head.insert(head.end(), f.begin(), f.end());
    return head;
}

constexpr FrequencyBytes kNoFrequency = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::optional<std::uint64_t> FrequencyAt(std::span<const std::uint8_t> p, std::size_t at) {
    if (p.size() < at + 5) {
        return std::nullopt;
    }
    return DecodeFrequency(p.subspan(at, 5));
}

} // namespace

Bytes ReadBandEdges() {
    return {kReadBandEdges};
}
Bytes ReadFrequency() {
    return {kReadFrequency};
}
Bytes ReadMode() {
    return {kReadMode};
}

Bytes SetFrequency(double mhz) {
    auto f = EncodeFrequency(mhz);
    return f ? SetFrequency(*f) : Bytes{};
}

Bytes SetFrequency(const FrequencyBytes& f) {
    return WithFrequency({kSetFrequency}, f);
}

Bytes SetMode(std::uint8_t mode, std::optional<std::uint8_t> filter) {
    Bytes p{kSetMode, mode};
    if (filter) {
        p.push_back(*filter);
    }
    return p;
}

Bytes SelectMemory(int channel) {
    auto cc = EncodeMemoryChannel(channel);
    return cc ? Bytes{kSelectMemory, *cc} : Bytes{};
}

Bytes WriteMemory() {
    return {kWriteMemory};
}

Bytes Attenuator(int db) {
    if (db != 0 && db != 10 && db != 20 && db != 30) {
        return {};
    }
    return {kAttenuator, *ToBcd(db)};
}

Bytes AfGain(int level) {
    auto v = EncodeLevel(level);
    return v ? Bytes{kLevel, kAfGainSub, (*v)[0], (*v)[1]} : Bytes{};
}

Bytes Squelch(int level) {
    auto v = EncodeLevel(level);
    return v ? Bytes{kLevel, kSquelchSub, (*v)[0], (*v)[1]} : Bytes{};
}

Bytes ReadSMeter() {
    return {kMeter, kSMeterSub};
}
Bytes Afc(bool on) {
    return {kAfc, static_cast<std::uint8_t>(on ? 0x21 : 0x20)};
}
Bytes Power(bool on) {
    return {kPower, static_cast<std::uint8_t>(on ? 0x01 : 0x00)};
}

Bytes ReadBankChannel(int bank, int channel) {
    auto bb = EncodeMemoryBank(bank);
    auto cc = EncodeBankChannel(channel);
    if (!bb || !cc) {
        return {};
    }
    return {kMemoryBank, kReadBankChannelSub, *bb, (*cc)[0], (*cc)[1]};
}

Bytes ReadBankName(int bank) {
    auto bb = EncodeMemoryBank(bank);
    return bb ? Bytes{kMemoryBank, kReadBankNameSub, *bb} : Bytes{};
}

std::optional<std::optional<std::uint64_t>> ParseFrequencyAnswer(std::span<const std::uint8_t> p) {
    if (p.size() < 2 || p[0] != kReadFrequency) {
        return std::nullopt;
    }
    if (p[1] == 0xFF) {
        return std::optional<std::uint64_t>{};
    }
    if (p.size() != 6) {
        return std::nullopt;
    }
    return FrequencyAt(p, 1);
}

std::optional<BandEdges> ParseBandEdgesAnswer(std::span<const std::uint8_t> p) {
    if (p.size() != 12 || p[0] != kReadBandEdges || p[6] != kBandEdgeSeparator) {
        return std::nullopt;
    }
    auto first = FrequencyAt(p, 1);
    auto second = FrequencyAt(p, 7);
    if (!first || !second) {
        return std::nullopt;
    }
    return BandEdges{*first, *second};
}

std::optional<ModeFilter> ParseModeAnswer(std::span<const std::uint8_t> p) {
    if ((p.size() != 2 && p.size() != 3) || p[0] != kReadMode) {
        return std::nullopt;
    }
    ModeFilter mf;
    mf.mode = p[1];
    if (p.size() == 3) {
        mf.filter = p[2];
    }
    return mf;
}

std::optional<int> ParseSMeterAnswer(std::span<const std::uint8_t> p) {
    if (p.size() != 4 || p[0] != kMeter || p[1] != kSMeterSub) {
        return std::nullopt;
    }
    return DecodeLevel(p[2], p[3]);
}

std::optional<BankChannel> ParseBankChannelAnswer(std::span<const std::uint8_t> p) {
    if (p.size() < 6 || p[0] != kMemoryBank || p[1] != kReadBankChannelSub) {
        return std::nullopt;
    }
    auto bank = FromBcd(p[2]);
    auto channel = DecodeBankChannel(p[3], p[4]);
    if (!bank || !channel) {
        return std::nullopt;
    }
    BankChannel ch;
    ch.bank = *bank;
    ch.channel = *channel;
    if (p[5] == 0xFF) {
        // Blank channel; whatever follows is kept as it stands.
        const std::size_t dataStart = p.size() >= 10 ? 10 : p.size();
        ch.extra.assign(p.begin() + static_cast<std::ptrdiff_t>(dataStart), p.end());
        return ch;
    }
    if (p.size() < 10) {
        return std::nullopt;
    }
    ch.hz = FrequencyAt(p, 5);
    ch.extra.assign(p.begin() + 10, p.end());
    return ch;
}

std::optional<BankName> ParseBankNameAnswer(std::span<const std::uint8_t> p) {
    if (p.size() < 3 || p[0] != kMemoryBank || p[1] != kReadBankNameSub) {
        return std::nullopt;
    }
    auto bank = FromBcd(p[2]);
    if (!bank) {
        return std::nullopt;
    }
    return BankName{*bank, std::string(p.begin() + 3, p.end())};
}

Bytes FrequencyAnswer(std::optional<std::uint64_t> hz) {
    std::optional<FrequencyBytes> f;
    if (hz) {
        f = EncodeFrequencyHz(*hz);
    }
    return WithFrequency({kReadFrequency}, f ? *f : kNoFrequency);
}

Bytes BandEdgesAnswer(std::uint64_t firstHz, std::uint64_t secondHz) {
    auto a = EncodeFrequencyHz(firstHz);
    auto b = EncodeFrequencyHz(secondHz);
    if (!a || !b) {
        return {};
    }
    Bytes p = WithFrequency({kReadBandEdges}, *a);
    p.push_back(kBandEdgeSeparator);
    return WithFrequency(std::move(p), *b);
}

Bytes ModeAnswer(const ModeFilter& mf) {
    Bytes p{kReadMode, mf.mode};
    if (mf.filter) {
        p.push_back(*mf.filter);
    }
    return p;
}

Bytes SMeterAnswer(int level) {
    auto v = EncodeLevel(level < 0 ? 0 : (level > 255 ? 255 : level));
    return {kMeter, kSMeterSub, (*v)[0], (*v)[1]};
}

Bytes BankChannelAnswer(const BankChannel& ch) {
    auto bb = EncodeMemoryBank(ch.bank);
    auto cc = EncodeBankChannel(ch.channel);
    if (!bb || !cc) {
        return {};
    }
    std::optional<FrequencyBytes> f;
    if (ch.hz) {
        f = EncodeFrequencyHz(*ch.hz);
    }
    Bytes p = WithFrequency({kMemoryBank, kReadBankChannelSub, *bb, (*cc)[0], (*cc)[1]},
                            f ? *f : kNoFrequency);
    p.insert(p.end(), ch.extra.begin(), ch.extra.end());
    return p;
}

Bytes BankNameAnswer(const BankName& name) {
    auto bb = EncodeMemoryBank(name.bank);
    if (!bb) {
        return {};
    }
    Bytes p{kMemoryBank, kReadBankNameSub, *bb};
    p.insert(p.end(), name.name.begin(), name.name.end());
    return p;
}

ModeFilter UnitConsoleModeFilter(RxMode mode, Bandwidth bw) {
    switch (mode) {
    case RxMode::Am:
        return {kModeAm, static_cast<std::uint8_t>(bw == Bandwidth::Narrow   ? 0x01
                                                   : bw == Bandwidth::Medium ? 0x02
                                                                             : 0x03)};
    case RxMode::Fm:
        if (bw == Bandwidth::Wide) {
            return {kModeWfm, 0x01};
        }
        return {kModeFm, static_cast<std::uint8_t>(bw == Bandwidth::Narrow ? 0x02 : 0x01)};
    case RxMode::Cw:
        return {kModeCw, static_cast<std::uint8_t>(bw == Bandwidth::Narrow ? 0x02 : 0x01)};
    case RxMode::Usb:
        return {kModeUsb, 0x01};
    case RxMode::Lsb:
        return {kModeLsb, 0x01};
    }
    return {kModeFm, 0x01};
}

} // namespace dfproto::civ
