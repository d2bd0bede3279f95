/*
 * Converts durations and dates to and from text. Duration readers split clock text with
 * SplitClockText, then sum it with WholeSeconds and Milliseconds; they differ in how strict they
 * are and in whether bad input gives 0, false or an exception. TimeValueToStr and StrToTimeValue
 * are a pair that must agree on the goCompat3x option, under which a time is a whole count of
 * ten-millionths of a second. Fixed-form date readers check the shape first and leave the range
 * check to TryEncodeDateTime.
 */
#include "core/time_text.h"

#include "core/contracts/instance_data.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/internal/date_time_reader.h"
#include "core/number_text.h"
#include "core/translate.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace kestrova {

namespace {

constexpr double kUnitsPer100ns = 10000000.0;

bool AllDigits(std::string_view s) {
    // Makes empty fields fail, so SplitClockText rejects "1::2", ":30" and "5.".
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "a:b:c.f" split into its colon fields and the fraction after the last field's ".".
struct TClockFields {
    std::vector<std::string_view> Fields;
    std::string_view Fraction;
    bool HasFraction = false;
};

// "1:02:03.5" gives the fields 1, 02 and 03 and the fraction 5. The views point into text, whose
// characters must outlive out, and a false result can leave out partly filled.
bool SplitClockText(std::string_view text, size_t maxFields, TClockFields& out) {
    size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        out.HasFraction = true;
        out.Fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (!AllDigits(out.Fraction))
            return false;
    }
    for (size_t start = 0;;) {
        size_t colon = text.find(':', start);
        out.Fields.push_back(text.substr(start, colon - start));
        if (!AllDigits(out.Fields.back()) || out.Fields.size() > maxFields)
            return false;
        if (colon == std::string_view::npos)
            return true;
        start = colon + 1;
    }
}

int32_t FieldToInt(std::string_view field) {
    int32_t value;
    // Digits alone do not guarantee a fit: 3000000000 exceeds 32 bits.
    if (!TryStrToInt(field, value))
        throw EConvertError(Format(_("'%s' is not a valid integer value"), std::string(field)));
    return value;
}

// Hours, minutes and seconds (the last fields) summed in 32 bits as stored texts always were.
int32_t WholeSeconds(const std::vector<std::string_view>& fields) {
    static constexpr int32_t kFactors[] = {1, 60, 3600};
    int32_t sum = 0;
    // Runs from the last field back so that seconds come first: 1:02:03 sums 3, 2*60 and 1*3600 to
    // 3723. kFactors has three entries, so callers must allow no more than three fields.
    for (size_t i = 0; i < fields.size(); ++i) {
        int32_t part;
        int32_t field = FieldToInt(fields[fields.size() - 1 - i]);
        // 600000:00:00 would be 2160000000 seconds, beyond the 32-bit limit of 2147483647, and
        // raises.
        if (__builtin_mul_overflow(field, kFactors[i], &part) ||
            __builtin_add_overflow(sum, part, &sum))
            throw EIntOverflow(_("Integer overflow"));
    }
    return sum;
}

// The first three fraction digits, padded on the right: "5" is 0.5, "1239" is 0.123.
double Milliseconds(std::string_view fraction) {
    std::string digits(fraction.substr(0, 3));
    digits.resize(3, '0');
    return FieldToInt(digits) / 1000.0;
}

bool Compat3x(const TRef<IInstanceData>& instance) {
    return instance && instance->GetOptions().Contains(goCompat3x);
}

TDateTime EncodeOrDefault(const TDateTimeParts& parts, TDateTime iDefault) {
    TDateTime t;
    return TryEncodeDateTime(parts, t) ? t : iDefault;
}

// "dddd-dd-dd<sep>dd:dd:dd" with the six numbers, or false.
bool ReadFixedDateTime(std::string_view text, char separator, TDateTimeParts& parts) {
    static constexpr std::string_view kShape = "0000-00-00 00:00:00";
    if (text.size() != kShape.size())
        return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        char expected = i == 10 ? separator : kShape[i];
        // A 0 in the shape stands for any digit; other places must match exactly. Month 13 passes
        // here and fails only when encoded.
        if (expected == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != expected)
            return false;
    }
    auto number = [&](size_t pos, size_t len) { return FieldToInt(text.substr(pos, len)); };
    parts = {
        number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2), 0};
    return true;
}

} // namespace

// Room for the largest double written out in full: 309 digits, a sign and the decimals.
constexpr size_t kFixedTextRoom = 330;

std::string FloatToStrDot3(double value) {
    char buf[kFixedTextRoom];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.000");
}

std::string TimeValueToStr(const TRef<IInstanceData>& instance, TTimeValue value) {
    // The three decimals matter for reading back: 20000 seconds becomes "20000.000", which the dot
    // keeps from being taken for a 100-ns count.
    if (!Compat3x(instance))
        return FloatToStrDot3(value);
    // To the nearest unit: a count read from a file is written back as it stood, not one lower
    // where the division by ten million left it a hair below.
    const double units = std::round(value * kUnitsPer100ns);
    // Beyond 64 bits the count is written out as the double holds it; it reads back the same.
    // A count no double holds is written as seconds, which this mode reads too.
    if (std::abs(units) < 0x1p63)
        return std::to_string(static_cast<int64_t>(units));
    if (!std::isfinite(units))
        return FloatToStrDot3(value);
    char buf[kFixedTextRoom];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, units, std::chars_format::fixed, 0);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

