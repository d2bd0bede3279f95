// Statements. A statement list is where the parser resynchronises after an error: it skips to
// the next ";" or "end" and goes on, so one compile reports every error of a text.

#include "pascal/internal/parser_engine.h"
#include "pascal/parser.h"
#include "pascal/token_table.h"

namespace kestrova::pascal::internal {

namespace {

// Tokens that close a list. The list leaves them in place, and its caller checks that the right
// one came. "else" is not among them: case branches and handlers read a single statement, so a
// list meets "else" only as a stray token.
bool EndsStatementList(TTok kind) {
    return kind == TTok::KwEnd || kind == TTok::KwUntil || kind == TTok::KwExcept || kind == TTok::KwFinally ||
           kind == TTok::EndOfFile;
}

// Tokens after which a missing ";" is the likely fault, so parsing goes on with the next
// statement instead of skipping it.
bool StartsStatement(TTok kind) {
    // In "a := 1 b := 2" the missing ";" is reported at b, and "b := 2" is then read as a
    // statement of its own.
    switch (kind) {
    case TTok::Identifier:
    case TTok::KwBegin:
    case TTok::KwIf:
    case TTok::KwCase:
    case TTok::KwFor:
    case TTok::KwWhile:
    case TTok::KwRepeat:
    case TTok::KwWith:
    case TTok::KwTry:
    case TTok::KwRaise: return true;
    default: return false;
    }
}

// The forms that may stand alone as a call. "a.b" and "a[1]" pass, "a + 1" does not. Parentheses
// leave no node in the tree, so "(a)" counts as the name a. Whether the thing can be called is not
// decided here.
bool IsStatementExpression(TExprKind kind) {
    return kind == TExprKind::ekName || kind == TExprKind::ekCall || kind == TExprKind::ekField ||
           kind == TExprKind::ekIndex;
}

} // namespace

void TParser::SkipStatement() {
    // The ";" is a stop and is not consumed, because the callers test for it themselves to decide
    // whether to go on.
    SkipPast({TTok::Semicolon, TTok::KwEnd, TTok::KwUntil, TTok::KwExcept, TTok::KwFinally}, false);
}

TStmtList TParser::ParseStatementList() {
    TStmtList list;
    for (;;) {
        try {
            // An empty statement in a list (";;", "; end") means nothing: the list leaves it out.
            TStmtPtr statement = ParseStatement();
            if (statement->Kind != TStmtKind::skEmpty) list.push_back(std::move(statement));
        } catch (const TSyntaxError&) {
            // The faulty statement is left out of the list; those before it stay.
            SkipStatement();
        }
        if (Accept(TTok::Semicolon)) continue;
        if (EndsStatementList(Kind())) return list;
        Report(Tok().Pos, "';' expected but " + DescribeToken(Kind()) + " found");
        if (StartsStatement(Kind())) continue;
        // The loop cannot stall here: the skip ends at ";" which is accepted next, or at a token
        // that closes the list.
        SkipStatement();
        Accept(TTok::Semicolon);
        if (EndsStatementList(Kind())) return list;
    }
}

void TParser::ExpectEnd() {
    Expect(TTok::KwEnd);
}

std::unique_ptr<TCompoundStmt> TParser::ParseCompound() {
    auto compound = std::make_unique<TCompoundStmt>(Tok().Pos);
    Expect(TTok::KwBegin);
    for (;;) {
        // Each round appends to the same Body, so statements before and after a stray token end up
        // in one block.
        for (auto& statement : ParseStatementList()) compound->Body.push_back(std::move(statement));
        // Set before Accept moves on, so that it holds the place of "end" itself.
        compound->EndPos = Tok().Pos;
        if (Accept(TTok::KwEnd)) return compound;
        // A stray "until", "except" or "finally": reported and passed over, the block goes on.
        Report(Tok().Pos, "'end' expected but " + DescribeToken(Kind()) + " found");
        // No "end" can follow any more, and Advance would not get past this token.
        if (Kind() == TTok::EndOfFile) throw TSyntaxError{};
        Advance();
    }
}

TStmtPtr TParser::ParseStatement() {
    // Held while the inner statement is read, so nesting adds up along "else if" chains too: in
    // "if a then x else if b then y else if c then z" the third "if" lies two levels below the
    // first.
    TNestGuard guard(*this, m_stmtDepth, Tok().Pos);
    switch (Kind()) {
    case TTok::KwBegin: return ParseCompound();
    case TTok::KwIf: return ParseIf();
    case TTok::KwCase: return ParseCase();
    case TTok::KwFor: return ParseFor();
    case TTok::KwWhile: return ParseWhile();
    case TTok::KwRepeat: return ParseRepeat();
    case TTok::KwWith: return ParseWith();
    case TTok::KwTry: return ParseTry();
    case TTok::KwRaise: return ParseRaise();
    // These tokens belong to the caller and are not consumed. In "if a then else b" the Then part
    // becomes an empty statement and "else" is still there for ParseIf, so a branch is never a
    // null pointer.
    case TTok::Semicolon:
    case TTok::KwEnd:
    case TTok::KwUntil:
    case TTok::KwExcept:
    case TTok::KwFinally:
    case TTok::KwElse:
    case TTok::EndOfFile: return std::make_unique<TEmptyStmt>(Tok().Pos);
    default: return ParseSimpleStatement();
    }
}

// Assignments, calls, and break, continue and exit (names of the system, not reserved words).
TStmtPtr TParser::ParseSimpleStatement() {
    TSourcePos pos = Tok().Pos;
    // The look ahead keeps "break := 1" an assignment to a variable of that name.
    if (Kind() == TTok::Identifier && PeekNext().Kind != TTok::Assign) {
        if (IsWord("BREAK")) {
            Advance();
            return std::make_unique<TBreakStmt>(pos);
        }
        if (IsWord("CONTINUE")) {
            Advance();
            return std::make_unique<TContinueStmt>(pos);
        }
        if (IsWord("EXIT")) {
            Advance();
            auto exit = std::make_unique<TExitStmt>(pos);
            if (Accept(TTok::LParen)) {
                // "exit" and "exit()" both leave Value null; "exit(5)" sets it.
                if (Kind() != TTok::RParen) exit->Value = ParseExpression();
                Expect(TTok::RParen);
            }
            return exit;
        }
    }
    // "(" is allowed because a target may begin with a cast, as in "(Sender as TButton).Click".
    if (Kind() != TTok::Identifier && Kind() != TTok::LParen) FailExpected("Statement");
    TExprPtr target = ParseExpression();
    if (Accept(TTok::Assign)) return std::make_unique<TAssignStmt>(pos, std::move(target), ParseExpression());
    // Catches "a = 1;" written for an assignment: it reads as a comparison, which cannot stand
    // alone.
    if (!IsStatementExpression(target->Kind)) Fail(target->Pos, "Illegal expression");
    return std::make_unique<TCallStmt>(pos, std::move(target));
}

TStmtPtr TParser::ParseIf() {
    auto statement = std::make_unique<TIfStmt>(Tok().Pos);
    Advance();
    statement->Condition = ParseExpression();
    Expect(TTok::KwThen);
    statement->Then = ParseStatement();
    // The innermost "if" asks first, so in "if a then if b then x else y" the "else" belongs to
    // "if b". A ";" before "else" ends the statement, since Accept then sees the ";".
    if (Accept(TTok::KwElse)) statement->Else = ParseStatement();
    return statement;
}

TStmtPtr TParser::ParseCase() {
    auto statement = std::make_unique<TCaseStmt>(Tok().Pos);
    Advance();
    statement->Selector = ParseExpression();
    Expect(TTok::KwOf);
    // Tested again after each ";", so a ";" before "else" or "end" does not start another branch.
    while (Kind() != TTok::KwElse && Kind() != TTok::KwEnd && Kind() != TTok::EndOfFile && !IsWord("OTHERWISE")) {
        try {
            TCaseBranch branch;
            do {
                TCaseLabel label;
                label.Low = ParseExpression();
                if (Accept(TTok::DotDot)) label.High = ParseExpression();
                branch.Labels.push_back(std::move(label));
            } while (Accept(TTok::Comma));
            Expect(TTok::Colon);
            branch.Body = ParseStatement();
            statement->Branches.push_back(std::move(branch));
        } catch (const TSyntaxError&) {
            // Only the faulty branch is lost; the ";" where the skip stops leads on to the next
            // one.
            SkipStatement();
        }
        if (!Accept(TTok::Semicolon)) break;
    }
    if (Kind() == TTok::KwElse || IsWord("OTHERWISE")) {
        Advance();
        // Needed besides the list, because an else part holding nothing but empty statements gives
        // an empty list and would look like no else part.
        statement->HasElse = true;
        statement->Else = ParseStatementList();
    }
    ExpectEnd();
    return statement;
}

TStmtPtr TParser::ParseFor() {
    auto statement = std::make_unique<TForStmt>(Tok().Pos);
    Advance();
    // Only a plain name fits here; "for a.b := 1" fails at the ".".
    statement->Variable = ExpectIdentifier();
    Expect(TTok::Assign);
    statement->Start = ParseExpression();
    if (Accept(TTok::KwDownto)) statement->Downto = true;
    else Expect(TTok::KwTo);
    statement->Stop = ParseExpression();
    Expect(TTok::KwDo);
    statement->Body = ParseStatement();
    return statement;
}

TStmtPtr TParser::ParseWhile() {
    auto statement = std::make_unique<TWhileStmt>(Tok().Pos);
    Advance();
    statement->Condition = ParseExpression();
    Expect(TTok::KwDo);
    statement->Body = ParseStatement();
    return statement;
}

TStmtPtr TParser::ParseRepeat() {
    auto statement = std::make_unique<TRepeatStmt>(Tok().Pos);
    Advance();
    // The list needs no "begin" and "end", since "until" closes it.
    statement->Body = ParseStatementList();
    Expect(TTok::KwUntil);
    statement->Condition = ParseExpression();
    return statement;
}

TStmtPtr TParser::ParseWith() {
    auto statement = std::make_unique<TWithStmt>(Tok().Pos);
    Advance();
    // "with a, b do" makes one node with its subjects in written order.
    do statement->Subjects.push_back(ParseExpression());
    while (Accept(TTok::Comma));
    Expect(TTok::KwDo);
    statement->Body = ParseStatement();
    return statement;
}

TStmtPtr TParser::ParseTry() {
    TSourcePos pos = Tok().Pos;
    Advance();
    // Read before the node exists, because only the keyword after the body tells which of the two
    // kinds it is.
    TStmtList body = ParseStatementList();
    if (Accept(TTok::KwFinally)) {
        auto statement = std::make_unique<TTryFinallyStmt>(pos);
        statement->Body = std::move(body);
        statement->Finally = ParseStatementList();
        ExpectEnd();
        return statement;
    }
    // The list also stops at "end", "until" and the end of the text, which are errors here.
    if (!Accept(TTok::KwExcept)) FailExpected("'except' or 'finally'");
    auto statement = std::make_unique<TTryExceptStmt>(pos);
    statement->Body = std::move(body);
    ParseExceptPart(*statement);
    ExpectEnd();
    return statement;
}

// Either "on [E:] T do statement" handlers with an optional else part, or plain statements.
void TParser::ParseExceptPart(TTryExceptStmt& statement) {
    // ON opens a handler only when a name follows, so "on := 1" is still a plain statement.
    if (!(IsWord("ON") && PeekNext().Kind == TTok::Identifier)) {
        statement.Handler = ParseStatementList();
        return;
    }
    while (IsWord("ON")) {
        try {
            TExceptHandler handler;
            handler.Pos = Tok().Pos;
            Advance();
            TName first = ExpectIdentifier();
            // The first name can be either part: in "on E: EFoo do" it is the variable, in "on
            // EFoo do" the type. Only the ":" decides.
            if (Accept(TTok::Colon)) {
                handler.Variable = std::move(first);
                handler.TypeName = ExpectIdentifier();
            } else {
                handler.TypeName = std::move(first);
            }
            Expect(TTok::KwDo);
            handler.Body = ParseStatement();
            statement.Handlers.push_back(std::move(handler));
        } catch (const TSyntaxError&) {
            SkipStatement();
        }
        if (!Accept(TTok::Semicolon)) break;
    }
    if (Accept(TTok::KwElse)) {
        statement.HasElse = true;
        statement.Else = ParseStatementList();
    }
}

TStmtPtr TParser::ParseRaise() {
    auto statement = std::make_unique<TRaiseStmt>(Tok().Pos);
    Advance();
    // A bare "raise" leaves Exception null. "else" is tested separately because it can follow
    // directly, as in "if a then raise else b".
    if (Kind() != TTok::Semicolon && Kind() != TTok::KwElse && !EndsStatementList(Kind()))
        statement->Exception = ParseExpression();
    return statement;
}

} // namespace kestrova::pascal::internal
