#pragma once
// The one comparison "without regard to case" of the code base: UTF-8 texts compared code point
// by code point after Unicode simple case folding, so "Ä" and "ä" match in every locale.
// Bytes that are not valid UTF-8 compare as themselves, after every code point.

#include <string>
#include <string_view>

namespace kestrova {

char32_t FoldCase(char32_t codePoint);

// Negative, zero or positive as a sorts before, equal to or after b.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// The text with every code point folded: equal keys for texts that SameText calls equal.
std::string FoldText(std::string_view text);

// Ordering for maps keyed without regard to case.
struct TTextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

} // namespace kestrova
