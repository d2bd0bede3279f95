/*
 * Walks two texts in step, folding one code point at a time, and stops at the first difference;
 * FoldText applies the same folding to build a key.
 */
#include "core/text_compare.h"

#include "core/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kestrova {

namespace {

struct TFoldPair {
    char32_t from, to;
};
// Must be sorted by from, since FoldCase finds entries by binary search.
constexpr TFoldPair kFoldTable[] = {
#include "core/internal/case_folding_table.inc"
};

// Invalid bytes sort after every code point and stay distinct from each other.
char32_t NextFolded(std::string_view text, size_t& pos) {
    char32_t cp;
    size_t start = pos;
    // 0x110000 is one past the last code point, so byte 0xFF becomes 0x1100FF and cannot equal a
    // real character.
    if (!DecodeUtf8(text, pos, cp)) return 0x110000 + static_cast<uint8_t>(text[start]);
    return FoldCase(cp);
}

} // namespace

char32_t FoldCase(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    auto it = std::lower_bound(std::begin(kFoldTable), std::end(kFoldTable), cp,
                               [](const TFoldPair& p, char32_t c) { return p.from < c; });
    return (it != std::end(kFoldTable) && it->from == cp) ? it->to : cp;
}

int CompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = NextFolded(a, i);
        char32_t y = NextFolded(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is a prefix of the other; the longer sorts later, "abc" after "ab".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string FoldText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t start = pos;
        char32_t cp;
        if (DecodeUtf8(text, pos, cp)) AppendUtf8(out, FoldCase(cp));
        else out += text[start];
    }
    return out;
}

} // namespace kestrova
