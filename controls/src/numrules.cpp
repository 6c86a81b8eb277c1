#include "controls/numrules.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace controls::numrules {

CharSet charSetOf(NUMTYPE type) {
    switch (type) {
    case NUMTYPE::INTEGER:
        return CharSet::Digits;
    case NUMTYPE::NUMERAL:
        return CharSet::Numeral;
    case NUMTYPE::EXPONENTIAL:
        return CharSet::Exponential;
    case NUMTYPE::SIGNEDINT:
        return CharSet::Signed;
    }
    return CharSet::Digits;
}

CharSet wholeCharSetOf(NUMTYPE type) {
    return type == NUMTYPE::SIGNEDINT ? CharSet::Signed : CharSet::Digits;
}

bool isAllowed(CharSet set, QChar c) {
    const char16_t u = c.unicode();
    const bool digit = u >= '0' && u <= '9';
    switch (set) {
    case CharSet::Digits:
        return digit;
    case CharSet::Signed:
        return digit || u == '+' || u == '-';
    case CharSet::Numeral:
        return digit || u == '+' || u == '-' || u == '.';
    case CharSet::Exponential:
        return digit || u == '+' || u == '-' || u == '.' || u == 'e' || u == 'E';
    case CharSet::Any:
        return true;
    }
    return false;
}

bool allAllowed(CharSet set, const QString& text) {
    for (QChar c : text)
        if (!isAllowed(set, c))
            return false;
    return true;
}

bool isEditingKey(QChar c) {
    const char16_t u = c.unicode();
    return u == 3 || u == 22 || u == 24 || u == 8;
}

std::optional<double> parseNumber(const QString& text) {
    // Only the characters of the exponential set can make a number here, so
    // "inf", "nan" and hexadecimal forms never pass.
    if (text.isEmpty() || !allAllowed(CharSet::Exponential, text))
        return std::nullopt;
    std::string s = text.toStdString();
    std::size_t start = 0;
    if (s[0] == '+') {
        start = 1; // from_chars takes a minus sign only
        if (s.size() > 1 && s[1] == '-')
            return std::nullopt;
    }
    if (start == s.size())
        return std::nullopt;
    double v = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the overflowing side is what
        // the bounds must see.
        const bool negative = s[start] == '-';
        const auto e = s.find_first_of("eE");
        const bool tiny = e != std::string::npos && s.find('-', e) != std::string::npos;
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return v;
}

std::optional<int> parseWhole(const QString& text) {
    auto v = parseNumber(text);
    if (!v)
        return std::nullopt;
    const double t = std::trunc(*v);
    if (t >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (t <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(t);
}

namespace {

QString toCharsText(double v, std::chars_format fmt) {
    if (!std::isfinite(v))
        return v < 0 ? QStringLiteral("-1e+308") : QStringLiteral("1e+308");
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, fmt);
    if (ec != std::errc())
        return QString::number(v, 'g', 17);
    QString s = QString::fromLatin1(buf, static_cast<int>(ptr - buf));
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace

QString shortestText(double v) {
    return toCharsText(v, std::chars_format::fixed);
}

QString shortestGeneral(double v) {
    return toCharsText(v, std::chars_format::general);
}

QString truncatedText(double v) {
    const double t = std::trunc(v);
    if (t == 0)
        return QStringLiteral("0");
    return toCharsText(t, std::chars_format::fixed);
}

QString formatFloat(const QString& pattern, double v) {
    QString section = pattern.section(QLatin1Char(';'), 0, 0);
    if (!std::isfinite(v))
        v = v < 0 ? -1e308 : 1e308;
    // The pattern's parts: literal text before the first placeholder, the
    // placeholders, literal text after the last one.
    int firstPh = -1, lastPh = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')) {
            if (firstPh < 0)
                firstPh = i;
            lastPh = i;
        }
    }
    if (firstPh < 0)
        return section.isEmpty() ? shortestText(v) : section;
    const QString prefix = section.left(firstPh);
    const QString suffix = section.mid(lastPh + 1);
    const QString body = section.mid(firstPh, lastPh - firstPh + 1);
    const int dot = body.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    const int minInt = static_cast<int>(intPart.count(QLatin1Char('0')));
    const int minFrac = static_cast<int>(fracPart.count(QLatin1Char('0')));
    int maxFrac = 0;
    for (QChar c : fracPart)
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++maxFrac;

    // Rounded half away from zero on the number's shortest decimal text, so
    // that 145.125 shown with two decimals is 145.13 as a person would round it.
    std::string digits = shortestText(std::fabs(v)).toStdString();
    std::string ip = digits, fp;
    if (auto p = digits.find('.'); p != std::string::npos) {
        ip = digits.substr(0, p);
        fp = digits.substr(p + 1);
    }
    if (static_cast<int>(fp.size()) > maxFrac) {
        const bool up = fp[maxFrac] >= '5';
        fp.resize(maxFrac);
        if (up) {
            std::string all = ip + fp;
            int i = static_cast<int>(all.size()) - 1;
            for (; i >= 0; --i) {
                if (all[i] == '9') {
                    all[i] = '0';
                } else {
                    ++all[i];
                    break;
                }
            }
            if (i < 0)
                all.insert(all.begin(), '1');
            ip = all.substr(0, all.size() - fp.size());
            fp = all.substr(all.size() - fp.size());
        }
    }
    while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    while (static_cast<int>(fp.size()) < minFrac)
        fp.push_back('0');
    // Leading zeros of the integer part are shown only as far as "0"
    // placeholders ask for them.
    std::size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? std::string() : ip.substr(nz);
    while (static_cast<int>(ip.size()) < minInt)
        ip.insert(ip.begin(), '0');
    const bool allZero = ip.find_first_not_of('0') == std::string::npos &&
                         fp.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (v < 0 && !allZero)
        out += '-';
    out += ip;
    if (!fp.empty())
        out += '.' + fp;
    if (out.empty() || out == "-")
        out = "0"; // a pattern of "#" only still writes zero as a digit
    return prefix + QString::fromLatin1(out.c_str()) + suffix;
}

QString spinFormat(const QString& pattern) {
    if (pattern.isEmpty())
        return QStringLiteral("######0");
    for (QChar c : pattern)
        if (c != QLatin1Char('#') && c != QLatin1Char('0'))
            return QStringLiteral("######0");
    QString p = pattern;
    p[p.size() - 1] = QLatin1Char('0');
    return p;
}

} // namespace controls::numrules
