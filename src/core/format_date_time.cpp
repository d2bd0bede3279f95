/*
 * Builds a date-time text by sending the format through passes that each rewrite it for the next.
 * First u and v become digits if asked for, then the ISO letters do, and FormatStandard expands
 * the remaining letters and drops the quotes. The order matters: digits pass through
 * FormatStandard unchanged, while a letter put in earlier would be read as a format letter.
 */
#include "core/format_date_time.h"

#include "core/ascii_text.h"
#include "core/format_settings.h"

#include <string>

namespace kestrova {

namespace {

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

// Fills up with zeros on the left but never cuts: 7 with width 3 gives "007", 12 with width 1
// gives "12".
std::string Padded(int value, size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width)
        s.insert(0, width - s.size(), '0');
    return s;
}

// Length of the run of c (without regard to case) starting at format[i].
size_t RunLength(std::string_view format, size_t i) {
    size_t n = 1;
    while (i + n < format.size() && AsciiUpper(format[i + n]) == AsciiUpper(format[i]))
        ++n;
    return n;
}

// Copies a quoted literal (quotes included) and returns the index after it.
size_t CopyQuoted(std::string_view format, size_t i, std::string& out) {
    size_t end = format.find(format[i], i + 1);
    // A quote that is never closed makes the rest of the format a literal. The quotes are copied
    // too, because FormatStandard still needs them to leave the letters inside alone.
    end = end == std::string_view::npos ? format.size() : end + 1;
    out.append(format.substr(i, end - i));
    return end;
}

// Cuts the padded milliseconds instead of rounding them: 987 gives "9" for u and "98" for v, 7
// gives "0" and "00". Capital U and V stay as they are.
std::string ReplaceMilliSecondLetters(std::string_view format, const TDateTimeParts& p) {
    std::string digits = Padded(p.MilliSecond, 3);
    std::string out;
    for (char c : format) {
        if (c == 'u')
            out += digits.substr(0, 1);
        else if (c == 'v')
            out += digits.substr(0, 2);
        else
            out += c;
    }
    return out;
}

// The ISO letters become digits, which the standard letters then copy as literals.
std::string ReplaceISOLetters(std::string_view format, TDateTime t) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        char c = AsciiUpper(format[i]);
        if (IsQuote(format[i])) {
            i = CopyQuoted(format, i, out);
            continue;
        }
        size_t run = RunLength(format, i);
        switch (c) {
        case 'E':
            out += std::to_string(ISODayOfWeek(t));
            i += 1;
            break;
        case 'W':
            // The rest of a longer run is taken up in the next round, so "www" gives the week with
            // two digits and then once more with width 1.
            run = std::min<size_t>(run, 2);
            out += Padded(ISOWeek(t), run);
            i += run;
            break;
        case 'I':
            run = std::min<size_t>(run, 4);
            // Only a run of exactly two gives the short year; i, iii and iiii all give the full
            // one.
            out += run == 2 ? Padded(ISOWeekYear(t) % 100, 2) : std::to_string(ISOWeekYear(t));
            i += run;
            break;
        case 'F':
            run = std::min<size_t>(run, 3);
            out += Padded(DayOfYear(t), run);
            i += run;
            break;
        default:
            out += format[i];
            i += 1;
        }
    }
    return out;
}

// Looks ahead through the whole format, since the hour can stand before the marker that changes
// it. Quoted parts are skipped, so a quoted "am/pm" does not switch to the 12-hour clock.
bool HasTwelveHourMarker(std::string_view format) {
    for (size_t i = 0; i < format.size(); ++i) {
        if (IsQuote(format[i])) {
            size_t end = format.find(format[i], i + 1);
            if (end == std::string_view::npos)
                break;
            i = end;
        } else if (StartsTextAscii(format.substr(i), "am/pm") ||
                   StartsTextAscii(format.substr(i), "a/p")) {
            return true;
        }
    }
    return false;
}

// The marker in the case it is written: "AM/PM" gives "PM", "a/p" gives "p".
std::string TwelveHourMarker(std::string_view written, bool afternoon) {
    size_t slash = written.find('/');
    return std::string(afternoon ? written.substr(slash + 1) : written.substr(0, slash));
}

