#pragma once
// The keyword and symbol tables, and how tokens are named in messages.

#include "pascal/token.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::pascal {

struct TSymbolEntry {
    std::string_view Text;
    TTok Kind;
};

// The reserved word spelled upperName (upper-case), if it is one.
std::optional<TTok> FindKeyword(std::string_view upperName);
// Symbols, longest first, so the first that matches is the right one.
std::span<const TSymbolEntry> SymbolTable();

// "identifier", "integer", "'begin'", "';'", "end of file": how "X expected but Y found" names
// a token.
std::string DescribeToken(TTok kind);

std::string UpperAscii(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

} // namespace kestrova::pascal
