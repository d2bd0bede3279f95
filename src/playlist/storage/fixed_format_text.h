#pragma once
// Fixed-format fields of foreign playlist files. Times such as "hh:mm:ss" are read by their
// digits, never through the locale's time format, so a file reads the same in every locale.

#include "core/date_time.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// "hh:mm:ss" or "hh:mm" as a time of day; none when the text is not of that form.
std::optional<TDateTime> ParseTimeOfDay(std::string_view text);
// "mm:ss" as seconds; none when the text is not of that form.
std::optional<double> ParseMinutesSeconds(std::string_view text);
// Up to count code points of a UTF-8 text from the code point index first (counted from 0).
std::string CopyCodePoints(std::string_view text, size_t first, size_t count);
// The name with every "\" turned into "/": stored paths accept both.
std::string ForwardSlashes(std::string text);

} // namespace kestrova
