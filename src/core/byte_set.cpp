/*
 * Converts byte sets and week-hour grids to and from their settings text. StrToByteSet strips
 * blanks, cuts at commas and gives each piece to AddPart, which raises on bad input, while the
 * grid reader accepts any text. What ByteSetToStr writes reads back as the same set.
 */
#include "core/byte_set.h"

#include "core/exceptions.h"
#include "core/translate.h"

#include <charconv>

namespace kestrova {

namespace {

// A run of digits as a number; numbers too long for 32 bits count as out of range.
bool ReadNumber(std::string_view digits, unsigned& value) {
    if (digits.empty())
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range)
        value = ~0u;
    return true;
}

[[noreturn]] void RaiseInvalidFormat() {
    throw EConvertError(_("Invalid ByteSet Format"));
}

void AddPart(std::string_view part, TByteSet& set) {
    unsigned first = 0, last = 0;
    if (ReadNumber(part, first)) {
        if (first > 255)
            throw ERangeError(_("Range check error"));
        set.set(first);
        return;
    }
    size_t dash = part.find('-');
    // "-5" fails on its empty first number, "1-2-3" on the dash left in its second. A range ending
    // above 255 is a format error here, whereas a single 300 is a range error.
    if (dash == std::string_view::npos || !ReadNumber(part.substr(0, dash), first) ||
        !ReadNumber(part.substr(dash + 1), last) || first >= last || last > 255)
        RaiseInvalidFormat();
    for (unsigned n = first; n <= last; ++n)
        set.set(n);
}

} // namespace

TByteSet StrToByteSet(std::string_view text) {
    std::string compact;
    // Blanks go before the split, so "1 2" reads as 12.
    for (char c : text)
        if (c != ' ')
            compact += c;
    TByteSet set;
    if (compact.empty())
        return set;
    std::string_view rest = compact;
    for (size_t start = 0;;) {
        size_t comma = rest.find(',', start);
        // Without a further comma the length is oversized and substr cuts it at the end. An empty
        // part, as in "1,,2" or "1,", raises.
        AddPart(rest.substr(start, comma - start), set);
        if (comma == std::string_view::npos)
            return set;
        start = comma + 1;
    }
}

std::string ByteSetToStr(const TByteSet& set) {
    std::string text;
    for (unsigned n = 0; n < 256; ++n) {
        if (!set.test(n))
            continue;
        unsigned last = n;
        // The bound keeps last + 1 within the 256 bits, as test() throws beyond them.
        while (last < 255 && set.test(last + 1))
            ++last;
        if (!text.empty())
            text += ", ";
        text += std::to_string(n);
        if (last > n)
            text += "-" + std::to_string(last);
        // Resumes after the run, so its members are not written twice.
        n = last;
    }
    return text;
}

std::string WeekHourGridToStr(const TWeekHourGrid& grid) {
    std::string text;
    for (bool cell : grid)
        text += cell ? '1' : '0';
    return text;
}

TWeekHourGrid StrToWeekHourGrid(std::string_view text, bool iDefault) {
    TWeekHourGrid grid;
    grid.fill(iDefault);
    // Stops at the shorter of the two, so surplus characters are ignored.
    for (size_t i = 0; i < text.size() && i < grid.size(); ++i)
        grid[i] = text[i] == '1';
    return grid;
}

} // namespace kestrova
