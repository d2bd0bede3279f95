/*
 * Parses a typed date with an optional time into a TDateTime. The text is cut at its first blank:
 * ReadDate takes the left part, ReadTime the rest, and both use SplitNumbers. They check form and
 * digit counts; the assembled parts then go to TryEncodeDateTime, whose answer is the result.
 */
#include "core/internal/date_time_reader.h"

#include "core/ascii_text.h"

#include <charconv>
#include <vector>

namespace kestrova {

namespace {

// The numbers between the separators, each of 1 to maxDigits digits.
bool SplitNumbers(std::string_view text, char separator, size_t maxDigits, std::vector<int>& out) {
    for (size_t start = 0;;) {
        size_t end = text.find(separator, start);
        std::string_view part = text.substr(start, end - start);
        int value = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The empty test comes first because front() needs a character. from_chars accepts a minus
        // sign, hence the test for it, and stopping before the end means a stray character.
        if (part.empty() || part.size() > maxDigits || ec != std::errc() ||
            p != part.data() + part.size() || part.front() == '-')
            return false;
        out.push_back(value);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool ReadDate(std::string_view text, TDateTimeParts& parts) {
    static constexpr struct {
        char Separator;
        size_t Year, Month, Day; // positions of the fields
    } kForms[] = {{'-', 0, 1, 2}, {'.', 2, 1, 0}, {'/', 2, 0, 1}};
    for (const auto& form : kForms) {
        // The first separator found fixes the form, with no second try. "03.05.2024" is 3 May,
        // "03/05/2024" is 5 March.
        if (text.find(form.Separator) == std::string_view::npos)
            continue;
        std::vector<int> n;
        if (!SplitNumbers(text, form.Separator, 4, n) || n.size() != 3)
            return false;
        parts.Year = n[form.Year];
        parts.Month = n[form.Month];
        parts.Day = n[form.Day];
        return true;
    }
    return false;
}

bool ReadTime(std::string_view text, TDateTimeParts& parts) {
    int afternoon = -1; // -1: a 24-hour text, 0: AM, 1: PM
    if (text.size() > 2) {
        std::string_view marker = text.substr(text.size() - 2);
        if (SameTextAscii(marker, "AM") || SameTextAscii(marker, "PM")) {
            afternoon = SameTextAscii(marker, "PM") ? 1 : 0;
            text = TrimBlanks(text.substr(0, text.size() - 2));
        }
    }
    std::vector<int> n;
    if (!SplitNumbers(text, ':', 2, n) || n.size() < 2 || n.size() > 3)
        return false;
    parts.Hour = n[0];
    parts.Minute = n[1];
    parts.Second = n.size() == 3 ? n[2] : 0;
    if (afternoon >= 0) {
        if (parts.Hour < 1 || parts.Hour > 12)
            return false;
        // The remainder makes 12 count as 0: 12:30 AM becomes 0:30, 12:30 PM stays 12:30 and 1:05
        // PM becomes 13:05.
        parts.Hour = parts.Hour % 12 + (afternoon ? 12 : 0);
    }
    return true;
}

} // namespace

bool TryReadLocaleDateTime(std::string_view text, TDateTime& out) {
    text = TrimBlanks(text);
    size_t blank = text.find(' ');
    TDateTimeParts parts;
    // A date without a time means midnight.
    parts.Hour = parts.Minute = parts.Second = parts.MilliSecond = 0;
    if (!ReadDate(text.substr(0, blank), parts))
        return false;
    if (blank != std::string_view::npos && !ReadTime(TrimBlanks(text.substr(blank + 1)), parts))
        return false;
    return TryEncodeDateTime(parts, out);
}

} // namespace kestrova
