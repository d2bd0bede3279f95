#pragma once
// Natural order: "track2" before "track10", "1.05" before "1.5", blanks ignored. Every sortable
// list column sorts with CompareNatural. Texts are UTF-8 and compared code point by code point;
// without CaseSensitive each code point is compared by its simple upper case.

#include <string_view>

namespace kestrova {

// -1, 0 or 1 as a sorts before, equal to or after b.
int StrNatCompare(std::string_view a, std::string_view b, bool caseSensitive = false);
inline int CompareNatural(std::string_view a, std::string_view b, bool caseSensitive = false) {
    return StrNatCompare(a, b, caseSensitive);
}

bool IsDigitChar(char32_t c);
// Code points 1 to 32.
bool IsSpaceChar(char32_t c);
char32_t UpCaseChar(char32_t c);

} // namespace kestrova
