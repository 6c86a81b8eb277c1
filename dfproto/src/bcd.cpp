#include "dfproto/bcd.h"

#include <cmath>

namespace dfproto {

std::optional<std::uint8_t> ToBcd(int value) {
    if (value < 0 || value > 99) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

std::optional<int> FromBcd(std::uint8_t byte) {
    const int hi = byte >> 4;
    const int lo = byte & 0x0F;
    if (hi > 9 || lo > 9) {
        return std::nullopt;
    }
    return hi * 10 + lo;
}

namespace {

// BCD of a value already known to be 0..99.
std::uint8_t Bcd(int value) {
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

} // namespace

std::optional<FrequencyBytes> EncodeFrequency(double mhz) {
    if (!(mhz >= 0.0) || !(mhz < 10000.0)) { // also refuses NaN
        return std::nullopt;
    }
    // A frequency in MHz is rarely exact in binary (145.0125 is 145012499.99999997 Hz as a
    // double), so it is taken to the nearest hertz before its digits are split; cutting the
    // fraction off would tune the receiver 1 Hz low for about half of all channels.
    const auto hz = static_cast<std::uint64_t>(std::llround(mhz * 1000000.0));
    return EncodeFrequencyHz(hz > kMaxFrequencyHz ? kMaxFrequencyHz : hz);
}

std::optional<FrequencyBytes> EncodeFrequencyHz(std::uint64_t hz) {
    if (hz > kMaxFrequencyHz) {
        return std::nullopt;
    }
    FrequencyBytes f{};
    for (auto& b : f) {
        b = Bcd(static_cast<int>(hz % 100));
        hz /= 100;
    }
    return f;
}

std::optional<std::uint64_t> DecodeFrequency(const FrequencyBytes& f) {
    std::uint64_t hz = 0;
    for (int i = 4; i >= 0; --i) {
        auto v = FromBcd(f[static_cast<std::size_t>(i)]);
        if (!v) {
            return std::nullopt;
        }
        hz = hz * 100 + static_cast<std::uint64_t>(*v);
    }
    return hz;
}

std::optional<std::uint64_t> DecodeFrequency(std::span<const std::uint8_t> f) {
    if (f.size() != 5) {
        return std::nullopt;
    }
    return DecodeFrequency(FrequencyBytes{f[0], f[1], f[2], f[3], f[4]});
}

std::optional<double> DecodeFrequencyMHz(const FrequencyBytes& f) {
    auto hz = DecodeFrequency(f);
    if (!hz) {
        return std::nullopt;
    }
    return static_cast<double>(*hz) / 1e6;
}

std::optional<FrequencyBytes> EncodeFrequencyFields(const FrequencyFields& x) {
    if (x.ghz < 0 || x.ghz > 9 || x.mhz < 0 || x.mhz > 999 || x.khz < 0 || x.khz > 999 ||
        x.hz < 0 || x.hz > 999) {
        return std::nullopt;
    }
    return FrequencyBytes{Bcd(x.hz % 100), Bcd((x.khz % 10) * 10 + x.hz / 100), Bcd(x.khz / 10),
                          Bcd(x.mhz % 100), Bcd(x.ghz * 10 + x.mhz / 100)};
}

FrequencyFields FieldsFromHz(std::uint64_t hz) {
    hz %= kMaxFrequencyHz + 1;
    return FrequencyFields{static_cast<int>(hz / 1'000'000'000ULL),
                           static_cast<int>(hz / 1'000'000ULL % 1000),
                           static_cast<int>(hz / 1000 % 1000), static_cast<int>(hz % 1000)};
}

std::optional<std::array<std::uint8_t, 2>> EncodeLevel(int level) {
    if (level < 0 || level > 255) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 2>{Bcd(level / 100), Bcd(level % 100)};
}

std::optional<int> DecodeLevel(std::uint8_t hh, std::uint8_t ll) {
    auto h = FromBcd(hh);
    auto l = FromBcd(ll);
    if (!h || !l) {
        return std::nullopt;
    }
    const int v = *h * 100 + *l;
    if (v > 255) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::uint8_t> EncodeMemoryChannel(int channel) {
    if (channel < 1 || channel > 99) {
        return std::nullopt;
    }
    return Bcd(channel);
}

std::optional<std::uint8_t> EncodeMemoryBank(int bank) {
    if (bank < 0 || bank > 24) {
        return std::nullopt;
    }
    return Bcd(bank);
}

std::optional<std::array<std::uint8_t, 2>> EncodeBankChannel(int channel) {
    if (channel < 0 || channel > 99) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 2>{0x00, Bcd(channel)};
}

std::optional<int> DecodeBankChannel(std::uint8_t hi, std::uint8_t lo) {
    auto h = FromBcd(hi);
    auto l = FromBcd(lo);
    if (!h || !l) {
        return std::nullopt;
    }
    return *h * 100 + *l;
}

} // namespace dfproto
