/*
 * Two compile-time tables tie operator tokens to tree operators, and small lookups search them in
 * both directions. The expression parser asks by token, and a null answer tells it that the token
 * is no operator of that kind, which is how it finds the end of an expression. The other direction
 * starts from a tree operator and returns its row by reference, with no null to test. The check at
 * the end runs during compilation and is what lets that direction dereference unchecked.
 */
#pragma once
// Pascal's binary operators and their precedence, as data. Four levels: the unary operators
// (not, -, +, @) bind tightest, then the multiplying operators, the adding operators, and the
// relational operators last; operators of one level group from the left.

#include "pascal/ast.h"
#include "pascal/token.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrova::pascal {

// A larger number binds tighter. ParseExpression reads a right operand with the operator's own
// level plus one: in a - b - c the operand after the first "-" accepts only level 3 and up, so the
// second "-" returns to the outer loop and gives (a - b) - c.
enum TPrecedence : int { kPrecRelational = 1, kPrecAdding = 2, kPrecMultiplying = 3 };

struct TBinaryOperatorInfo {
    TTok Token;
    TBinaryOp Op;
    int Precedence;
    std::string_view Spelling;
};

inline constexpr std::array kBinaryOperators = {
    TBinaryOperatorInfo{TTok::Star, TBinaryOp::boMultiply, kPrecMultiplying, "*"},
    TBinaryOperatorInfo{TTok::Slash, TBinaryOp::boDivide, kPrecMultiplying, "/"},
    TBinaryOperatorInfo{TTok::KwDiv, TBinaryOp::boIntDiv, kPrecMultiplying, "div"},
    TBinaryOperatorInfo{TTok::KwMod, TBinaryOp::boMod, kPrecMultiplying, "mod"},
    TBinaryOperatorInfo{TTok::KwAnd, TBinaryOp::boAnd, kPrecMultiplying, "and"},
    TBinaryOperatorInfo{TTok::KwShl, TBinaryOp::boShl, kPrecMultiplying, "shl"},
    TBinaryOperatorInfo{TTok::KwShr, TBinaryOp::boShr, kPrecMultiplying, "shr"},
    TBinaryOperatorInfo{TTok::KwAs, TBinaryOp::boAs, kPrecMultiplying, "as"},
    TBinaryOperatorInfo{TTok::Plus, TBinaryOp::boAdd, kPrecAdding, "+"},
    TBinaryOperatorInfo{TTok::Minus, TBinaryOp::boSubtract, kPrecAdding, "-"},
    TBinaryOperatorInfo{TTok::KwOr, TBinaryOp::boOr, kPrecAdding, "or"},
    TBinaryOperatorInfo{TTok::KwXor, TBinaryOp::boXor, kPrecAdding, "xor"},
    TBinaryOperatorInfo{TTok::Equal, TBinaryOp::boEqual, kPrecRelational, "="},
    TBinaryOperatorInfo{TTok::NotEqual, TBinaryOp::boNotEqual, kPrecRelational, "<>"},
    TBinaryOperatorInfo{TTok::Less, TBinaryOp::boLess, kPrecRelational, "<"},
    TBinaryOperatorInfo{TTok::LessEqual, TBinaryOp::boLessEqual, kPrecRelational, "<="},
    TBinaryOperatorInfo{TTok::Greater, TBinaryOp::boGreater, kPrecRelational, ">"},
    TBinaryOperatorInfo{TTok::GreaterEqual, TBinaryOp::boGreaterEqual, kPrecRelational, ">="},
    TBinaryOperatorInfo{TTok::KwIn, TBinaryOp::boIn, kPrecRelational, "in"},
    TBinaryOperatorInfo{TTok::KwIs, TBinaryOp::boIs, kPrecRelational, "is"},
};

struct TUnaryOperatorInfo {
    TTok Token;
    TUnaryOp Op;
    std::string_view Spelling;
};

// Minus and Plus stand in both tables. Position decides between them: where an operand must start
// this table is asked, after an operand the binary one.
inline constexpr std::array kUnaryOperators = {
    TUnaryOperatorInfo{TTok::KwNot, TUnaryOp::uoNot, "not "},
    TUnaryOperatorInfo{TTok::Minus, TUnaryOp::uoNegate, "-"},
    TUnaryOperatorInfo{TTok::Plus, TUnaryOp::uoPlus, "+"},
    TUnaryOperatorInfo{TTok::At, TUnaryOp::uoAddressOf, "@"},
};

// The entry of table whose member field equals key, or null.
template <typename TTable, typename TKey, typename TEntry = typename TTable::value_type>
constexpr const TEntry* FindOperatorEntry(const TTable& table, TKey TEntry::*field, TKey key) {
    // A linear search where the first match wins, so a second row with the same token or operator
    // would not be found.
    for (const auto& entry : table)
        if (entry.*field == key) return &entry;
    return nullptr;
}

constexpr const TBinaryOperatorInfo* FindBinaryOperator(TTok token) {
    return FindOperatorEntry(kBinaryOperators, &TBinaryOperatorInfo::Token, token);
}
// Dereferences without a test, so op must be an operator covered by the static_assert below.
constexpr const TBinaryOperatorInfo& BinaryOperatorInfo(TBinaryOp op) {
    return *FindOperatorEntry(kBinaryOperators, &TBinaryOperatorInfo::Op, op);
}
constexpr const TUnaryOperatorInfo* FindUnaryOperator(TTok token) {
    return FindOperatorEntry(kUnaryOperators, &TUnaryOperatorInfo::Token, token);
}
constexpr const TUnaryOperatorInfo& UnaryOperatorInfo(TUnaryOp op) {
    return *FindOperatorEntry(kUnaryOperators, &TUnaryOperatorInfo::Op, op);
}

// Every operator of the tree has its row, so the printer and the later passes find it.
static_assert([] {
    // The bounds are the enumerators boIs here and uoAddressOf below. An operator numbered after
    // them is outside the check until the bound is moved.
    for (int op = 0; op <= static_cast<int>(TBinaryOp::boIs); ++op)
        if (std::none_of(kBinaryOperators.begin(), kBinaryOperators.end(),
                         [op](const auto& entry) { return entry.Op == static_cast<TBinaryOp>(op); }))
            return false;
    for (int op = 0; op <= static_cast<int>(TUnaryOp::uoAddressOf); ++op)
        if (std::none_of(kUnaryOperators.begin(), kUnaryOperators.end(),
                         [op](const auto& entry) { return entry.Op == static_cast<TUnaryOp>(op); }))
            return false;
    return true;
}());

} // namespace kestrova::pascal
