#pragma once
// The rules behind the numeric entry boxes, free of any widget: which
// characters a kind of number may hold, how a box's text is read as a
// number, and the texts a box shows after pulling a number into its bounds.
// Numbers are always written with "." as the decimal point: it is the only
// separator the boxes let through, whatever the user's locale says.
#include <QString>
#include <optional>

namespace controls {

// The kinds of number a box takes (its TypeSelect).
enum class NUMTYPE { INTEGER, NUMERAL, EXPONENTIAL, SIGNEDINT };
// Text alignment of the boxes that let it be chosen.
enum class ALIGNTYPE { LEFT, CENTER, RIGHT };

// The character sets of the family; Any lets everything through.
enum class CharSet { Digits, Signed, Numeral, Exponential, Any };

namespace numrules {

// The set a kind of number allows.
CharSet charSetOf(NUMTYPE type);
// The set of the boxes that know only whole numbers (INTEGER or SIGNEDINT;
// any other kind is taken as INTEGER).
CharSet wholeCharSetOf(NUMTYPE type);

bool isAllowed(CharSet set, QChar c);
// Whether every character of the text is in the set (true for "").
bool allAllowed(CharSet set, const QString& text);
// Ctrl+C, Ctrl+V, Ctrl+X and Backspace: always let through by the key filter.
bool isEditingKey(QChar c);

// The text as a real number: the whole text must be one ("+5", "-.5",
// "1e3"); nothing otherwise, "" and a lone sign included.
std::optional<double> parseNumber(const QString& text);
// The text as a whole number: a real number truncated towards zero and held
// within the 32-bit range.
std::optional<int> parseWhole(const QString& text);

// The shortest decimal text that reads back as the number, without an
// exponent ("1999.9999", "-0.5", "500").
QString shortestText(double v);
// The same, allowing an exponent where that is shorter ("1e+20").
QString shortestGeneral(double v);
// The number truncated towards zero, as a whole-number text.
QString truncatedText(double v);

// A number format pattern of digit placeholders: "0" always shows a digit,
// "#" only a significant one; one "." separates the integer and fraction
// parts; other characters are shown as they are ("###0.00" writes 123 as
// "123.00", "####.0000" writes 0.5 as ".5000"). Only the first of
// ";"-separated sections is used.
QString formatFloat(const QString& pattern, double v);
// The spin box's pattern rule: made only of "#" and "0" (and not empty), it
// is kept with its last character forced to "0"; anything else becomes
// "######0".
QString spinFormat(const QString& pattern);

} // namespace numrules
} // namespace controls
