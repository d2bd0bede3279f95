// Type syntax: names, enumerations, subranges, sets, arrays, records and procedural types.
// Interfaces are declared by the host only.

#include "pascal/internal/parser_engine.h"
#include "pascal/operator_table.h"
#include "pascal/parser.h"

namespace kestrova::pascal::internal {

// Picks the grammar from the current token. The cases that call another method leave the opening
// keyword or parenthesis for it to consume, while the set case consumes its own. Element, field
// and result types come back through here, so the guard covers each level of nesting.
TTypePtr TParser::ParseType() {
    TNestGuard guard(*this, m_typeDepth, Tok().Pos);
    TSourcePos pos = Tok().Pos;
    switch (Kind()) {
    case TTok::LParen: return ParseEnumType();
    case TTok::KwPacked:
        Advance();
        // The word is checked and then dropped: the node returned for "packed array" does not
        // record it.
        if (Kind() != TTok::KwRecord && Kind() != TTok::KwArray) FailExpected("'record' or 'array'");
        return ParseType();
    case TTok::KwRecord: return ParseRecordType();
    case TTok::KwArray: return ParseArrayType();
    case TTok::KwSet: {
        Advance();
        Expect(TTok::KwOf);
        return std::make_unique<TSetType>(pos, ParseType());
    }
    case TTok::KwProcedure:
    case TTok::KwFunction: return ParseProceduralType();
    case TTok::KwInterface: Fail(pos, "Interface types are declared by the host, not in a script");
    case TTok::Identifier:
        // One token of lookahead tells a type name from a named low bound: "Integer;" is a name,
        // "First..Last" goes on to the subrange code.
        if (PeekNext().Kind != TTok::DotDot) {
            auto named = std::make_unique<TNamedType>(pos, Tok().Text);
            Advance();
            return named;
        }
        break;
    case TTok::IntegerLiteral:
    case TTok::StringLiteral:
    case TTok::Minus:
    case TTok::Plus: break;
    default: FailExpected("Type");
    }
    // A subrange: its bounds are constant expressions without relational operators, so that
    // "x: 1..9 = 5" keeps its initial value.
    TExprPtr low = ParseExpression(kPrecAdding);
    Expect(TTok::DotDot);
    TExprPtr high = ParseExpression(kPrecAdding);
    return std::make_unique<TSubrangeType>(pos, std::move(low), std::move(high));
}

TTypePtr TParser::ParseEnumType() {
    auto type = std::make_unique<TEnumType>(Tok().Pos);
    Expect(TTok::LParen);
    type->Values = ParseNameList();
    Expect(TTok::RParen);
    return type;
}

TTypePtr TParser::ParseRecordType() {
    auto type = std::make_unique<TRecordType>(Tok().Pos);
    Expect(TTok::KwRecord);
    // The semicolon before "end" is optional: without it the loop breaks, with it the next token
    // is no identifier and the loop ends.
    while (Kind() == TTok::Identifier) {
        TFieldDecl field;
        field.Names = ParseNameList();
        Expect(TTok::Colon);
        field.Type = ParseType();
        type->Fields.push_back(std::move(field));
        if (!Accept(TTok::Semicolon)) break;
    }
    Expect(TTok::KwEnd);
    return type;
}

TTypePtr TParser::ParseArrayType() {
    auto type = std::make_unique<TArrayType>(Tok().Pos);
    Expect(TTok::KwArray);
    if (Accept(TTok::LBracket)) {
        // Index types go through ParseType, so "[1..3, Boolean]" puts a subrange and a name on one
        // node. Empty brackets fail there, so an empty IndexTypes means that no brackets were
        // written.
        do type->IndexTypes.push_back(ParseType());
        while (Accept(TTok::Comma));
        Expect(TTok::RBracket);
    }
    Expect(TTok::KwOf);
    if (type->IndexTypes.empty() && Kind() == TTok::KwConst) {
        // "array of const": the open array of mixed values some host routines take.
        type->Element = std::make_unique<TNamedType>(Tok().Pos, "const");
        Advance();
    } else {
        type->Element = ParseType();
    }
    return type;
}

TTypePtr TParser::ParseProceduralType() {
    auto type = std::make_unique<TProceduralType>(Tok().Pos);
    // Must be read before Advance moves past the keyword.
    type->IsFunction = Kind() == TTok::KwFunction;
    Advance();
    if (Kind() == TTok::LParen) type->Params = ParseParams();
    if (type->IsFunction) {
        Expect(TTok::Colon);
        type->Result = ParseType();
    }
    // Tested after the result type, so in "function: procedure of object" the inner type has
    // already taken the suffix.
    if (Kind() == TTok::KwOf) {
        Advance();
        Expect(TTok::KwObject);
        type->OfObject = true;
    }
    return type;
}

} // namespace kestrova::pascal::internal
