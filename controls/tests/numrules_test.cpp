// The number rules on their own: parsing, the bound texts and the format
// patterns the boxes write.
#include "controls/numrules.h"

#include <gtest/gtest.h>

using namespace controls;
using namespace controls::numrules;

TEST(NumRules, ParseTakesOnlyWholeNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12}, {"+5", 5},    {"-.5", -0.5}, {"1e3", 1000}, {"2.", 2},    {"", {}},
        {"-", {}},  {"+", {}},    {".", {}},     {"1-2", {}},   {"+-1", {}},  {"1e", {}},
        {"e5", {}}, {"1..2", {}}, {" 1", {}},    {"inf", {}},   {"0x10", {}}, {"1e999", HUGE_VAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseNumber(QString::fromLatin1(c.text)), c.value);
    }
}

TEST(NumRules, WholeNumbersTruncateAndSaturate) {
    EXPECT_EQ(parseWhole("12.9"), 12);
    EXPECT_EQ(parseWhole("-12.9"), -12);
    EXPECT_EQ(parseWhole("99999999999"), INT_MAX);
    EXPECT_EQ(parseWhole("-99999999999"), INT_MIN);
    EXPECT_EQ(parseWhole("x"), std::nullopt);
}

TEST(NumRules, BoundTexts) {
    EXPECT_EQ(shortestText(1999.9999), "1999.9999");
    EXPECT_EQ(shortestText(500), "500");
    EXPECT_EQ(shortestText(-0.0), "0");
    EXPECT_EQ(shortestText(1e20), "100000000000000000000"); // no "e" for a NUMERAL box
    EXPECT_EQ(shortestGeneral(1e20), "1e+20");
    EXPECT_EQ(truncatedText(500.7), "500");
    EXPECT_EQ(truncatedText(-5.9), "-5");
    EXPECT_EQ(truncatedText(-0.5), "0");
}

TEST(NumRules, FormatPatterns) {
    struct Case {
        const char* pattern;
        double v;
        const char* text;
    } cases[] = {
        {"###0.00", 123, "123.00"},
        {"###0.00", -1.005, "-1.01"},
        {"####.0000", 1999.9999, "1999.9999"},
        {"####.0000", 0.5, ".5000"},
        {"###0.00", -0.001, "0.00"},
        {"###0.##", 2.5, "2.5"},
        {"###0.##", 2, "2"},
        {"######0", 42, "42"},
        {"##00", 7, "07"},
        {"######0", 0, "0"},
        {"0.00", 145.125, "145.13"},
        {"0.00", 9.999, "10.00"},
        {"#", 0.4, "0"},
        {"0.0;(0.0)", 1.25, "1.3"},
        {"F=0.000 MHz", 145.5, "F=145.500 MHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatFloat(QString::fromLatin1(c.pattern), c.v), QString::fromLatin1(c.text));
    }
}

TEST(NumRules, SpinFormatRule) {
    EXPECT_EQ(spinFormat("###"), "##0");
    EXPECT_EQ(spinFormat("#00#"), "#000");
    EXPECT_EQ(spinFormat("0.00"), "######0");
    EXPECT_EQ(spinFormat(""), "######0");
}
