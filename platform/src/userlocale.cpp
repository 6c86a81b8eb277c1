#include "platform/userlocale.h"

#include <charconv>
#include <cmath>
#include <mutex>

namespace platform {
namespace {
std::mutex g_mutex;
std::optional<QLocale> g_override;
} // namespace

QLocale UserLocale::current() {
    std::lock_guard lock(g_mutex);
    return g_override ? *g_override : QLocale::system();
}

char UserLocale::decimalSeparator() {
    QString sep = current().decimalPoint();
    if (sep.size() == 1 && sep.at(0).unicode() < 0x100)
        return static_cast<char>(sep.at(0).unicode());
    return '.';
}

QString UserLocale::shortDate(const QDate& d) {
    return current().toString(d, QLocale::ShortFormat);
}

// The system's long time is hours, minutes and seconds (with the day-half marker where the
// locale uses one); Qt's long format adds the time zone, which no log line or clock display
// of the programs has carried, so its fields are taken out.
QString UserLocale::longTime(const QTime& t) {
    QString format = current().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) {
            // Drop the zone field together with the blanks that set it off.
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            continue;
        }
        out += c;
    }
    return current().toString(t, out.trimmed());
}

std::string UserLocale::formatShortest(double value) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ec == std::errc() ? res.ptr : buf);
    const char sep = decimalSeparator();
    for (char& c : text)
        if (c == '.')
            c = sep;
    return text;
}

std::optional<double> UserLocale::parseDecimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    const char sep = decimalSeparator();
    std::string s(text);
    if (sep != '.') {
        if (s.find('.') != std::string::npos)
            return std::nullopt;
        for (char& c : s)
            if (c == sep)
                c = '.';
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // One sign only ("+-5" is no number), and no "inf" or "nan" texts.
    if (*first == '+') {
        ++first;
        if (first != last && *first == '-')
            return std::nullopt;
    }
    double v = 0;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

ScopedLocaleOverride::ScopedLocaleOverride(const QLocale& locale) {
    std::lock_guard lock(g_mutex);
    previous_ = g_override;
    g_override = locale;
}

ScopedLocaleOverride::~ScopedLocaleOverride() {
    std::lock_guard lock(g_mutex);
    g_override = previous_;
}

} // namespace platform
