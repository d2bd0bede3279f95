#pragma once
// The one table of "locale" forms that date-time texts use. The process locale is never
// consulted, so stored and shown texts are the same on every machine (see docs/time_texts.md).

#include <array>
#include <string_view>

namespace kestrova {

struct TFormatSettings {
    std::string_view ShortDateFormat = "yyyy-mm-dd";
    std::string_view ShortTimeFormat = "hh:nn";
    std::string_view LongTimeFormat = "hh:nn:ss";
    // Numbers shown in the "locale's format" (the values of configured templates).
    char DecimalSeparator = '.';
    std::array<std::string_view, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string_view, 12> LongMonthNames{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // Sunday first, the order of DayOfWeek.
    std::array<std::string_view, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string_view, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};
};

inline constexpr TFormatSettings kFormatSettings{};

} // namespace kestrova
