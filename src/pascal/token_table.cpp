/*
 * Holds the fixed tables of reserved words and symbols, and the ASCII case folding that goes with
 * them. Keywords are found by binary search over upper-case names, so a caller folds a word, for
 * instance with UpperAscii, before asking FindKeyword. The symbols are handed out as a whole table
 * for the caller to match against. Both tables are also read backwards, from kind to spelling, to
 * name a token in a message. All data is constant, so nothing here depends on an order of calls.
 */
#include "pascal/token_table.h"

#include <algorithm>
#include <array>

namespace kestrova::pascal {

namespace {

struct TKeywordEntry {
    std::string_view Upper;
    TTok Kind;
};

// Sorted by name for the binary search.
constexpr std::array kPascalKeywords = {
    TKeywordEntry{"AND", TTok::KwAnd},
    TKeywordEntry{"ARRAY", TTok::KwArray},
    TKeywordEntry{"AS", TTok::KwAs},
    TKeywordEntry{"ASM", TTok::KwAsm},
    TKeywordEntry{"BEGIN", TTok::KwBegin},
    TKeywordEntry{"CASE", TTok::KwCase},
    TKeywordEntry{"CLASS", TTok::KwClass},
    TKeywordEntry{"CONST", TTok::KwConst},
    TKeywordEntry{"CONSTRUCTOR", TTok::KwConstructor},
    TKeywordEntry{"DESTRUCTOR", TTok::KwDestructor},
    TKeywordEntry{"DIV", TTok::KwDiv},
    TKeywordEntry{"DO", TTok::KwDo},
    TKeywordEntry{"DOWNTO", TTok::KwDownto},
    TKeywordEntry{"ELSE", TTok::KwElse},
    TKeywordEntry{"END", TTok::KwEnd},
    TKeywordEntry{"EXCEPT", TTok::KwExcept},
    TKeywordEntry{"EXPORTS", TTok::KwExports},
    TKeywordEntry{"FILE", TTok::KwFile},
    TKeywordEntry{"FINALIZATION", TTok::KwFinalization},
    TKeywordEntry{"FINALLY", TTok::KwFinally},
    TKeywordEntry{"FOR", TTok::KwFor},
    TKeywordEntry{"FUNCTION", TTok::KwFunction},
    TKeywordEntry{"GOTO", TTok::KwGoto},
    TKeywordEntry{"IF", TTok::KwIf},
    TKeywordEntry{"IMPLEMENTATION", TTok::KwImplementation},
    TKeywordEntry{"IN", TTok::KwIn},
    TKeywordEntry{"INHERITED", TTok::KwInherited},
    TKeywordEntry{"INITIALIZATION", TTok::KwInitialization},
    TKeywordEntry{"INTERFACE", TTok::KwInterface},
    TKeywordEntry{"IS", TTok::KwIs},
    TKeywordEntry{"LABEL", TTok::KwLabel},
    TKeywordEntry{"LIBRARY", TTok::KwLibrary},
    TKeywordEntry{"MOD", TTok::KwMod},
    TKeywordEntry{"NIL", TTok::KwNil},
    TKeywordEntry{"NOT", TTok::KwNot},
    TKeywordEntry{"OBJECT", TTok::KwObject},
    TKeywordEntry{"OF", TTok::KwOf},
    TKeywordEntry{"OR", TTok::KwOr},
    TKeywordEntry{"PACKED", TTok::KwPacked},
    TKeywordEntry{"PROCEDURE", TTok::KwProcedure},
    TKeywordEntry{"PROGRAM", TTok::KwProgram},
    TKeywordEntry{"PROPERTY", TTok::KwProperty},
    TKeywordEntry{"RAISE", TTok::KwRaise},
    TKeywordEntry{"RECORD", TTok::KwRecord},
    TKeywordEntry{"REPEAT", TTok::KwRepeat},
    TKeywordEntry{"RESOURCESTRING", TTok::KwResourcestring},
    TKeywordEntry{"SET", TTok::KwSet},
    TKeywordEntry{"SHL", TTok::KwShl},
    TKeywordEntry{"SHR", TTok::KwShr},
    TKeywordEntry{"THEN", TTok::KwThen},
    TKeywordEntry{"THREADVAR", TTok::KwThreadvar},
    TKeywordEntry{"TO", TTok::KwTo},
    TKeywordEntry{"TRY", TTok::KwTry},
    TKeywordEntry{"TYPE", TTok::KwType},
    TKeywordEntry{"UNIT", TTok::KwUnit},
    TKeywordEntry{"UNTIL", TTok::KwUntil},
    TKeywordEntry{"USES", TTok::KwUses},
    TKeywordEntry{"VAR", TTok::KwVar},
    TKeywordEntry{"WHILE", TTok::KwWhile},
    TKeywordEntry{"WITH", TTok::KwWith},
    TKeywordEntry{"XOR", TTok::KwXor},
};

// The two-character symbols stand before the single ones. Whoever takes the first entry that
// matches thus reads ":=" as one token and not as ":" followed by "=", so a new longer symbol
// belongs at the front.
constexpr std::array kPascalSymbols = {
    TSymbolEntry{":=", TTok::Assign},    TSymbolEntry{"<=", TTok::LessEqual},
    TSymbolEntry{">=", TTok::GreaterEqual}, TSymbolEntry{"<>", TTok::NotEqual},
    TSymbolEntry{"..", TTok::DotDot},    TSymbolEntry{"+", TTok::Plus},
    TSymbolEntry{"-", TTok::Minus},      TSymbolEntry{"*", TTok::Star},
    TSymbolEntry{"/", TTok::Slash},      TSymbolEntry{"=", TTok::Equal},
    TSymbolEntry{"<", TTok::Less},       TSymbolEntry{">", TTok::Greater},
    TSymbolEntry{".", TTok::Dot},        TSymbolEntry{",", TTok::Comma},
    TSymbolEntry{";", TTok::Semicolon},  TSymbolEntry{":", TTok::Colon},
    TSymbolEntry{"(", TTok::LParen},     TSymbolEntry{")", TTok::RParen},
    TSymbolEntry{"[", TTok::LBracket},   TSymbolEntry{"]", TTok::RBracket},
    TSymbolEntry{"^", TTok::Caret},      TSymbolEntry{"@", TTok::At},
};

// The comparison is strict, so a word entered twice fails as well as one out of order.
constexpr bool KeywordsSorted() {
    for (size_t i = 1; i < kPascalKeywords.size(); ++i)
        if (!(kPascalKeywords[i - 1].Upper < kPascalKeywords[i].Upper)) return false;
    return true;
}
// A misplaced keyword stops the build here; otherwise the binary search could silently miss words.
static_assert(KeywordsSorted());

} // namespace

// Expects the name in upper case: "begin" is not found, "BEGIN" is.
std::optional<TTok> FindKeyword(std::string_view upperName) {
    auto it = std::lower_bound(kPascalKeywords.begin(), kPascalKeywords.end(), upperName,
                               [](const TKeywordEntry& e, std::string_view n) { return e.Upper < n; });
    // lower_bound only gives the first entry not less than the name, so the match must still be
    // checked: "BEG" lands on BEGIN and is rejected. A name after XOR lands on the end, which must
    // not be read.
    if (it != kPascalKeywords.end() && it->Upper == upperName) return it->Kind;
    return std::nullopt;
}

std::span<const TSymbolEntry> SymbolTable() {
    // The span points at a constexpr array of static storage, so it stays valid for the whole run.
    return kPascalSymbols;
}

std::string DescribeToken(TTok kind) {
    switch (kind) {
    case TTok::EndOfFile: return "end of file";
    case TTok::Identifier: return "identifier";
    case TTok::IntegerLiteral: return "integer";
    case TTok::RealLiteral: return "real number";
    case TTok::StringLiteral: return "string";
    case TTok::Directive: return "directive";
    default: break;
    }
    // A linear search, because the table is sorted by name and not by kind.
    for (const auto& k : kPascalKeywords)
        if (k.Kind == kind) {
            std::string lower(k.Upper);
            // Shifts each character without a test, which works because keywords consist of the
            // letters A to Z only. An entry with a digit or an underscore would come out garbled.
            for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
            return "'" + lower + "'";
        }
    for (const auto& s : kPascalSymbols)
        if (s.Kind == kind) return "'" + std::string(s.Text) + "'";
    // Reached only by a kind that has neither a case above nor an entry in one of the tables.
    return "token";
}

// Changes only the bytes a to z, so the length stays the same and the bytes of non-ASCII UTF-8
// letters pass through untouched, whatever the locale.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool SameName(std::string_view a, std::string_view b) {
    // Equal lengths are also what allows the loop to index b by the size of a.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds each pair as it goes, without building upper-case copies. TNameEqual relies on
        // this, so the folding must stay the same as in TNameHash.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

} // namespace kestrova::pascal
