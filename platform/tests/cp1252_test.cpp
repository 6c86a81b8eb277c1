#include "platform/cp1252.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1252(text), all);
    EXPECT_EQ(toCp1252Bytes(fromCp1252(QByteArray(all.data(), 256))), QByteArray(all.data(), 256));
}

TEST(Cp1252, TableCharacters) {
    struct Case {
        unsigned char byte;
        char16_t ch;
    };
    const Case cases[] = {
        {0xB0, u'\u00B0'}, // degree sign
        {0x80, u'\u20AC'}, // euro
        {0x92, u'\u2019'}, // right single quote
        {0x96, u'\u2013'}, // en dash
        {0x9F, u'\u0178'}, // Y with diaeresis
        {0x8A, u'\u0160'}, // S caron
        {0x81, u'\u0081'}, // undefined: kept as the control character
        {0xE9, u'\u00E9'}, {0x41, u'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(cp1252ToUnicode(c.byte), c.ch);
        EXPECT_EQ(unicodeToCp1252(c.ch), c.byte);
    }
}

TEST(Cp1252, CharactersWithoutAByteBecomeQuestionMarks) {
    // Greek alpha, a CJK character and one outside the basic plane (a surrogate pair).
    const QString text = QString::fromUtf8("12\xC2\xB0 \xCE\xB1\xE4\xB8\xAD\xF0\x9F\x98\x80!");
    EXPECT_EQ(toCp1252(text), std::string("12\xB0 ?"
                                          "?"
                                          "?!"));
    EXPECT_EQ(fromCp1252(std::string("45\xB0")), QString::fromUtf8("45\xC2\xB0"));
}
