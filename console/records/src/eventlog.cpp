#include "records/eventlog.h"

#include "records/datenames.h"

#include "platform/prompts.h"
#include "platform/userlocale.h"

#include <QDir>
#include <cstdio>

namespace records {
namespace {

// The first character of a format that is neither a field letter nor a quote nor a blank.
char SeparatorOf(const QString& format, char fallback) {
    for (QChar c : format) {
        if (c.isLetter() || c == QLatin1Char('\'') || c.isSpace())
            continue;
        if (c.unicode() < 0x80)
            return static_cast<char>(c.unicode());
        return fallback;
    }
    return fallback;
}

} // namespace

char DateSeparator() {
    return SeparatorOf(platform::UserLocale::current().dateFormat(QLocale::ShortFormat), '/');
}

char TimeSeparator() {
    return SeparatorOf(platform::UserLocale::current().timeFormat(QLocale::ShortFormat), ':');
}

std::string FormatEventStamp(const QDateTime& when) {
    const char ds = DateSeparator();
    const char ts = TimeSeparator();
    const QDate d = when.date();
    const QTime t = when.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d %02d%c%02d%c%02d", d.month(), ds, d.day(), ds,
                  d.year() % 100, t.hour(), ts, t.minute(), ts, t.second());
    return buf;
}

TEventLog::TEventLog(QString folder) : folder_(std::move(folder)) {}

QString TEventLog::FileName(const QDate& date) const {
    return folder_ + QStringLiteral("/Events/") + QString::fromStdString(EventDayName(date)) +
           QStringLiteral(".evt");
}

bool TEventLog::WriteEvent(const std::string& text, std::optional<QDateTime> when) {
    if (!LogEvents)
        return true;
    const QDateTime now = when ? *when : Clock();
    QDir().mkpath(folder_ + QStringLiteral("/Events"));
    const std::string line = FormatEventStamp(now) + " " + text;
    const AppendResult result =
        AppendLine(FileName(now.date()).toStdString(), kEventLogHeader, line, {.exclusive = true});
    if (result == AppendResult::OpenFailed) {
        platform::ask("File Open Error", "Log file cannot be opened.", platform::Buttons::Ok,
                      platform::Icon::Error);
        return false;
    }
    // A line that could not be written after opening is not reported to the user (the
    // caller carries on either way), but it is not claimed as written either.
    return result == AppendResult::Written;
}

} // namespace records
