#pragma once
// The recursive-descent parser behind ParseProgram and ParseDeclaration. Its parts are split by
// what they read: declarations (parser.cpp), types, statements and expressions.

#include "pascal/ast.h"
#include "pascal/pascal_message.h"
#include "pascal/preprocessor.h"

#include <initializer_list>
#include <memory>
#include <optional>

namespace kestrova::pascal::internal {

// Unwinds to the nearest place that can resynchronise (a statement list, a declaration); the
// error is already reported.
struct TSyntaxError {};

class TParser {
public:
    TParser(TPreprocessor& source, TPascalMessages& messages);

    void ParseProgram(TProgram& program);
    void ParseDeclarationText(std::unique_ptr<TRoutineHeading>& oRoutine, TTypePtr& oType);

private:
    // Counts one level of nesting for as long as it lives; past kMaxNesting the compile stops.
    class TNestGuard {
    public:
        TNestGuard(TParser& parser, int& depth, TSourcePos pos);
        ~TNestGuard() { --m_depth; }
        TNestGuard(const TNestGuard&) = delete;
        TNestGuard& operator=(const TNestGuard&) = delete;

    private:
        int& m_depth;
    };

    // The links of one operator or selector chain, each a level of expression nesting.
    class TChainDepth {
    public:
        explicit TChainDepth(TParser& parser) : m_parser(parser) {}
        ~TChainDepth();
        TChainDepth(const TChainDepth&) = delete;
        TChainDepth& operator=(const TChainDepth&) = delete;
        void AddLink(TSourcePos pos);

    private:
        TParser& m_parser;
        int m_links = 0;
    };

    // Tokens.
    TTok Kind() const { return m_tok.Kind; }
    const TToken& Tok() const { return m_tok; }
    const TToken& PeekNext();
    void Advance();
    bool Accept(TTok kind);
    void Expect(TTok kind);
    TName ExpectIdentifier();
    bool IsWord(std::string_view upperName) const; // an identifier used as a directive word
    void Report(TSourcePos pos, std::string text);
    [[noreturn]] void FailExpected(const std::string& what);
    [[noreturn]] void Fail(TSourcePos pos, std::string text);
    void SkipPast(std::initializer_list<TTok> stops, bool consumeSemicolon);

    // Declarations (parser.cpp).
    void ParseUses(TProgram& program);
    void ParseBlock(TBlock& block);
    void ParseSection(TBlock& block, TDeclPtr (TParser::*parseOne)());
    TDeclPtr ParseConstDecl();
    TDeclPtr ParseTypeDecl();
    TDeclPtr ParseVarDecl();
    void SkipToDeclaration(bool consumeSemicolon);
    TDeclPtr ParseRoutine();
    void ParseHeadingRest(TRoutineHeading& heading, bool declarationText);
    void ParseRoutineDirectives(TRoutineHeading& heading, bool declarationText);
    std::vector<TParamGroup> ParseParams();
    std::vector<TName> ParseNameList();

    // Types (parser_types.cpp).
    TTypePtr ParseType();
    TTypePtr ParseRecordType();
    TTypePtr ParseArrayType();
    TTypePtr ParseProceduralType();
    TTypePtr ParseEnumType();

    // Statements (parser_statements.cpp).
    std::unique_ptr<TCompoundStmt> ParseCompound();
    TStmtList ParseStatementList();
    TStmtPtr ParseStatement();
    TStmtPtr ParseSimpleStatement();
    TStmtPtr ParseIf();
    TStmtPtr ParseCase();
    TStmtPtr ParseFor();
    TStmtPtr ParseWhile();
    TStmtPtr ParseRepeat();
    TStmtPtr ParseWith();
    TStmtPtr ParseTry();
    TStmtPtr ParseRaise();
    void ParseExceptPart(TTryExceptStmt& statement);
    void ExpectEnd();
    void SkipStatement();

    // Expressions (parser_expressions.cpp).
    TExprPtr ParseExpression(int minPrecedence = 1);
    TExprPtr ParseUnary();
    TExprPtr ParsePrimary();
    TExprPtr ParsePostfix(TExprPtr base);
    TExprPtr ParseSetConstructor();

    TPreprocessor& m_source;
    TPascalMessages& m_messages;
    TToken m_tok;
    std::optional<TToken> m_next;
    std::optional<TSourcePos> m_lastError;
    int m_exprDepth = 0;
    int m_stmtDepth = 0;
    int m_typeDepth = 0;
};

} // namespace kestrova::pascal::internal
