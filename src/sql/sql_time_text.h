#pragma once
// How SQLite files hold date-times, which SQLite has no type for: time stamps as
// "YYYY-MM-DD HH:MM:SS" (".SSS" added when there are milliseconds), times of day as "HH:MM:SS".
// Such texts sort like the times they hold, and SQLite's own date functions read them.

#include "core/date_time.h"

#include <string>
#include <string_view>

namespace kestrova {

std::string TimestampToSQLText(TDateTime iValue);
std::string TimeToSQLText(TDateTime iValue);
// Reads both forms, also with "T" between date and time and without the time; false for other
// texts. A time of day alone gives a date-time on the day origin, like TDateTime's own times.
bool TrySQLTextToDateTime(std::string_view iText, TDateTime& oValue);

} // namespace kestrova
