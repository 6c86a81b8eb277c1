#include "geo/latlong.h"

#include "platform/userlocale.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace geo {
namespace {

constexpr char kDegreeSign = '\xB0';

// floor() of an extended value as an int, saturating instead of overflowing
// (an out-of-range or non-finite input must not be undefined behaviour).
int floorToInt(long double v) {
    if (std::isnan(v))
        return 0;
    v = std::floor(v);
    if (v >= static_cast<long double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<long double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// A number formatted with printf, then given the user's decimal separator.
std::string formatFixed(const char* pattern, double value) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, pattern, value);
    std::string text(buf, n > 0 && n < static_cast<int>(sizeof buf) ? static_cast<size_t>(n) : 0);
    const char sep = platform::UserLocale::decimalSeparator();
    for (char& c : text)
        if (c == '.')
            c = sep;
    return text;
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Whole-number conversion: leading blanks skipped, optional sign, decimal
// digits, nothing after them.
int toInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        throw EConvertError(quoted(s) + " is not a valid integer value");
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            throw EConvertError(quoted(s) + " is not a valid integer value");
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            throw EConvertError(quoted(s) + " is not a valid integer value");
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        throw EConvertError(quoted(s) + " is not a valid integer value");
    return static_cast<int>(v);
}

double toFloat(std::string_view s) {
    auto v = platform::UserLocale::parseDecimal(s);
    if (!v || !std::isfinite(*v))
        throw EConvertError(quoted(s) + " is not a valid floating point value");
    return *v;
}

// Substring by 1-based index and count; an index below 1 starts at the
// first character, a count past the end stops at the end, a count of 0 or
// less is empty.
std::string_view copy(std::string_view s, long index, long count) {
    if (index < 1)
        index = 1;
    if (count <= 0 || index > static_cast<long>(s.size()))
        return {};
    const auto start = static_cast<size_t>(index - 1);
    return s.substr(start, static_cast<size_t>(count));
}

} // namespace

void TDegMinSec::SetMagnitude(double degrees) {
    const long double a = std::fabs(static_cast<long double>(degrees));
    Degrees = floorToInt(a);
    Minutes = floorToInt((a - Degrees) * 60.0L);
    Seconds = static_cast<double>((a - Degrees - Minutes * (1.0L / 60.0L)) * 3600.0L);
    // The minute term can come out a hair above the remainder it was taken
    // from; a negative residue would read "-00.0".
    if (Seconds < 0)
        Seconds = 0;
    DecimalMinutes = false;
}

double TDegMinSec::Magnitude() const {
    return static_cast<double>(Degrees + Minutes * (1.0L / 60.0L) +
                               static_cast<long double>(Seconds) * (1.0L / 3600.0L));
}

std::string TDegMinSec::AngleText() const {
    std::string text = std::to_string(Degrees);
    text += kDegreeSign;
    text += ' ';
    if (DecimalMinutes) {
        text += formatFixed("%06.3f", Minutes + Seconds / 60.0);
        text += '\'';
    } else {
        if (Minutes <= 9 && Minutes >= 0)
            text += '0';
        text += std::to_string(Minutes);
        text += "' ";
        text += formatFixed("%04.1f", Seconds);
        text += '"';
    }
    return text;
}

void TDegMinSec::AngleFromText(std::string_view text) {
    const size_t p0 = text.find('\'');
    const size_t q0 = text.find('"');
    // 1-based positions, 0 when absent.
    const long p = p0 == std::string_view::npos ? 0 : static_cast<long>(p0) + 1;
    const long q = q0 == std::string_view::npos ? 0 : static_cast<long>(q0) + 1;
    // The degree sign and one space stand right before the two minute digits;
    // any other spelling would put the fields in the wrong places.
    if (p >= 5 && (text[p - 5] != kDegreeSign || text[p - 4] != ' '))
        throw EConvertError(quoted(text) + " is not a valid position");
    const int degrees = toInt(copy(text, 1, p - 5));
    const int minutes = toInt(copy(text, p - 2, 2));
    const double seconds = toFloat(copy(text, p + 2, q - p - 2));
    Degrees = degrees;
    Minutes = minutes;
    Seconds = seconds;
    DecimalMinutes = false;
}

void TLatitude::FromDegrees(double degrees) {
    SetMagnitude(degrees);
    South = degrees < 0;
}

double TLatitude::ToDegrees() const {
    return South ? -Magnitude() : Magnitude();
}

std::string TLatitude::ToText() const {
    std::string text(South ? "S" : "N");
    text += AngleText();
    return text;
}

void TLatitude::FromText(std::string_view text) {
    if (text.empty())
        throw EConvertError("'' is not a valid latitude");
    TDegMinSec angle;
    angle.AngleFromText(text.substr(1));
    static_cast<TDegMinSec&>(*this) = angle;
    South = text[0] != 'N';
}

void TLongitude::FromDegrees(double degrees) {
    SetMagnitude(degrees);
    West = degrees < 0;
}

double TLongitude::ToDegrees() const {
    return West ? -Magnitude() : Magnitude();
}

std::string TLongitude::ToText() const {
    std::string text(West ? "W " : "E ");
    text += AngleText();
    return text;
}

void TLongitude::FromText(std::string_view text) {
    if (text.empty())
        throw EConvertError("'' is not a valid longitude");
    TDegMinSec angle;
    angle.AngleFromText(text.substr(1));
    static_cast<TDegMinSec&>(*this) = angle;
    West = text[0] == 'W';
}

} // namespace geo
