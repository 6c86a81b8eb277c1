#include "geo/latlong.h"

#include "platform/userlocale.h"

#include <gtest/gtest.h>

#include <cmath>

using geo::EConvertError;
using geo::TLatitude;
using geo::TLocation;
using geo::TLongitude;

namespace {

// Dot decimal separator for every test unless a test says otherwise.
class LatLong : public ::testing::Test {
protected:
    platform::ScopedLocaleOverride locale{QLocale(QLocale::English, QLocale::UnitedStates)};
};

const std::string kDeg = "\xB0";

TEST_F(LatLong, DefaultsAreNorthAndWest) {
    TLocation loc;
    EXPECT_FALSE(loc.Latitude.South);
    EXPECT_TRUE(loc.Longitude.West);
    EXPECT_EQ(loc.Latitude.Degrees, 0);
    EXPECT_EQ(loc.Longitude.Seconds, 0);
    EXPECT_TRUE(TLongitude(false).West == false);
}

struct SplitCase {
    double degrees;
    int d, m;
    double s;
    bool negative;
};

TEST_F(LatLong, FromDegreesSplitsTheMagnitude) {
    const SplitCase cases[] = {
        {-0.5, 0, 30, 0.0, true},
        {0.0, 0, 0, 0.0, false},
        {-0.0, 0, 0, 0.0, false}, // the flag is set only below zero
        {34.0867611, 34, 5, 12.34, false},
        {-117.5, 117, 30, 0.0, true},
        // 47.8 is a hair below 47 48' as a double; no carry is made.
        {47.8, 47, 47, 59.99999999999, false},
        {-122.45, 122, 27, 0.0, true},
        {95.25, 95, 15, 0.0, false}, // out of range values are held
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        TLatitude lat;
        lat.DecimalMinutes = true;
        lat.FromDegrees(c.degrees);
        EXPECT_EQ(lat.Degrees, c.d);
        EXPECT_EQ(lat.Minutes, c.m);
        EXPECT_NEAR(lat.Seconds, c.s, 1e-3);
        EXPECT_GE(lat.Seconds, 0.0);
        EXPECT_EQ(lat.South, c.negative);
        EXPECT_FALSE(lat.DecimalMinutes);
        EXPECT_NEAR(lat.ToDegrees(), c.degrees, 1e-12);

        TLongitude lon(false);
        lon.FromDegrees(c.degrees);
        EXPECT_EQ(lon.West, c.negative);
        EXPECT_EQ(lon.Minutes, c.m);
        EXPECT_NEAR(lon.ToDegrees(), c.degrees, 1e-12);
    }
}

TEST_F(LatLong, HalfDegreeSouthIsExact) {
    TLatitude lat;
    lat.FromDegrees(-0.5);
    EXPECT_EQ(lat.Seconds, 0.0);
    EXPECT_EQ(lat.ToDegrees(), -0.5);
    EXPECT_EQ(lat.ToText(), "S0" + kDeg + " 30' 00.0\"");
}

TEST_F(LatLong, ToDegreesAddsTheParts) {
    TLongitude lon;
    lon.Degrees = 117;
    lon.Minutes = 9;
    lon.Seconds = 51.0;
    EXPECT_NEAR(lon.ToDegrees(), -(117 + 9 / 60.0 + 51 / 3600.0), 1e-12);
    lon.West = false;
    EXPECT_GT(lon.ToDegrees(), 0);
}

struct TextCase {
    int d, m;
    double s;
    bool flag; // South / West
    bool decimalMinutes;
    std::string latitude, longitude;
};

TEST_F(LatLong, TextFormsAreByteExact) {
    const TextCase cases[] = {
        {34, 5, 12.34, false, false, "N34" + kDeg + " 05' 12.3\"", "E 34" + kDeg + " 05' 12.3\""},
        {34, 5, 12.34, false, true, "N34" + kDeg + " 05.206'", "E 34" + kDeg + " 05.206'"},
        {117, 9, 51.0, true, false, "S117" + kDeg + " 09' 51.0\"", "W 117" + kDeg + " 09' 51.0\""},
        {117, 30, 0.0, true, true, "S117" + kDeg + " 30.000'", "W 117" + kDeg + " 30.000'"},
        {5, 0, 3.04, false, false, "N5" + kDeg + " 00' 03.0\"", "E 5" + kDeg + " 00' 03.0\""},
        {5, 10, 0.0, false, false, "N5" + kDeg + " 10' 00.0\"", "E 5" + kDeg + " 10' 00.0\""},
        // No carry: rounding happens in the number only.
        {0, 5, 59.96, true, false, "S0" + kDeg + " 05' 60.0\"", "W 0" + kDeg + " 05' 60.0\""},
        {0, 5, 59.99999, true, true, "S0" + kDeg + " 06.000'", "W 0" + kDeg + " 06.000'"},
        {95, 0, 0.0, false, false, "N95" + kDeg + " 00' 00.0\"", "E 95" + kDeg + " 00' 00.0\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        TLatitude lat(c.flag);
        TLongitude lon(c.flag);
        for (geo::TDegMinSec* a :
             {static_cast<geo::TDegMinSec*>(&lat), static_cast<geo::TDegMinSec*>(&lon)}) {
            a->Degrees = c.d;
            a->Minutes = c.m;
            a->Seconds = c.s;
            a->DecimalMinutes = c.decimalMinutes;
        }
        EXPECT_EQ(lat.ToText(), c.latitude);
        EXPECT_EQ(lon.ToText(), c.longitude);
    }
}

TEST_F(LatLong, DecimalMinutesIsADisplayChoiceOnly) {
    TLongitude lon;
    lon.FromDegrees(-117.5);
    const double before = lon.ToDegrees();
    lon.DecimalMinutes = true;
    EXPECT_EQ(lon.ToText(), "W 117" + kDeg + " 30.000'");
    EXPECT_EQ(lon.ToDegrees(), before);
    lon.DecimalMinutes = false;
    EXPECT_EQ(lon.ToText(), "W 117" + kDeg + " 30' 00.0\"");
}

TEST_F(LatLong, FromTextReadsTheSecondsForm) {
    struct Case {
        std::string text;
        int d, m;
        double s;
        bool south;
    };
    const Case lats[] = {
        {"N34" + kDeg + " 05' 12.3\"", 34, 5, 12.3, false},
        {"S0" + kDeg + " 30' 00.0\"", 0, 30, 0.0, true},
        {"n34" + kDeg + " 05' 12.3\"", 34, 5, 12.3, true}, // only "N" is north
        {"X117" + kDeg + " 59' 59.9\"", 117, 59, 59.9, true},
    };
    for (const auto& c : lats) {
        SCOPED_TRACE(c.text);
        TLatitude lat;
        lat.DecimalMinutes = true;
        lat.FromText(c.text);
        EXPECT_EQ(lat.Degrees, c.d);
        EXPECT_EQ(lat.Minutes, c.m);
        EXPECT_DOUBLE_EQ(lat.Seconds, c.s);
        EXPECT_EQ(lat.South, c.south);
        EXPECT_FALSE(lat.DecimalMinutes);
    }
    TLongitude lon(false);
    lon.FromText("W 117" + kDeg + " 09' 51.0\""); // the space is skipped
    EXPECT_TRUE(lon.West);
    EXPECT_EQ(lon.Degrees, 117);
    EXPECT_EQ(lon.Minutes, 9);
    lon.FromText("w 117" + kDeg + " 09' 51.0\""); // only "W" is west
    EXPECT_FALSE(lon.West);
}

TEST_F(LatLong, TextRoundTripsThroughTheValue) {
    const std::string texts[] = {
        "N47" + kDeg + " 48' 00.0\"", "S0" + kDeg + " 00' 00.1\"",   "N5" + kDeg + " 07' 59.9\"",
        "S89" + kDeg + " 59' 30.5\"", "N123" + kDeg + " 01' 09.0\"",
    };
    for (const auto& t : texts) {
        TLatitude lat;
        lat.FromText(t);
        EXPECT_EQ(lat.ToText(), t);
    }
    TLongitude lon;
    lon.FromText("E 8" + kDeg + " 41' 02.5\"");
    EXPECT_EQ(lon.ToText(), "E 8" + kDeg + " 41' 02.5\"");
}

TEST_F(LatLong, MalformedTextFailsAndLeavesTheValue) {
    const std::string bad[] = {
        "",
        "N",
        "N34" + kDeg + " 05 12.3\"",   // no minute mark
        "N34" + kDeg + " 05' 12.3",    // no seconds mark
        "N34" + kDeg + " 5' 12.3\"",   // one minute digit
        "N34" + kDeg + "  05' 12.3\"", // two spaces: minutes " 0" is fine, degrees "34°" not
        "Nab" + kDeg + " 05' 12.3\"",
        "N34" + kDeg + " 0x' 12.3\"",
        "N34" + kDeg + " 05' 12,3\"", // comma under a dot locale
        "N34" + kDeg + " 05.206'",    // the decimal-minutes form is not read
    };
    for (const auto& t : bad) {
        SCOPED_TRACE(t);
        TLatitude lat;
        lat.FromDegrees(12.5);
        EXPECT_THROW(lat.FromText(t), EConvertError);
        EXPECT_EQ(lat.ToDegrees(), 12.5);
    }
    TLongitude lon;
    EXPECT_THROW(lon.FromText(""), EConvertError);
}

TEST(LatLongLocale, CommaSeparatorIsWrittenAndRead) {
    platform::ScopedLocaleOverride german(QLocale(QLocale::German, QLocale::Germany));
    TLatitude lat;
    lat.Degrees = 34;
    lat.Minutes = 5;
    lat.Seconds = 12.34;
    EXPECT_EQ(lat.ToText(), "N34" + kDeg + " 05' 12,3\"");
    lat.DecimalMinutes = true;
    EXPECT_EQ(lat.ToText(), "N34" + kDeg + " 05,206'");

    TLatitude back;
    back.FromText("N34" + kDeg + " 05' 12,3\"");
    EXPECT_DOUBLE_EQ(back.Seconds, 12.3);
    EXPECT_THROW(back.FromText("N34" + kDeg + " 05' 12.3\""), EConvertError);
}

} // namespace
