#pragma once
// Sets of numbers 0 to 255 (weekdays, hours and minutes of events) and the week-hour grid,
// with their texts in the settings.

#include <array>
#include <bitset>
#include <string>
#include <string_view>

namespace kestrova {

using TByteSet = std::bitset<256>;

// "1, 3-5": numbers and ranges a-b (a < b) separated by ","; blanks are ignored. Raises
// EConvertError "Invalid ByteSet Format" for other parts and ERangeError for a number above 255.
TByteSet StrToByteSet(std::string_view text);
// Ascending, ", "-separated, runs of consecutive numbers as "a-b": "0-2, 5, 7-8".
std::string ByteSetToStr(const TByteSet& set);

// 7 days × 24 hours, day by day, hour by hour.
using TWeekHourGrid = std::array<bool, 7 * 24>;

std::string WeekHourGridToStr(const TWeekHourGrid& grid); // 168 characters of "1" and "0"
// Every cell iDefault, then the cells the text reaches: "1" true, anything else false.
TWeekHourGrid StrToWeekHourGrid(std::string_view text, bool iDefault);

} // namespace kestrova
