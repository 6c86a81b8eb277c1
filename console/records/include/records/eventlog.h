#pragma once
// The daily event log: "log/Events/<yyyyddmm>.evt", one time-stamped line per operating event
// while "Log Events" is checked.
//
//   Event log file for Azimark                   first line of a new file
//   mm/dd/yy hh:mm:ss <event text>               the text carries its own CR LF
//
// The stamp's "/" and ":" are the user's date and time separators. Each line is appended with
// AppendLine under an exclusive lock (other writers wait; readers do not).
#include "records/appendfile.h"

#include "pollcom/sinks.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace records {

inline constexpr std::string_view kEventLogHeader = "Event log file for Azimark\r\n";

// "mm/dd/yy hh:mm:ss" with the user's separators.
std::string FormatEventStamp(const QDateTime& when);
// The user's date separator and time separator, as the short date and short time formats
// show them ("/" and ":" when a format has none).
char DateSeparator();
char TimeSeparator();

class TEventLog : public pollcom::TEventLogSink {
public:
    // `folder` is the console's "log" folder; the events go to its sub-folder "Events",
    // created with the first line written.
    explicit TEventLog(QString folder);

    QString FileName(const QDate& date) const;

    // "Log Events" is checked.
    bool LogEvents = false;
    // Log1Click: after the administrator check (`allowed`) inverts the check mark.
    void Log1Click(bool allowed) {
        if (allowed)
            LogEvents = !LogEvents;
    }

    // Appends one event line when "Log Events" is checked. True when nothing needed writing
    // or the line was written; false (after "Log file cannot be opened." / "File Open Error")
    // when the file or its folder could not be opened or created.
    bool WriteEvent(const std::string& text, std::optional<QDateTime> when);

    // TEventLogSink
    bool LogEventsOn() const override { return LogEvents; }
    void WriteEvent(const std::string& text) override { WriteEvent(text, std::nullopt); }

    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    QString folder_;
};

} // namespace records
