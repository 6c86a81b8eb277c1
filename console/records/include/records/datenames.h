#pragma once
// The names of the console's date-named files, in one place. The bearing log, the daily
// playback file and the viewer's "today" all use the day name; the event log has its own
// order of fields; a playback file per Run is named after the moment recording started.
#include <QDate>
#include <QDateTime>
#include <string>

namespace records {

// Year, month and day as plain decimal numbers without leading zeros, run together:
// 5 June 2005 -> "200565", 15 December 2005 -> "20051215". Different days can share a name
// (11 January and 1 November both give "yyyy111"); the files have always been named so.
std::string DayName(const QDate& date);
// "yyyyddmm": four-digit year, two-digit day, two-digit month (5 June 2005 -> "20050506").
std::string EventDayName(const QDate& date);
// Year, month, day, hour, minute, second and millisecond, each without leading zeros.
std::string MomentName(const QDateTime& when);

} // namespace records