// The caller's format has depth 0, a form taken from kFormatSettings depth 1. The letters ddddd, t
// and c expand only at depth 0 and add nothing below it, so a form that contained one of them
// could not recurse without end.
void FormatStandard(std::string_view format, TDateTime t, const TDateTimeParts& p, int depth,
                    std::string& out) {
    const TFormatSettings& fs = kFormatSettings;
    const bool twelveHour = HasTwelveHourMarker(format);
    char lastToken = ' ';
    for (size_t i = 0; i < format.size();) {
        const char written = format[i];
        if (IsQuote(written)) {
            size_t end = format.find(written, i + 1);
            size_t stop = end == std::string_view::npos ? format.size() : end;
            out.append(format.substr(i + 1, stop - i - 1));
            i = end == std::string_view::npos ? stop : end + 1;
            continue;
        }
        char token = AsciiUpper(written);
        const bool letter = token >= 'A' && token <= 'Z';
        if (letter) {
            // Only letters update lastToken, so separators and quoted text after the hour do not
            // matter: in "hh:mm" the m means minutes, in "yyyy-mm" the month. A converted m leaves
            // N behind, so another m after it is a month again.
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        const size_t run = letter ? RunLength(format, i) : 1;
        switch (token) {
        case 'Y':
            out += run <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
            break;
        case 'M':
            if (run <= 2)
                out += Padded(p.Month, run);
            else if (run == 3)
                out += fs.ShortMonthNames[static_cast<size_t>(p.Month - 1)];
            else
                out += fs.LongMonthNames[static_cast<size_t>(p.Month - 1)];
            break;
        case 'D':
            if (run <= 2)
                out += Padded(p.Day, run);
            else if (run == 3)
                out += fs.ShortDayNames[static_cast<size_t>(DayOfWeek(t) - 1)];
            else if (run == 4)
                out += fs.LongDayNames[static_cast<size_t>(DayOfWeek(t) - 1)];
            else if (depth == 0)
                FormatStandard(fs.ShortDateFormat, t, p, depth + 1, out);
            break;
        case 'H': {
            int hour = p.Hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            out += Padded(hour, std::min<size_t>(run, 2));
            break;
        }
        case 'N':
            out += Padded(p.Minute, std::min<size_t>(run, 2));
            break;
        case 'S':
            out += Padded(p.Second, std::min<size_t>(run, 2));
            break;
        case 'Z':
            // A single z is not padded: 7 ms gives "7", while zz and zzz both give "007".
            out += Padded(p.MilliSecond, run == 1 ? 1 : 3);
            break;
        case 'T':
            if (depth == 0)
                FormatStandard(run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, p, depth + 1,
                               out);
            break;
        case 'C':
            if (depth == 0) {
                FormatStandard(fs.ShortDateFormat, t, p, depth + 1, out);
                // At exactly midnight c gives the date alone, such as "2024-01-05"; one second
                // later it gives "2024-01-05 00:00:01".
                if (p.Hour || p.Minute || p.Second || p.MilliSecond) {
                    out += ' ';
                    FormatStandard(fs.LongTimeFormat, t, p, depth + 1, out);
                }
            }
            break;
        case 'A': {
            size_t len = StartsTextAscii(format.substr(i), "am/pm") ? 5
                         : StartsTextAscii(format.substr(i), "a/p") ? 3
                                                                    : 0;
            if (len == 0) {
                out += written;
                i += 1;
            } else {
                out += TwelveHourMarker(format.substr(i, len), p.Hour >= 12);
                i += len;
            }
            continue;
        }
        default:
            out.append(format.substr(i, run));
        }
        i += run;
    }
}

} // namespace

std::string FormatDateTimeEx(std::string_view format, TDateTime t, TFractionLetters fractions) {
    TDateTimeParts parts = DecodeDateTime(t);
    std::string withMilliSeconds = fractions == TFractionLetters::Replace
                                       ? ReplaceMilliSecondLetters(format, parts)
                                       : std::string(format);
    std::string withISO = ReplaceISOLetters(withMilliSeconds, t);
    std::string out;
    FormatStandard(withISO, t, parts, 0, out);
    return out;
}

} // namespace kestrova
