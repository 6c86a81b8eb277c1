#include "platform/userlocale.h"

#include <gtest/gtest.h>
#include <optional>

using platform::ScopedLocaleOverride;
using platform::UserLocale;

namespace {

struct ParseCase {
    const char* locale;
    const char* text;
    std::optional<double> expected;
};

const ParseCase kParseCases[] = {
    {"de_DE", "12,3", 12.3},
    {"de_DE", " -0,5\t", -0.5},
    {"de_DE", "+7", 7.0},
    {"de_DE", "1,5e3", 1500.0},
    {"de_DE", "12.3", std::nullopt}, // the other separator is no number here
    {"de_DE", "1.234,5", std::nullopt},
    {"en_US", "12.3", 12.3},
    {"en_US", "12,3", std::nullopt},
    {"en_US", ".5", 0.5},
    {"en_US", "", std::nullopt},
    {"en_US", "   ", std::nullopt},
    {"en_US", "12a", std::nullopt},
    {"en_US", "1.2.3", std::nullopt},
    {"en_US", "+-5", std::nullopt},
    {"en_US", "--5", std::nullopt},
    {"en_US", "inf", std::nullopt},
    {"en_US", "-infinity", std::nullopt},
    {"en_US", "nan", std::nullopt},
    {"en_US", "1e999", std::nullopt},
    {"en_US", "0x10", std::nullopt},
};

} // namespace

TEST(UserLocale, ParseDecimalAcceptsOnlyNumbersWithTheUsersSeparator) {
    for (const ParseCase& c : kParseCases) {
        ScopedLocaleOverride loc{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        EXPECT_EQ(UserLocale::parseDecimal(c.text), c.expected);
    }
}

TEST(UserLocale, FormatShortestUsesTheSeparatorAndReadsBackExactly) {
    struct Case {
        double value;
        const char* de;
        const char* en;
    };
    const Case cases[] = {
        {12.3, "12,3", "12.3"},
        {-0.5, "-0,5", "-0.5"},
        {100.0, "100", "100"},
        {1e-7, "0,0000001", "0.0000001"},
        {0.1 + 0.2, "0,30000000000000004", "0.30000000000000004"},
        {-33.123456789012, "-33,123456789012", "-33.123456789012"},
    };
    for (const Case& c : cases) {
        {
            ScopedLocaleOverride loc{QLocale(QStringLiteral("de_DE"))};
            EXPECT_EQ(UserLocale::formatShortest(c.value), c.de);
            EXPECT_EQ(UserLocale::parseDecimal(UserLocale::formatShortest(c.value)), c.value);
        }
        ScopedLocaleOverride loc{QLocale(QStringLiteral("en_US"))};
        EXPECT_EQ(UserLocale::formatShortest(c.value), c.en);
        EXPECT_EQ(UserLocale::parseDecimal(UserLocale::formatShortest(c.value)), c.value);
    }
}

TEST(UserLocale, OverridesNestAndRestore) {
    ScopedLocaleOverride outer{QLocale(QStringLiteral("en_US"))};
    {
        ScopedLocaleOverride inner{QLocale(QStringLiteral("de_DE"))};
        EXPECT_EQ(UserLocale::decimalSeparator(), ',');
    }
    EXPECT_EQ(UserLocale::decimalSeparator(), '.');
}

TEST(UserLocale, LongTimeIsHoursMinutesSecondsWithoutTheTimeZone) {
    const QTime t(21, 5, 9);
    {
        ScopedLocaleOverride loc{QLocale(QLocale::German, QLocale::Germany)};
        EXPECT_EQ(UserLocale::longTime(t), QStringLiteral("21:05:09"));
    }
    {
        ScopedLocaleOverride loc{QLocale(QLocale::English, QLocale::UnitedStates)};
        EXPECT_TRUE(UserLocale::longTime(t).startsWith(QStringLiteral("9:05:09")));
        EXPECT_FALSE(UserLocale::longTime(t).contains(QStringLiteral("UTC")));
        EXPECT_TRUE(UserLocale::longTime(t).endsWith(QStringLiteral("PM")));
    }
}
