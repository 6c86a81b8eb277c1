#include "dfproto/bcd.h"
#include "dfproto/bearing.h"
#include "dfproto/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dfproto {
namespace {

TEST(DfpBearing, DecodesTheUnitsExamples) {
    struct Case {
        std::uint8_t b0, b1;
        std::optional<Bearing> expected;
    };
    const Case cases[] = {
        {0x2D, 0x58, Bearing{245, 7}},
        {0xC7, 0x4A, Bearing{199, 9}},
        {0x00, 0x50, Bearing{200, -1}},
        {0x00, 0x41, Bearing{0, 0}},
        {0x9F, 0x5F, Bearing{359, 14}},
        {0x10, 0x3F, std::nullopt}, // b1 below 0x40
        {0x10, 0x80, std::nullopt}, // b1 above 0x7F
        {0x00, 0x00, std::nullopt},
        {0xA0, 0x51, std::nullopt}, // 200 + 160 = 360: no bearing a unit sends
        {0x00, 0x71, std::nullopt}, // three 200-degree steps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeBearing(c.b0, c.b1), c.expected)
            << std::hex << int(c.b0) << " " << int(c.b1);
    }
    EXPECT_FALSE(DecodeBearing(kNoBearingBytes[0], kNoBearingBytes[1]));
}

TEST(DfpBearing, EncodeAndDecodeAreInversesOverTheWholeDomain) {
    for (int degrees = 0; degrees <= 359; ++degrees) {
        for (int signal = kMinSignal; signal <= kMaxSignal; ++signal) {
            auto bytes = EncodeBearing(degrees, signal);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(DecodeBearing((*bytes)[0], (*bytes)[1]), (Bearing{degrees, signal}));
        }
    }
    for (int b0 = 0; b0 < 256; ++b0) {
        for (int b1 = 0; b1 < 256; ++b1) {
            auto d = DecodeBearing(static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1));
            if (d) {
                auto again = EncodeBearing(d->degrees, d->signal);
                ASSERT_TRUE(again);
                EXPECT_EQ(DecodeBearing((*again)[0], (*again)[1]), d);
            }
        }
    }
    EXPECT_FALSE(EncodeBearing(360, 0));
    EXPECT_FALSE(EncodeBearing(-1, 0));
    EXPECT_FALSE(EncodeBearing(10, 15));
    EXPECT_FALSE(EncodeBearing(10, -2));
}

TEST(DfpBcd, ConvertsTwoDigits) {
    EXPECT_EQ(ToBcd(0), 0x00);
    EXPECT_EQ(ToBcd(45), 0x45);
    EXPECT_EQ(ToBcd(99), 0x99);
    EXPECT_FALSE(ToBcd(100));
    EXPECT_FALSE(ToBcd(-1));
    for (int v = 0; v <= 99; ++v) {
        EXPECT_EQ(FromBcd(*ToBcd(v)), v);
    }
    EXPECT_FALSE(FromBcd(0x0A));
    EXPECT_FALSE(FromBcd(0xA0));
    EXPECT_FALSE(FromBcd(0xFF));
}

