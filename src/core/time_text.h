#pragma once
// Time values and date-times as text: the storage text of time values, durations typed by
// users, the display of durations, and the fixed date-time texts of event lists and documents.

#include "core/date_time.h"
#include "core/interface.h"

#include <string>
#include <string_view>

namespace kestrova {

class IInstanceData;

// Three decimals with "." whatever the locale: 1.5 gives "1.500".
std::string FloatToStrDot3(double value);

// With goCompat3x the count of 100-ns units, otherwise FloatToStrDot3.
std::string TimeValueToStr(const TRef<IInstanceData>& instance, TTimeValue value);
// "h:nn:ss.zzz" forms, 100-ns counts above 10000 (always with goCompat3x), decimal seconds;
// 0 for any other text. Raises EIntOverflow when the whole seconds overflow 32 bits.
TTimeValue StrToTimeValue(const TRef<IInstanceData>& instance, std::string_view text);

// "s[.f]", "m:s[.f]" or "h:m:s[.f]" with the fraction cut to milliseconds; 0 for any other
// text. Raises EConvertError for a field beyond 32 bits, EIntOverflow for a sum beyond them.
TTimeValue ParseDuration(std::string_view text);
// The checking form: false, oValue untouched, for a text of no duration form (so "abc" is told
// apart from "0"); blanks around the text are ignored.
bool TryParseDuration(std::string_view text, TTimeValue& oValue);

// FormatDateTimeEx of the value as a date-time. A "!" in the format keeps the characters after
// it; with truncate, leading zeros and separators before them are stripped.
std::string FormatTimeValue(std::string_view format, bool truncate, TTimeValue value);

TDateTime TruncToHour(TDateTime t);

std::string DateTimeToYMDHMS(TDateTime t); // "yyyy-mm-dd hh:nn:ss"
// Also reads the short date form, "dd.mm.yyyy" and "mm/dd/yyyy", each with an optional time
// "h:nn[:ss]" and AM/PM; iDefault for anything else.
TDateTime YMDHMSToDateTime(std::string_view text, TDateTime iDefault);

// "yyyy-mm-ddThh:nn:ss"; the empty text for 0 with omitZero.
std::string DateTimeToISO8601(bool omitZero, TDateTime t);
// iDefault when the numbers form no date-time; 0 for a text of another form (also "").
TDateTime ISO8601ToDateTime(std::string_view text, TDateTime iDefault);

} // namespace kestrova
