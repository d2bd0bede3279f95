#pragma once
// The tokens of the script language. Keywords and symbols are looked up in tables
// (token_table.h), so the lexer holds no list of words of its own.

#include "pascal/source_text.h"

#include <cstdint>
#include <string>

namespace kestrova::pascal {

enum class TTok : uint8_t {
    EndOfFile,
    Identifier,
    IntegerLiteral,
    RealLiteral,
    StringLiteral,
    Directive, // {$...}: only the preprocessor sees these
    // Reserved words.
    KwAnd, KwArray, KwAs, KwAsm, KwBegin, KwCase, KwClass, KwConst, KwConstructor, KwDestructor,
    KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept, KwExports, KwFile, KwFinalization, KwFinally,
    KwFor, KwFunction, KwGoto, KwIf, KwImplementation, KwIn, KwInherited, KwInitialization,
    KwInterface, KwIs, KwLabel, KwLibrary, KwMod, KwNil, KwNot, KwObject, KwOf, KwOr, KwPacked,
    KwProcedure, KwProgram, KwProperty, KwRaise, KwRecord, KwRepeat, KwResourcestring, KwSet,
    KwShl, KwShr, KwThen, KwThreadvar, KwTo, KwTry, KwType, KwUnit, KwUntil, KwUses, KwVar,
    KwWhile, KwWith, KwXor,
    // Symbols.
    Plus, Minus, Star, Slash, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Assign,
    Dot, DotDot, Comma, Semicolon, Colon, LParen, RParen, LBracket, RBracket, Caret, At,
};

struct TToken {
    TTok Kind = TTok::EndOfFile;
    TSourcePos Pos;
    // Identifier and keyword: the spelling as written. String literal: its value (UTF-8).
    // Real literal: the digits as written. Directive: the text between "{$" and the closer.
    std::string Text;
    uint64_t IntValue = 0;
    double RealValue = 0;
};

} // namespace kestrova::pascal