TEST(DfpFrequency, EncodesMegahertzToTheNearestHertz) {
    struct Case {
        double mhz;
        FrequencyBytes bytes;
    };
    const Case cases[] = {
        {145.5, {0x00, 0x00, 0x50, 0x45, 0x01}},
        {0.0, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {1234.567891, {0x91, 0x78, 0x56, 0x34, 0x12}},
        {9999.999999, {0x99, 0x99, 0x99, 0x99, 0x99}},
        {30.0, {0x00, 0x00, 0x00, 0x30, 0x00}},
        // 2.01 * 1e6 is 2009999.9999999998 and 145.0125 * 1e6 is 145012499.99999997 in
        // double: the receiver must still be sent the frequency the user chose.
        {2.01, {0x00, 0x00, 0x01, 0x02, 0x00}},
        {145.0125, {0x00, 0x25, 0x01, 0x45, 0x01}},
        {145.012499, {0x99, 0x24, 0x01, 0x45, 0x01}},
        {0.000001, {0x01, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeFrequency(c.mhz), c.bytes) << c.mhz;
    }
    EXPECT_FALSE(EncodeFrequency(-0.5));
    EXPECT_FALSE(EncodeFrequency(10000.0));
    EXPECT_FALSE(EncodeFrequency(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(EncodeFrequency(std::numeric_limits<double>::infinity()));
}

TEST(DfpFrequency, DecodesTenDigitsMostSignificantByteLast) {
    EXPECT_EQ(DecodeFrequency(FrequencyBytes{0x00, 0x00, 0x50, 0x45, 0x01}), 145'500'000u);
    EXPECT_EQ(DecodeFrequency(FrequencyBytes{0x90, 0x78, 0x56, 0x34, 0x12}), 1'234'567'890u);
    EXPECT_EQ(DecodeFrequencyMHz(FrequencyBytes{0x00, 0x00, 0x50, 0x45, 0x01}), 145.5);
    EXPECT_FALSE(DecodeFrequency(FrequencyBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(DecodeFrequency(FrequencyBytes{0x00, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(DecodeFrequency(std::span<const std::uint8_t>(Bytes{0x00, 0x00, 0x50, 0x45})));
    // The exact integer form round-trips every whole-hertz value it can carry.
    for (std::uint64_t hz : {0ULL, 1ULL, 99ULL, 100ULL, 145'500'000ULL, 9'999'999'999ULL}) {
        EXPECT_EQ(DecodeFrequency(*EncodeFrequencyHz(hz)), hz);
    }
    EXPECT_FALSE(EncodeFrequencyHz(10'000'000'000ULL));
    // Every whole-kilohertz frequency given in MHz comes back exactly.
    for (std::uint64_t khz = 0; khz < 3'000'000; khz += 12'345) {
        const double mhz = static_cast<double>(khz) / 1000.0;
        auto f = EncodeFrequency(mhz);
        ASSERT_TRUE(f);
        const std::uint64_t hz = *DecodeFrequency(*f);
        EXPECT_EQ(hz, khz * 1000) << mhz;
    }
}

TEST(DfpFrequency, UnitConsoleFieldsGiveTheSameBytes) {
    struct Case {
        FrequencyFields fields;
        FrequencyBytes bytes;
    };
    const Case cases[] = {
        {{0, 145, 500, 0}, {0x00, 0x00, 0x50, 0x45, 0x01}},
        {{1, 234, 567, 890}, {0x90, 0x78, 0x56, 0x34, 0x12}},
        {{0, 50, 0, 0}, {0x00, 0x00, 0x00, 0x50, 0x00}},
        {{0, 999, 999, 999}, {0x99, 0x99, 0x99, 0x99, 0x09}},
        {{0, 100, 10, 5}, {0x05, 0x00, 0x01, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeFrequencyFields(c.fields), c.bytes);
        EXPECT_EQ(FieldsFromHz(*DecodeFrequency(c.bytes)), c.fields);
    }
    EXPECT_FALSE(EncodeFrequencyFields({0, 1000, 0, 0}));
    EXPECT_FALSE(EncodeFrequencyFields({0, 100, -1, 0}));
    EXPECT_FALSE(EncodeFrequencyFields({10, 0, 0, 0}));
}

TEST(DfpLevels, FourBcdDigitsBothWays) {
    EXPECT_EQ(EncodeLevel(0), (std::array<std::uint8_t, 2>{0x00, 0x00}));
    EXPECT_EQ(EncodeLevel(80), (std::array<std::uint8_t, 2>{0x00, 0x80}));
    EXPECT_EQ(EncodeLevel(255), (std::array<std::uint8_t, 2>{0x02, 0x55}));
    EXPECT_FALSE(EncodeLevel(256));
    EXPECT_FALSE(EncodeLevel(-1));
    for (int v = 0; v <= 255; ++v) {
        auto b = *EncodeLevel(v);
        EXPECT_EQ(DecodeLevel(b[0], b[1]), v);
    }
    EXPECT_FALSE(DecodeLevel(0x02, 0x56));
    EXPECT_FALSE(DecodeLevel(0x00, 0x8A));
}

TEST(DfpMemory, ChannelAndBankBcd) {
    EXPECT_EQ(EncodeMemoryChannel(1), 0x01);
    EXPECT_EQ(EncodeMemoryChannel(99), 0x99);
    EXPECT_FALSE(EncodeMemoryChannel(0));
    EXPECT_FALSE(EncodeMemoryChannel(100));
    EXPECT_EQ(EncodeMemoryBank(24), 0x24);
    EXPECT_FALSE(EncodeMemoryBank(25));
    EXPECT_EQ(EncodeBankChannel(42), (std::array<std::uint8_t, 2>{0x00, 0x42}));
    EXPECT_FALSE(EncodeBankChannel(100));
    EXPECT_EQ(DecodeBankChannel(0x00, 0x42), 42);
    EXPECT_EQ(DecodeBankChannel(0x12, 0x34), 1234);
    EXPECT_FALSE(DecodeBankChannel(0x0F, 0x00));
}

} // namespace
} // namespace dfproto
