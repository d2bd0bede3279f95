/*
 * Parses times of fixed width and cuts UTF-8 text without splitting characters. Both time parsers
 * use TwoDigitFields, which checks only the shape of the text and leaves the range of the values
 * to them.
 */
#include "playlist/storage/fixed_format_text.h"

#include <algorithm>
#include <vector>

namespace kestrova {

namespace {

// Fields of two digits separated by ":"; none when any field is not two digits.
std::optional<std::vector<int>> TwoDigitFields(std::string_view text, size_t fieldCount) {
    // Every field but the last is followed by a colon, so three fields need 3 * 3 - 1 = 8
    // characters and two need 5. This test also keeps the indexing below inside the text.
    if (text.size() != fieldCount * 3 - 1)
        return std::nullopt;
    std::vector<int> fields;
    for (size_t i = 0; i < fieldCount; ++i) {
        const char high = text[i * 3];
        const char low = text[i * 3 + 1];
        if (high < '0' || high > '9' || low < '0' || low > '9')
            return std::nullopt;
        if (i + 1 < fieldCount && text[i * 3 + 2] != ':')
            return std::nullopt;
        fields.push_back((high - '0') * 10 + (low - '0'));
    }
    return fields;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset of the code point with that index, or the text's size past its end.
size_t ByteOffsetOfCodePoint(std::string_view text, size_t index) {
    size_t offset = 0;
    for (size_t seen = 0; offset < text.size() && seen < index; ++seen) {
        // The first byte is stepped over whatever it is, so even a stray continuation byte cannot
        // stall the loop.
        ++offset;
        while (offset < text.size() && IsContinuationByte(text[offset]))
            ++offset;
    }
    return offset;
}

} // namespace

std::optional<TDateTime> ParseTimeOfDay(std::string_view text) {
    std::optional<std::vector<int>> fields = TwoDigitFields(text, 3);
    // The two forms differ in length, so a text can match only one of them.
    if (!fields)
        fields = TwoDigitFields(text, 2);
    if (!fields)
        return std::nullopt;
    const int second = fields->size() == 3 ? (*fields)[2] : 0;
    TDateTime result;
    // "25:00" passes the digit test, so out-of-range values are caught by the encoding and also
    // end as none.
    if (!TryEncodeTime((*fields)[0], (*fields)[1], second, 0, result))
        return std::nullopt;
    return result;
}

std::optional<double> ParseMinutesSeconds(std::string_view text) {
    std::optional<std::vector<int>> fields = TwoDigitFields(text, 2);
    if (!fields)
        return std::nullopt;
    // Neither field is limited to 59: "75:30" gives 75 * 60 + 30 = 4530 seconds.
    return (*fields)[0] * 60.0 + (*fields)[1];
}

std::string CopyCodePoints(std::string_view text, size_t first, size_t count) {
    const size_t begin = ByteOffsetOfCodePoint(text, first);
    // The second search starts at begin, so its result is relative to it. In a text of "a", a
    // two-byte letter and "b", first 1 and count 1 give begin 1 and end 1 + 2 = 3. When first lies
    // past the end, begin is the text's size and the result is empty.
    const size_t end = begin + ByteOffsetOfCodePoint(text.substr(begin), count);
    return std::string(text.substr(begin, end - begin));
}

std::string ForwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

} // namespace kestrova
