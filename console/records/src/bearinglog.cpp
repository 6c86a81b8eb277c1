#include "records/bearinglog.h"

#include "records/datenames.h"

#include "platform/cp1252.h"
#include "platform/prompts.h"
#include "platform/userlocale.h"

namespace records {
namespace {

// A name with a tab or a line break in it would shift the fields or split the line for every
// reader of the log; such characters are written as blanks.
std::string Field(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

} // namespace

std::string FormatBearingLine(const QDateTime& when, const BearingEntry& entry) {
    using platform::UserLocale;
    std::string line = platform::toCp1252(UserLocale::longTime(when.time()));
    line += '\t';
    line += platform::toCp1252(UserLocale::shortDate(when.date()));
    line += '\t';
    line += Field(entry.site);
    line += '\t';
    if (entry.channel) {
        line += Field(entry.channel->name);
        line += '\t';
        line += UserLocale::formatShortest(entry.channel->frequency);
    } else {
        line += "NONE\tNONE";
    }
    line += '\t';
    line += std::to_string(entry.bearing);
    line += '\t';
    line += std::to_string(entry.strength);
    line += "\r\n";
    return line;
}

void LoggingSwitch::Execute(Sender sender, bool allowed) {
    if (!allowed) {
        buttonDown = checked;
        return;
    }
    if (sender == Sender::LogOnBtn) {
        checked = buttonDown;
        return;
    }
    checked = !checked;
    buttonDown = checked;
}

TBearingLog::TBearingLog(QString folder) : folder_(std::move(folder)) {}

QString TBearingLog::FileName(const QDate& date) const {
    return folder_ + QLatin1Char('/') + QString::fromStdString(DayName(date)) +
           QStringLiteral(".log");
}

bool TBearingLog::WriteBearing(const BearingEntry& entry, std::optional<QDateTime> when) {
    const QDateTime now = when ? *when : Clock();
    const std::string path = FileName(now.date()).toStdString();
    const AppendResult result =
        file_.Append(path, kBearingLogHeader, FormatBearingLine(now, entry));
    if (result == AppendResult::Written) {
        failures_ = 0;
        return true;
    }
    ++failures_;
    if (result == AppendResult::HeaderFailed)
        platform::ask("File Error", "Error in writing to the log file", platform::Buttons::Ok,
                      platform::Icon::Error);
    else if (failures_ > 10)
        platform::ask("File Open Error", "Log file cannot be opened.", platform::Buttons::Ok,
                      platform::Icon::Error);
    return false;
}

} // namespace records
