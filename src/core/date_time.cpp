#include "core/date_time.h"

#include <chrono>
#include <ctime>

namespace kestrova {

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto sinceEpoch = duration_cast<microseconds>(now.time_since_epoch()).count();
    double fraction = static_cast<double>(sinceEpoch % 1000000) / 1e6;
    // Days from 1899-12-30 to the local calendar date, plus the local time of day.
    auto days = sys_days(year_month_day(year(local.tm_year + 1900), month(local.tm_mon + 1),
                                        day(local.tm_mday)))
                    .time_since_epoch()
                    .count();
    constexpr int kEpochOffsetDays = 25569; // 1970-01-01 as a TDateTime
    double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    return TDateTime(static_cast<double>(days + kEpochOffsetDays) + secondsOfDay / kSecondsPerDay);
}

} // namespace kestrova
