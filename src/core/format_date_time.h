#pragma once
// Date-time texts by format letters: yyyy yy, m mm mmm mmmm (minutes right after an hour
// letter), d dd ddd dddd ddddd, h hh (12-hour with am/pm or a/p), n nn, s ss, z zzz, t tt, c,
// quoted literals; the ISO letters e, w ww, i ii iii iiii, f ff fff; u and v for tenths and
// hundredths. Names and the t/tt/c/ddddd forms come from kFormatSettings.

#include "core/date_time.h"

#include <string>
#include <string_view>

namespace kestrova {

// Whether "u" and "v" become tenths and hundredths of a second or stay as they are.
enum class TFractionLetters { Replace, Keep };

std::string FormatDateTimeEx(std::string_view format, TDateTime t,
                             TFractionLetters fractions = TFractionLetters::Replace);

} // namespace kestrova
