#pragma once
// The daily bearing log: "log/<day name>.log", tab-separated 8-bit text with CR LF line ends,
// one line per bearing received while bearing logging is on. The log viewer reads it; this is
// the one place its lines are built.
//
//   Time\t\tDate\tSite\t\tChannel\tFrequency\tBrg\tS      first line of a new file
//   <long time>\t<short date>\t<site>\t<channel|NONE>\t<MHz|NONE>\t<bearing>\t<strength>
//
// Times and dates follow the user's regional settings (platform::UserLocale). Each line is
// appended whole or not at all, as AppendLine appends it; the day's file is kept open from one
// line to the next (TAppendFile: a file deleted or replaced meanwhile is noticed at the next
// line) and closed at the day's change, when logging is switched off and with the log.
#include "records/appendfile.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace records {

// The first line of a new bearing log (42 bytes).
inline constexpr std::string_view kBearingLogHeader =
    "Time\t\tDate\tSite\t\tChannel\tFrequency\tBrg\tS\r\n";

// The selected channel as a log line names it.
struct LoggedChannel {
    std::string name;
    double frequency = 0; // MHz
};

// What one log line holds besides the time of writing.
struct BearingEntry {
    std::string site;                     // the site's name (Windows-1252)
    std::optional<LoggedChannel> channel; // none: "NONE" in both channel fields
    int bearing = 0;
    int strength = 0;
};

// One data line, CR LF included. Tabs and line breaks in the names are written as blanks.
std::string FormatBearingLine(const QDateTime& when, const BearingEntry& entry);

// The state behind "Log Bearing Data": the Logging action's check mark and LogOnBtn.
struct LoggingSwitch {
    bool checked = false;    // the Logging action's check mark (bearing logging on)
    bool buttonDown = false; // LogOnBtn

    enum class Sender { None, Action, LogOnBtn };
    // LoggingExecute: after the administrator check (`allowed`), LogOnBtn sets the check mark
    // to its own state; any other sender (the menu action, or none at start-up) inverts the
    // check mark and moves the button to match. When the check fails, the button goes back
    // to the check mark's state.
    void Execute(Sender sender, bool allowed);
};

class TBearingLog {
public:
    // `folder` is the console's "log" folder (it exists from start-up; a missing one counts
    // as a failure to open the file).
    explicit TBearingLog(QString folder);

    // Today's file: folder + "/" + DayName + ".log".
    QString FileName(const QDate& date) const;

    // Writes one line stamped with `when` (the clock when not given). On a failure the
    // consecutive failure count goes up: silent for the first ten, then "Log file cannot be
    // opened." ("File Open Error") on each; a new file whose header cannot be written shows
    // "Error in writing to the log file" ("File Error"). A success sets the count to 0.
    // True when the line was written.
    bool WriteBearing(const BearingEntry& entry, std::optional<QDateTime> when = std::nullopt);

    // Lets go of the day's file (logging switched off); the next line opens it again.
    void Close() { file_.Close(); }

    int FailureCount() const { return failures_; }
    const QString& Folder() const { return folder_; }

    // The clock the lines are stamped with; tests set it.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    QString folder_;
    TAppendFile file_;
    int failures_ = 0;
};

} // namespace records
