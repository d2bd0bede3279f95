// The standard routines the machine carries out itself: conversions with defaults, floats to and
// from text, Format and the date routines. Texts come out as Free Pascal writes them with its
// default settings ('-' between date parts, ':' in times, '.' for decimals, ',' for thousands),
// never in the machine's locale, so a script prints the same everywhere.

#include "pascal/vm.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace kestrova::pascal {

namespace {

// A null pointer stands for the empty string, so callers need no test of their own. The view
// borrows the string's buffer and must not outlive it.
std::string_view LibText(const TSlot& slot) {
    const auto* rep = static_cast<const TStrRep*>(slot.P);
    return rep ? std::string_view(rep->Data, static_cast<size_t>(rep->Len)) : std::string_view();
}

// The 17 significant digits of |value| and its decimal exponent: value = d.ddd… × 10^exponent.
void LibDigits(double value, std::string& digits, int& exponent) {
    char buffer[64];
    // Precision 16 after the point makes 17 digits in all, and fabs drops the sign, which the
    // callers put back. For 123.45 the digits start 12345 and the exponent is 2.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                            std::chars_format::scientific, 16);
    const std::string_view text(buffer, error == std::errc() ? static_cast<size_t>(end - buffer) : 0);
    digits.clear();
    size_t i = 0;
    for (; i < text.size() && text[i] != 'e'; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
    exponent = 0;
    // from_chars accepts no leading '+', so "e+02" is read from behind the plus, while the minus
    // in "e-05" is left for it to parse.
    if (i + 1 < text.size())
        std::from_chars(text.data() + i + (text[i + 1] == '+' ? 2 : 1), text.data() + text.size(),
                        exponent);
}

// Rounds a digit string to keep digits, halves away from zero; a carry may add a digit in front
// (then answers true).
bool LibRound(std::string& digits, int keep) {
    // A negative keep means that even the first digit lies beyond the place being rounded to.
    // 0.0001 with 2 decimals has keep -1, and the cleared digits stand for zero.
    if (keep < 0) {
        digits.clear();
        return false;
    }
    if (static_cast<size_t>(keep) >= digits.size()) {
        digits.append(static_cast<size_t>(keep) - digits.size(), '0');
        return false;
    }
    // The first dropped digit alone decides. 1.005 is held slightly too low in a double and its
    // digits start 10049, so keeping 3 gives 1.00. With keep 0 the very first digit decides: 0.006
    // to 2 decimals turns into the single digit 1.
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (!up)
        return false;
    // The carry runs left through the nines. 999 becomes 000 and gets a 1 in front, so the string
    // is one digit longer than keep, and true tells the caller to move the decimal point.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

std::string LibSpecial(double value) {
    // Callers come here with non-finite values, so once NaN is ruled out the sign tells the two
    // infinities apart.
    if (std::isnan(value))
        return "Nan";
    return value < 0 ? "-Inf" : "+Inf";
}

// Fixed-point with decimals after the point; thousands separated when asked (%n).
std::string LibFixed(double value, int decimals, bool thousands) {
    if (!std::isfinite(value))
        return LibSpecial(value);
    std::string digits;
    int exponent = 0;
    LibDigits(value, digits, exponent);
    if (value == 0)
        exponent = 0;
    // Digits before the point: exponent + 1 (none when the value is below 1).
    int whole = exponent + 1;
    // keep counts from the first significant digit, hence whole plus decimals. 9.996 with 2
    // decimals has whole 1 and keep 3; the digits 999 round up to 1000, whole becomes 2 and the
    // text is 10.00.
    if (LibRound(digits, whole + decimals))
        ++whole;
    std::string integer, fraction;
    if (whole > 0) {
        integer = digits.substr(0, static_cast<size_t>(whole));
        fraction = digits.substr(static_cast<size_t>(whole));
    } else {
        // Below 1, zeros go between the point and the first digit: 0.05 with 3 decimals has whole
        // -1 and digits 50, which gives 050. The min stops a tiny value with cleared digits from
        // getting more zeros than there are decimals.
        integer = "0";
        fraction = std::string(static_cast<size_t>(std::min(-whole, decimals)), '0') + digits;
        fraction.resize(static_cast<size_t>(decimals), '0');
    }
    if (integer.empty())
        integer = "0";
    // Working from the right keeps the places still to come unshifted: 1234567 gets commas at 4
    // and then at 1. The test i > 0 keeps 123 from starting with one.
    if (thousands)
        for (int i = static_cast<int>(integer.size()) - 3; i > 0; i -= 3)
            integer.insert(static_cast<size_t>(i), ",");
    // The sign is settled after rounding, because -0.001 with 2 decimals has become 0.00 and must
    // print without a minus.
    const bool zero = integer.find_first_not_of("0,") == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !zero ? "-" : "") + integer;
    if (decimals > 0)
        text += "." + fraction;
    return text;
}

// d.ddd…E+ddd with significant digits.
std::string LibScientific(double value, int significant) {
    if (!std::isfinite(value))
        return LibSpecial(value);
    std::string digits;
    int exponent = 0;
    LibDigits(value, digits, exponent);
    if (value == 0)
        exponent = 0;
    // A carry makes one digit too many, and dropping the last restores the count. 9.996 with 3
    // digits goes from 999 to 1000 to 100 with exponent 1, so 1.00E+001.
    if (LibRound(digits, significant))
        ++exponent, digits.pop_back();
    std::string text = value < 0 ? "-" : "";
    text += digits.substr(0, 1);
    if (digits.size() > 1)
        text += "." + digits.substr(1);
    // The exponent gets at least three digits: 1500 with 2 significant digits is 1.5E+003.
    std::string power = std::to_string(std::abs(exponent));
    if (power.size() < 3)
        power.insert(0, 3 - power.size(), '0');
    return text + "E" + (exponent < 0 ? "-" : "+") + power;
}

// TDateTime: days since 1899-12-30, the fraction the time of day.
struct TLibDate {
    // The defaults are day 0 itself, and also what LibDecode answers for a value it does not
    // convert.
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Milli = 0;
    int WeekDay = 7; // 1 Sunday … 7 Saturday
};

constexpr int64_t kLibMsPerDay = 86400000;
constexpr int64_t kLibUnixDay = 25569; // 1970-01-01

TLibDate LibDecode(double value) {
    TLibDate date;
    // NaN, infinities and values beyond three million days keep the defaults. The bound also holds
    // the product below to about 2.6e14, well inside int64_t.
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return date;
    // Rounding to whole milliseconds before the split keeps a time held slightly too low in the
    // double from losing a millisecond, and lets a round-up carry into the next day.
    const auto total = static_cast<int64_t>(std::llround(value * static_cast<double>(kLibMsPerDay)));
    int64_t days = total / kLibMsPerDay;
    int64_t ms = total % kLibMsPerDay;
    // Integer division truncates toward zero, so a negative total leaves a negative remainder.
    // Borrowing a day brings ms into 0 to 86399999, which the hour, minute and second steps rely
    // on.
    if (ms < 0) {
        ms += kLibMsPerDay;
        --days;
    }
    // Civil date of a day count (proleptic Gregorian), from 1970-01-01.
    const int64_t z = days - kLibUnixDay + 719468;
    // Years start on 1 March here, so that the leap day comes last, and are grouped in eras of 400
    // years or 146097 days. Subtracting 146096 first makes the division round down for a negative
    // z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // doe is the day within the era, and the three corrections take out its leap days to leave a
    // year from 0 to 399. Value 0 has z 693899, era 4, doe 109511 and yoe 299.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0 to February as 11; 153 is the length of five months from
    // March on. For value 0, doy 304 gives mp 9, d 30 and m 12, so 30 December.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so their calendar year is one higher.
    date.Year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    date.Month = static_cast<int>(m);
    date.Day = static_cast<int>(d);
    // Adding 7 keeps the remainder of a negative day from going below zero. Day 0 gives 7, day 1
    // gives 1 and day -1 gives 6.
    date.WeekDay = static_cast<int>(((days % 7) + 7 + 6) % 7) + 1; // day 0 was a Saturday
    date.Hour = static_cast<int>(ms / 3600000);
    date.Minute = static_cast<int>(ms / 60000 % 60);
    date.Second = static_cast<int>(ms / 1000 % 60);
    date.Milli = static_cast<int>(ms % 1000);
    return date;
}

// The reverse of the day arithmetic in LibDecode: 1970-01-01 gives 25569. Nothing is checked; the
// month must be 1 to 12, while the day is simply added, so day 32 runs on into the next month.
double LibEncodeDays(int year, int month, int day) {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<double>(era * 146097 + doe - 719468 + kLibUnixDay);
}

// Now in local time, as a TDateTime.
double LibNow() {
    // One clock reading supplies both the seconds and the milliseconds, so the two cannot come
    // from different instants.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections. The time of day is summed
    // in milliseconds and divided once into a fraction of a day.
    return LibEncodeDays(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           static_cast<double>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms) /
               static_cast<double>(kLibMsPerDay);
}

// Indexed by Month - 1, and the day names by WeekDay - 1, so the order must match the numbering in
// TLibDate, with Sunday first.
constexpr const char* kLibMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kLibDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// width is a minimum: 7 at width 2 gives 07, and 123 at width 1 stays 123.
std::string LibPad(int value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

// Only text is folded to lower case, so word must be given in lower case. at must not exceed the
// text's size, or the unsigned subtraction wraps.
bool LibStartsWith(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    return true;
}

void LibFormatDate(std::string& out, std::string_view format, double value, int depth);

// A run of the same letter: its length.
size_t LibRun(std::string_view format, size_t at) {
    // Case is ignored, so "Yy" is a run of two. The answer is at least 1 for a valid position,
    // which keeps the caller's loop moving.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[at])));
    size_t n = 0;
    while (at + n < format.size() &&
           std::tolower(static_cast<unsigned char>(format[at + n])) == c)
        ++n;
    return n;
}

// Appends to out rather than replacing it, so that the nested calls for the composite letters
// write straight into the same text. depth is 0 from outside and grows by one with each nesting.
void LibFormatDate(std::string& out, std::string_view format, double value, int depth) {
    const TLibDate date = LibDecode(value);
    bool twelve = false;
    // The marker may follow the hour it affects, so the whole format is searched first. For 15:05,
    // "hh:nn am/pm" has to print 03 before the loop reaches the marker, giving "03:05 pm".
    for (size_t i = 0; i < format.size(); ++i)
        if (LibStartsWith(format, i, "am/pm") || LibStartsWith(format, i, "a/p") ||
            LibStartsWith(format, i, "ampm"))
            twelve = true;
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = date.Hour % 12 == 0 ? 12 : date.Hour % 12;
    bool afterHour = false; // "m" right after an hour means minutes
    for (size_t i = 0; i < format.size();) {
        const char raw = format[i];
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        if (raw == '"' || raw == '\'') {
            // An unclosed quote takes the rest of the format. i may then end one past the size,
            // which the loop condition still handles.
            const size_t close = format.find(raw, i + 1);
            const size_t end = close == std::string_view::npos ? format.size() : close;
            out.append(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // The case of the marker's first letter picks the case of the output, except for ampm,
        // which gives capitals. An 'a' that starts none of the three falls through and is copied.
        if (c == 'a') {
            const bool pm = date.Hour >= 12;
            if (LibStartsWith(format, i, "am/pm")) {
                const bool upper = raw == 'A';
                out += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
                i += 5;
                continue;
            }
            if (LibStartsWith(format, i, "a/p")) {
                out += pm ? (raw == 'A' ? "P" : "p") : (raw == 'A' ? "A" : "a");
                i += 3;
                continue;
            }
            if (LibStartsWith(format, i, "ampm")) {
                out += pm ? "PM" : "AM";
                i += 4;
                continue;
            }
        }
        // Only letters form runs. Other characters are taken singly, so "//" gives two separators.
        const size_t n = std::isalpha(static_cast<unsigned char>(raw)) ? LibRun(format, i) : 1;
        switch (c) {
        case 'y':
            out += n <= 2 ? LibPad(date.Year % 100, 2) : LibPad(date.Year, 4);
            afterHour = false;
            break;
        case 'm':
            // The ':' in "hh:mm" leaves afterHour set, so 15:05 prints its minutes there. Runs of
            // three or more are month names even after an hour.
            if (n <= 2 && afterHour) {
                out += LibPad(date.Minute, static_cast<int>(n));
            } else if (n >= 4) {
                out += kLibMonths[date.Month - 1];
            } else if (n == 3) {
                out += std::string(kLibMonths[date.Month - 1]).substr(0, 3);
            } else {
                out += LibPad(date.Month, static_cast<int>(n));
            }
            afterHour = false;
            break;
        case 'd':
            if (n <= 2)
                out += LibPad(date.Day, static_cast<int>(n));
            else if (n == 3)
                out += std::string(kLibDays[date.WeekDay - 1]).substr(0, 3);
            else if (n == 4)
                out += kLibDays[date.WeekDay - 1];
            else if (depth < 2)
                LibFormatDate(out, n == 5 ? "d/m/yy" : "dd mmmm yyyy", value, depth + 1);
            afterHour = false;
            break;
        case 'h':
            out += LibPad(twelve ? hour12 : date.Hour, n >= 2 ? 2 : 1);
            afterHour = true;
            break;
        case 'n':
            out += LibPad(date.Minute, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 's':
            out += LibPad(date.Second, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'z':
            out += LibPad(date.Milli, n >= 3 ? 3 : 1);
            afterHour = false;
            break;
        case 't':
            // The nested formats contain no c, t or long run of d, so nesting stops after one
            // level. The depth test guards against a format added later that leads back to itself.
            if (depth < 2)
                LibFormatDate(out, n >= 2 ? "hh:nn:ss" : "hh:nn", value, depth + 1);
            break;
        case 'c':
            if (depth < 2) {
                LibFormatDate(out, "d/m/yy", value, depth + 1);
                // At exact midnight the time is left out: 25569 gives "1-1-70" and 25569.5 gives
                // "1-1-70 12:00:00".
                if (date.Hour || date.Minute || date.Second || date.Milli) {
                    out += ' ';
                    LibFormatDate(out, "hh:nn:ss", value, depth + 1);
                }
            }
            break;
        case '/':
            out += '-';
            break;
        default:
            out.append(format.substr(i, n));
            break;
        }
        i += n;
    }
}

// Leading blanks are skipped but trailing ones make the text invalid. The sign comes before the
// '$', so "-$10" is -16.
bool LibParseInt(std::string_view text, int64_t& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The limit lets 2147483648 through because it is valid with a minus. The range test at the
    // end refuses it without one, but value has been written by then, so callers must go by the
    // answer.
    if (error != std::errc() || end != text.data() + text.size() || magnitude > 0x80000000ull)
        return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return value >= INT32_MIN && value <= INT32_MAX;
}

} // namespace

// The fields are filled by position, so this order has to match the declaration of
// TPascalDateParts.
TPascalDateParts PascalDecodeDateTime(double value) {
    const TLibDate date = LibDecode(value);
    return TPascalDateParts{date.Year, date.Month, date.Day, date.Hour, date.Minute, date.Second, date.Milli,
                            date.WeekDay};
}

double PascalEncodeDays(int year, int month, int day) {
    return LibEncodeDays(year, month, day);
}

std::string PascalFormatDateTime(std::string_view format, double value) {
    std::string out;
    LibFormatDate(out, format, value, 0);
    return out;
}

bool PascalParseInteger(std::string_view text, int64_t& value) {
    return LibParseInt(text, value);
}

// An empty text is stored as a null pointer, as LibText expects. The new string is made before the
// old one is released, so the slot keeps its value if NewString throws.
void TVm::StoreText(TSlot& slot, const std::string& text) {
    TStrRep* rep = nullptr;
    if (!text.empty()) {
        rep = NewString(static_cast<int64_t>(text.size()));
        std::memcpy(rep->Data, text.data(), text.size());
    }
    Release(slot);
    slot.P = rep;
}

void TVm::CallLibrary(TLibRoutine routine, TSlot* args, TSlot* result) {
    switch (routine) {
    case TLibRoutine::lrStrToIntDef: {
        int64_t value = 0;
        result->I = LibParseInt(LibText(args[0]), value) ? value : args[1].I;
        return;
    }
    case TLibRoutine::lrFloatToStr:
        StoreText(*result, PascalFloatText(args[0].F));
        return;
    case TLibRoutine::lrStrToFloat: {
        double value = 0;
        if (!PascalParseFloat(LibText(args[0]), value))
            Raise(m_program.EConvertError, "\"" + std::string(LibText(args[0])) + "\" is an invalid float");
        result->F = value;
        return;
    }
    case TLibRoutine::lrNow:
        result->F = LibNow();
        return;
    case TLibRoutine::lrDate:
        result->F = std::floor(LibNow());
        return;
    case TLibRoutine::lrTime: {
        const double now = LibNow();
        // Both terms use the same reading, so the fraction stays in 0 up to 1 even if midnight
        // passes during the call.
        result->F = now - std::floor(now);
        return;
    }
    case TLibRoutine::lrFormatDateTime: {
        std::string out;
        LibFormatDate(out, LibText(args[0]), args[1].F, 0);
        StoreText(*result, out);
        return;
    }
    case TLibRoutine::lrDateTimeToStr: {
        std::string out;
        LibFormatDate(out, "c", args[0].F, 0);
        StoreText(*result, out);
        return;
    }
    case TLibRoutine::lrFormat:
        StoreText(*result, FormatText(LibText(args[0]), static_cast<const TArrRep*>(args[1].P)));
        return;
    }
}

std::string TVm::FormatText(std::string_view format, const TArrRep* args) {
    const int64_t count = args ? args->Len : 0;
    // The running position. An explicit index moves it, and later specifiers go on from there:
    // "%1:s %s" takes arguments 1 and 2.
    int64_t next = 0;
    // The code after these calls goes on to use what was just checked, so it relies on Raise
    // leaving by an exception.
    auto invalid = [&]() {
        Raise(m_program.EConvertError,
              "Invalid argument index in format \"" + std::string(format) + "\"");
    };
    auto argument = [&](int64_t index) -> const TVarRep* {
        if (index >= count)
            invalid();
        // A null result is an Unassigned argument, not a missing one, so callers test the pointer
        // before reading it.
        return static_cast<const TVarRep*>(args->Data[index].P);
    };
    auto number = [&](size_t& i) -> int64_t {
        // A '*' uses up an argument ahead of the value itself: "%*d" with 5 and 42 pads 42 to five
        // places.
        if (i < format.size() && format[i] == '*') {
            ++i;
            const TVarRep* value = argument(next++);
            if (!value || value->Kind != TVarKind::vkInt)
                invalid();
            return value->Value.I;
        }
        // -1 tells "no digits" from an explicit 0. Capping n at every digit keeps the
        // multiplication from overflowing on a long run.
        int64_t n = -1;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            n = (n < 0 ? 0 : n) * 10 + (format[i] - '0');
            if (n > INT32_MAX)
                n = INT32_MAX;
            ++i;
        }
        return n;
    };
    std::string out;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[index:][-][width][.precision]type
        int64_t index = -1;
        // The digits are read through a copy of the position, because they are an index only if
        // ':' follows; otherwise they are read again as the width. A '*' is kept out since trying
        // it would use up an argument.
        if (i < format.size() && format[i] != '*') {
            size_t probe = i;
            const int64_t n = number(probe);
            if (n >= 0 && probe < format.size() && format[probe] == ':') {
                index = n;
                i = probe + 1;
            }
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int64_t width = number(i);
        int64_t precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A point without digits means 0, as does a negative '*': "%.f" of 2.7 gives 3.
            precision = std::max<int64_t>(number(i), 0);
        }
        if (i >= format.size())
            invalid();
        const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
        if (index >= 0)
            next = index;
        const TVarRep* value = argument(next++);
        const TVarKind kind = value ? value->Kind : TVarKind::vkEmpty;
        // A width or precision is text the script pays for: never more than its memory allows.
        const uint64_t room = m_limits.MemoryLimit > m_used ? m_limits.MemoryLimit - m_used : 0;
        if (static_cast<uint64_t>(std::max<int64_t>(width, 0)) > room ||
            static_cast<uint64_t>(std::max<int64_t>(precision, 0)) > room)
            Raise(m_program.EOutOfMemory, "Out of memory");
        std::string text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (kind != TVarKind::vkInt)
                invalid();
            const int64_t v = value->Value.I;
            // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude does not
            // fit int64_t.
            uint64_t magnitude = v < 0 && type == 'd' ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            // For u and x, a negative value within 32 bits is shown in 32 bits, so -1 gives
            // FFFFFFFF; a lower one shows its 64 bits.
            if (type != 'd' && v < 0 && v >= INT32_MIN)
                magnitude = static_cast<uint32_t>(v);
            char buffer[32];
            const auto [end, error] =
                std::to_chars(buffer, buffer + sizeof buffer, magnitude, type == 'x' ? 16 : 10);
            text.assign(buffer, error == std::errc() ? end : buffer);
            if (type == 'x')
                for (char& ch : text)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // Precision is a minimum number of digits and excludes the sign, which is why the
            // minus goes in afterwards: "%.4d" of -42 gives -0042.
            if (precision > static_cast<int64_t>(text.size()))
                text.insert(0, static_cast<size_t>(precision) - text.size(), '0');
            if (type == 'd' && v < 0)
                text.insert(0, "-");
            break;
        }
        case 's':
            if (kind != TVarKind::vkString)
                invalid();
            text = LibText(value->Value);
            if (precision >= 0 && precision < static_cast<int64_t>(text.size()))
                text.resize(static_cast<size_t>(precision));
            break;
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            if (kind != TVarKind::vkFloat)
                invalid();
            // Without a precision, f and n take 2 decimals, e takes 17 digits and g takes 15. The
            // clamp to 17 matches the digits LibDigits delivers; e and g need at least 1.
            const double v = value->Value.F;
            if (type == 'f' || type == 'n')
                text = LibFixed(v, static_cast<int>(std::min<int64_t>(precision < 0 ? 2 : precision, 40)), type == 'n');
            else if (type == 'e')
                text = LibScientific(v, static_cast<int>(std::clamp<int64_t>(precision < 0 ? 17 : precision, 1, 17)));
            else
                text = PascalFloatText(v, static_cast<int>(std::clamp<int64_t>(precision < 0 ? 15 : precision, 1, 17)));
            break;
        }
        default:
            invalid();
        }
        // Width pads with blanks but does not cut. Inserting at the end aligns left, at 0 right.
        if (width > static_cast<int64_t>(text.size()))
            text.insert(left ? text.size() : 0, static_cast<size_t>(width) - text.size(), ' ');
        out += text;
    }
    return out;
}

} // namespace kestrova::pascal
