/*
 * Turns item properties into text and back: artist lists, colours and fixed times. The parsers
 * take the whole text or nothing: a bad colour returns false and leaves the output untouched, a
 * bad time gives a default TDateTime. ReadField eats digits from the front of the caller's view,
 * so the time parser works through its text from left to right.
 */
#include "playlist/internal/item_texts.h"

#include "core/format_date_time.h"

#include <charconv>

namespace kestrova {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A number of one or two digits followed by end or the separator.
bool ReadField(std::string_view& text, int maximum, int& oValue) {
    size_t digits = 0;
    // Counting up to three digits is enough to tell that a field is too long: "123" is refused,
    // not read as 12.
    while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 2)
        return false;
    std::from_chars(text.data(), text.data() + digits, oValue);
    text.remove_prefix(digits);
    return oValue <= maximum;
}

} // namespace

std::string JoinArtists(const TStringListEx& artists) {
    std::string result;
    for (int32_t i = 0; i < artists.Count(); ++i) {
        const std::string& artist = artists.Get(i);
        // Skipped before the separator is added, so "A", "" and "B" give "A/B" without a double
        // slash.
        if (artist.empty())
            continue;
        if (!result.empty())
            result += "/";
        result += artist;
    }
    return result;
}

bool TryReadItemColor(std::string_view text, TColor& oColor) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        int digit = HexDigit(text[i]);
        if (digit < 0)
            return false;
        rgb = rgb * 16 + static_cast<uint32_t>(digit);
    }
    // Red is the first byte of the text and the low byte of the colour.
    uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    // "#FF8000" has red FF, green 80 and blue 00, which gives the colour value 0x0080FF.
    oColor = static_cast<TColor>(red | (green << 8) | (blue << 16));
    return true;
}

std::string FixTimeToStr(TDateTime value) {
    return FormatDateTimeEx("hh:nn:ss", value);
}

TDateTime StrToFixTime(std::string_view text) {
    int hour = 0, minute = 0, second = 0;
    // The hour must be followed by a colon, so "12" alone is refused.
    if (!ReadField(text, 23, hour) || text.empty() || text.front() != ':')
        return TDateTime();
    text.remove_prefix(1);
    if (!ReadField(text, 59, minute))
        return TDateTime();
    // Seconds may be left out: "7:05" reads as 07:05:00. A trailing colon as in "7:05:" is
    // refused, because ReadField then finds no digit.
    if (!text.empty()) {
        if (text.front() != ':')
            return TDateTime();
        text.remove_prefix(1);
        if (!ReadField(text, 59, second) || !text.empty())
            return TDateTime();
    }
    TDateTime result;
    return TryEncodeTime(hour, minute, second, 0, result) ? result : TDateTime();
}

} // namespace kestrova
