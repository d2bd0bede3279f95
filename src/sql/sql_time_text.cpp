/*
 * Turns date-times into fixed-width text and parses such text back. Writing decodes the value into
 * its parts and formats them. Reading moves one position through the text with digit and character
 * readers that advance it only on success, then leaves the parts to the encode functions, whose
 * refusal becomes the result.
 */
#include "sql/sql_time_text.h"

#include "core/format.h"

#include <cmath>
#include <cstdio>

namespace kestrova {

namespace {

// Reads exactly `width` digits at pos.
bool ReadSQLTextDigits(std::string_view text, size_t& pos, size_t width, int& oValue) {
    if (pos + width > text.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += width;
    oValue = value;
    return true;
}

bool ExpectSQLTextChar(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// "HH:MM:SS" with an optional fraction of 1 to 3 digits (more are cut off) at pos.
bool ReadSQLTextTime(std::string_view text, size_t& pos, TDateTimeParts& parts) {
    if (!ReadSQLTextDigits(text, pos, 2, parts.Hour) || !ExpectSQLTextChar(text, pos, ':') ||
        !ReadSQLTextDigits(text, pos, 2, parts.Minute) || !ExpectSQLTextChar(text, pos, ':') ||
        !ReadSQLTextDigits(text, pos, 2, parts.Second))
        return false;
    parts.MilliSecond = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        // The scale falls 100, 10, 1, 0, so ".25" gives 200 + 50 = 250 ms, and in ".1239" the 9 is
        // passed over without being added.
        int scale = 100;
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits < 3)
                parts.MilliSecond += (text[pos] - '0') * scale;
            scale /= 10;
            ++digits;
            ++pos;
        }
        // A point needs at least one digit after it: "12:30:00." is refused.
        if (digits == 0)
            return false;
    }
    return true;
}

} // namespace

std::string TimestampToSQLText(TDateTime iValue) {
    TDateTimeParts p = DecodeDateTime(iValue);
    std::string text =
        Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
    if (p.MilliSecond != 0)
        text += Format(".%.3d", p.MilliSecond);
    return text;
}

std::string TimeToSQLText(TDateTime iValue) {
    TDateTimeParts p = DecodeDateTime(iValue);
    // Milliseconds are dropped, not rounded: 12:30:15.750 becomes "12:30:15".
    return Format("%.2d:%.2d:%.2d", p.Hour, p.Minute, p.Second);
}

bool TrySQLTextToDateTime(std::string_view iText, TDateTime& oValue) {
    TDateTimeParts parts;
    size_t pos = 0;
    // The third character tells the forms apart: "12:30:00" has a colon there, a date such as
    // "2024-05-01" a digit.
    if (iText.size() >= 3 && iText[2] == ':') {
        // A time of day alone.
        if (!ReadSQLTextTime(iText, pos, parts) || pos != iText.size())
            return false;
        TDateTime t;
        if (!TryEncodeTime(parts.Hour, parts.Minute, parts.Second, parts.MilliSecond, t))
            return false;
        oValue = t;
        return true;
    }
    if (!ReadSQLTextDigits(iText, pos, 4, parts.Year) || !ExpectSQLTextChar(iText, pos, '-') ||
        !ReadSQLTextDigits(iText, pos, 2, parts.Month) || !ExpectSQLTextChar(iText, pos, '-') ||
        !ReadSQLTextDigits(iText, pos, 2, parts.Day))
        return false;
    parts.Hour = parts.Minute = parts.Second = parts.MilliSecond = 0;
    if (pos < iText.size()) {
        if (iText[pos] != ' ' && iText[pos] != 'T')
            return false;
        ++pos;
        // The time must end the text, so a zone suffix as in "12:30:00Z" makes it invalid.
        if (!ReadSQLTextTime(iText, pos, parts) || pos != iText.size())
            return false;
    }
    return TryEncodeDateTime(parts, oValue);
}

} // namespace kestrova
