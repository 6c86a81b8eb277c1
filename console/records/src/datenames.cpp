#include "records/datenames.h"

#include <cstdio>

namespace records {

std::string DayName(const QDate& date) {
    return std::to_string(date.year()) + std::to_string(date.month()) + std::to_string(date.day());
}

std::string EventDayName(const QDate& date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", date.year() % 10000, date.day(), date.month());
    return buf;
}

std::string MomentName(const QDateTime& when) {
    const QTime t = when.time();
    return DayName(when.date()) + std::to_string(t.hour()) + std::to_string(t.minute()) +
           std::to_string(t.second()) + std::to_string(t.msec());
}

} // namespace records
