// Expressions by precedence climbing over the operator table: unary operators bind tightest,
// then multiplying, adding and relational operators, each level grouping from the left.

#include "pascal/internal/parser_engine.h"
#include "pascal/operator_table.h"
#include "pascal/parser.h"

namespace kestrova::pascal::internal {

// The tree walkers after the parser recurse once per level, so each link of a chain (a + a + ...
// or a.b.c...) is a level of nesting like a parenthesis, for as long as the chain is read: what
// follows in it (parentheses in a right operand) nests below it.
TParser::TChainDepth::~TChainDepth() {
    m_parser.m_exprDepth -= m_links;
}

void TParser::TChainDepth::AddLink(TSourcePos pos) {
    if (m_parser.m_exprDepth + 1 > kMaxNesting) m_parser.m_messages.Fatal(pos, "Nesting too deep");
    ++m_parser.m_exprDepth;
    ++m_links;
}

TExprPtr TParser::ParseExpression(int minPrecedence) {
    TExprPtr left = ParseUnary();
    TChainDepth chain(*this);
    for (;;) {
        const TBinaryOperatorInfo* info = FindBinaryOperator(Kind());
        if (!info || info->Precedence < minPrecedence) return left;
        TSourcePos pos = Tok().Pos;
        chain.AddLink(pos);
        Advance();
        TExprPtr right = ParseExpression(info->Precedence + 1);
        left = std::make_unique<TBinaryExpr>(pos, info->Op, std::move(left), std::move(right));
    }
}

TExprPtr TParser::ParseUnary() {
    const TUnaryOperatorInfo* info = FindUnaryOperator(Kind());
    if (!info) return ParsePostfix(ParsePrimary());
    TSourcePos pos = Tok().Pos;
    TNestGuard guard(*this, m_exprDepth, pos);
    Advance();
    return std::make_unique<TUnaryExpr>(pos, info->Op, ParseUnary());
}

TExprPtr TParser::ParsePrimary() {
    TSourcePos pos = Tok().Pos;
    TExprPtr result;
    switch (Kind()) {
    case TTok::Identifier: result = std::make_unique<TNameExpr>(pos, Tok().Text); break;
    case TTok::IntegerLiteral: result = std::make_unique<TIntegerExpr>(pos, Tok().IntValue); break;
    case TTok::RealLiteral: result = std::make_unique<TRealExpr>(pos, Tok().RealValue, Tok().Text); break;
    case TTok::StringLiteral: result = std::make_unique<TStringExpr>(pos, Tok().Text); break;
    case TTok::KwNil: result = std::make_unique<TNilExpr>(pos); break;
    case TTok::LParen: {
        TNestGuard guard(*this, m_exprDepth, pos);
        Advance();
        result = ParseExpression();
        Expect(TTok::RParen);
        return result;
    }
    case TTok::LBracket: return ParseSetConstructor();
    default: FailExpected("Expression");
    }
    Advance();
    return result;
}

// Field and method selection, calls and indexing, in any order: a.b(1)[2].c. Each is a link of
// the chain; the arguments of a call or an index nest below it.
TExprPtr TParser::ParsePostfix(TExprPtr base) {
    TChainDepth chain(*this);
    for (;;) {
        TSourcePos pos = Tok().Pos;
        if (Kind() != TTok::Dot && Kind() != TTok::LParen && Kind() != TTok::LBracket) return base;
        chain.AddLink(pos);
        if (Accept(TTok::Dot)) {
            TName field = ExpectIdentifier();
            base = std::make_unique<TFieldExpr>(pos, std::move(base), std::move(field));
        } else if (Accept(TTok::LParen)) {
            auto call = std::make_unique<TCallExpr>(pos, std::move(base));
            if (Kind() != TTok::RParen) {
                do call->Args.push_back(ParseExpression());
                while (Accept(TTok::Comma));
            }
            Expect(TTok::RParen);
            base = std::move(call);
        } else {
            Advance();
            auto index = std::make_unique<TIndexExpr>(pos, std::move(base));
            do index->Indices.push_back(ParseExpression());
            while (Accept(TTok::Comma));
            Expect(TTok::RBracket);
            base = std::move(index);
        }
    }
}

// [a, b..c]
TExprPtr TParser::ParseSetConstructor() {
    TSourcePos pos = Tok().Pos;
    TNestGuard guard(*this, m_exprDepth, pos);
    Expect(TTok::LBracket);
    auto set = std::make_unique<TSetExpr>(pos);
    if (Kind() != TTok::RBracket) {
        do {
            TSetElement element;
            element.Low = ParseExpression();
            if (Accept(TTok::DotDot)) element.High = ParseExpression();
            set->Elements.push_back(std::move(element));
        } while (Accept(TTok::Comma));
    }
    Expect(TTok::RBracket);
    return set;
}

} // namespace kestrova::pascal::internal