TTimeValue StrToTimeValue(const TRef<IInstanceData>& instance, std::string_view text) {
    TClockFields clock;
    // Clock form needs at least two fields, two-digit seconds and, if there is a fraction, three
    // decimals: "3:05" gives 185, while "3:5" falls through to the number reading below.
    if (SplitClockText(text, 3, clock) && clock.Fields.size() >= 2 &&
        clock.Fields.back().size() == 2 && (!clock.HasFraction || clock.Fraction.size() == 3))
        return WholeSeconds(clock.Fields) +
               (clock.HasFraction ? Milliseconds(clock.Fraction) : 0.0);
    if (AllDigits(text.starts_with('-') ? text.substr(1) : text)) {
        // Small whole numbers are seconds; larger ones are the old 100-ns counts, however many
        // digits they have. The compatible form writes negative counts too.
        const double units = StrToFloatAnySeparatorDef(text, 0.0);
        // Without the option "300" is 300 seconds and "20000" is 0.002 seconds; with it "300" is
        // 0.00003 seconds. Negative counts are scaled only with the option.
        if (units > 10000 || Compat3x(instance))
            return units / kUnitsPer100ns;
    }
    return StrToFloatAnySeparatorDef(text, 0.0);
}

TTimeValue ParseDuration(std::string_view text) {
    TClockFields clock;
    // Malformed text gives 0, but well-formed text too large for 32 bits still raises; a lone "90"
    // is 90 seconds.
    if (!SplitClockText(text, 3, clock))
        return 0.0;
    return WholeSeconds(clock.Fields) + (clock.HasFraction ? Milliseconds(clock.Fraction) : 0.0);
}

bool TryParseDuration(std::string_view text, TTimeValue& oValue) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    TClockFields clock;
    if (text.empty() || !SplitClockText(text, 3, clock) || (clock.HasFraction && clock.Fraction.empty()))
        return false;
    for (std::string_view field : clock.Fields)
        if (field.empty())
            return false;
    // Turns the too-large cases into false as well. The sum is complete before oValue is assigned,
    // so a failure leaves it unchanged.
    try {
        oValue = WholeSeconds(clock.Fields) + (clock.HasFraction ? Milliseconds(clock.Fraction) : 0.0);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

std::string FormatTimeValue(std::string_view format, bool truncate, TTimeValue value) {
    size_t keep = 0;
    std::string plainFormat;
    size_t bang = format.find('!');
    // The characters after "!" set the length that is kept: "hh:n!n:ss" keeps 4, so 65 seconds
    // goes from "00:01:05" to "1:05".
    if (bang != std::string_view::npos)
        keep = format.size() - bang - 1;
    for (char c : format)
        if (c != '!')
            plainFormat += c;
    std::string text = FormatDateTimeEx(plainFormat, TimeValueToDateTime(value));
    if (!truncate)
        return text;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (bool changed = true; changed;) {
        changed = false;
        // Without a "!", a leading zero goes only while another digit follows, so "00:05" stops at
        // "0:05".
        if (keep > 0) {
            if (text.size() > keep && (text[0] == '0' || text[0] == ':' || text[0] == '.')) {
                text.erase(0, 1);
                changed = true;
            }
        } else if (text.size() > 1 && text[0] == '0' && isDigit(text[1])) {
            text.erase(0, 1);
            changed = true;
        }
    }
    return text;
}

TDateTime TruncToHour(TDateTime t) {
    TDateTimeParts parts = DecodeDateTime(t);
    // Zeroing the decoded fields leaves date and hour untouched: 14:37:20 becomes 14:00:00.
    parts.Minute = parts.Second = parts.MilliSecond = 0;
    return EncodeDateTime(parts);
}

std::string DateTimeToYMDHMS(TDateTime t) {
    return FormatDateTimeEx("yyyy-mm-dd hh:nn:ss", t);
}

TDateTime YMDHMSToDateTime(std::string_view text, TDateTime iDefault) {
    TDateTimeParts parts;
    TDateTime t;
    // The fixed form is tried first; a text in that shape with an impossible date still gets the
    // locale reader before iDefault.
    if (ReadFixedDateTime(text, ' ', parts) && TryEncodeDateTime(parts, t))
        return t;
    return TryReadLocaleDateTime(text, t) ? t : iDefault;
}

std::string DateTimeToISO8601(bool omitZero, TDateTime t) {
    if (omitZero && t.Value == 0)
        return {};
    return FormatDateTimeEx("yyyy-mm-dd", t) + "T" + FormatDateTimeEx("hh:nn:ss", t);
}

TDateTime ISO8601ToDateTime(std::string_view text, TDateTime iDefault) {
    TDateTimeParts parts;
    // Another shape, such as one with a trailing Z, gives zero; iDefault is returned for the right
    // shape with an impossible date or time.
    if (!ReadFixedDateTime(text, 'T', parts))
        return TDateTime(0);
    return EncodeOrDefault(parts, iDefault);
}

} // namespace kestrova
