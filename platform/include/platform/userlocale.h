#pragma once
// The user's regional settings in one place: decimal separator, short date and
// long time. Texts for files and wires are byte strings; the separator is one
// byte. Tests put a chosen locale in force with ScopedLocaleOverride.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserLocale {
public:
    static QLocale current();
    static char decimalSeparator();
    static QString shortDate(const QDate& d);
    static QString longTime(const QTime& t);

    // The shortest decimal text that reads back as the same double, in plain
    // (not exponent) notation, with the user's decimal separator.
    static std::string formatShortest(double value);
    // A decimal number with the user's separator, optional sign, optional
    // exponent; surrounding blanks allowed. Anything else: no value.
    static std::optional<double> parseDecimal(std::string_view text);
};

class ScopedLocaleOverride {
public:
    explicit ScopedLocaleOverride(const QLocale& locale);
    ~ScopedLocaleOverride();
    ScopedLocaleOverride(const ScopedLocaleOverride&) = delete;
    ScopedLocaleOverride& operator=(const ScopedLocaleOverride&) = delete;

private:
    std::optional<QLocale> previous_;
};

} // namespace platform
