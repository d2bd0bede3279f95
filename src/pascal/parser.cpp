/*
 * Recursive descent over the preprocessor's tokens, with two entry functions that set up the file
 * list, the messages and the preprocessor before running a TParser. The parser holds one current
 * token and at most one looked-ahead token, and each rule starts at the current token and leaves
 * the first token it does not own. A rule that cannot go on reports and throws TSyntaxError. The
 * nearest list-like rule catches it, skips to a place where reading can resume and keeps what it
 * had already built. TPascalAbort passes through those handlers and ends the whole parse in the
 * entry function.
 */
#include "pascal/parser.h"

#include "pascal/internal/parser_engine.h"
#include "pascal/token_table.h"

namespace kestrova::pascal {

namespace internal {

// Counts one level on the caller's counter, which m_depth refers to. With a limit of 1000, level
// 1000 passes and level 1001 is fatal. The count is taken back before Fatal, because an exception
// that leaves a constructor keeps the destructor from running.
TParser::TNestGuard::TNestGuard(TParser& parser, int& depth, TSourcePos pos) : m_depth(depth) {
    if (++m_depth > kMaxNesting) {
        --m_depth;
        parser.m_messages.Fatal(pos, "Nesting too deep");
    }
}

// Reads the first token at once, so the preprocessor must already be started, and errors in that
// token surface during construction.
TParser::TParser(TPreprocessor& source, TPascalMessages& messages) : m_source(source), m_messages(messages) {
    m_tok = m_source.Next();
}

// Repeated calls return the same token, since it is read only while m_next is empty. The reference
// is good until the next Advance, which empties m_next.
const TToken& TParser::PeekNext() {
    if (!m_next) m_next = m_source.Next();
    return *m_next;
}

void TParser::Advance() {
    // A token already looked at comes first. Asking the source here would drop it and break the
    // order of the text.
    if (m_next) {
        m_tok = std::move(*m_next);
        m_next.reset();
    } else {
        m_tok = m_source.Next();
    }
}

bool TParser::Accept(TTok kind) {
    if (Kind() != kind) return false;
    Advance();
    return true;
}

void TParser::Expect(TTok kind) {
    if (!Accept(kind)) FailExpected(DescribeToken(kind));
}

TName TParser::ExpectIdentifier() {
    if (Kind() != TTok::Identifier) FailExpected("Identifier");
    // The name is taken before Advance, which replaces m_tok.
    TName name{m_tok.Text, m_tok.Pos};
    Advance();
    return name;
}

// Words such as OUT, NAME and ON reach the parser as identifiers. They have a special meaning only
// where a rule asks for them, and stay usable as names elsewhere.
bool TParser::IsWord(std::string_view upperName) const {
    return Kind() == TTok::Identifier && SameName(m_tok.Text, upperName);
}

// One message per place: a token that several rules reject is reported once.
void TParser::Report(TSourcePos pos, std::string text) {
    // Only the latest position is remembered. In "begin x := until" the missing expression is
    // reported at "until"; ParseCompound then rejects the same token, and that second message is
    // dropped.
    if (m_lastError && *m_lastError == pos) return;
    m_lastError = pos;
    m_messages.Error(pos, std::move(text));
}

void TParser::FailExpected(const std::string& what) {
    Fail(m_tok.Pos, what + " expected but " + DescribeToken(Kind()) + " found");
}

// Throws even when Report drops the message, so callers need no return after it.
void TParser::Fail(TSourcePos pos, std::string text) {
    Report(pos, std::move(text));
    throw TSyntaxError{};
}

// Skips to one of stops (or past a ";" when consumeSemicolon) outside any begin/case/try/record
// ... end met on the way.
void TParser::SkipPast(std::initializer_list<TTok> stops, bool consumeSemicolon) {
    int depth = 0;
    while (Kind() != TTok::EndOfFile) {
        TTok kind = Kind();
        // Stops are tested before the token is counted as an opener. That lets SkipToDeclaration
        // halt at a "begin" instead of stepping into it.
        if (depth == 0) {
            if (kind == TTok::Semicolon && consumeSemicolon) {
                Advance();
                return;
            }
            for (TTok stop : stops)
                if (kind == stop) return;
        }
        // One counter serves all the pairs. While skipping "begin a; b; end; c", depth goes to 1
        // at "begin", the inner semicolons are passed over, "end" brings it back to 0, and the ";"
        // after it can stop the skip.
        if (kind == TTok::KwBegin || kind == TTok::KwCase || kind == TTok::KwTry || kind == TTok::KwRecord ||
            kind == TTok::KwRepeat || kind == TTok::KwAsm)
            ++depth;
        else if ((kind == TTok::KwEnd || kind == TTok::KwUntil) && depth > 0)
            --depth;
        Advance();
    }
}

// With consumeSemicolon, reading resumes after the faulty declaration's ";". The keywords stop the
// skip too, so a missing ";" does not swallow the next section. Without it, semicolons are passed
// over until a keyword turns up.
void TParser::SkipToDeclaration(bool consumeSemicolon) {
    SkipPast({TTok::KwUses, TTok::KwBegin, TTok::KwConst, TTok::KwType, TTok::KwVar, TTok::KwProcedure,
              TTok::KwFunction},
             consumeSemicolon);
}

// ---- Program and declarations ----

void TParser::ParseProgram(TProgram& program) {
    try {
        if (Accept(TTok::KwProgram)) {
            try {
                program.Name = ExpectIdentifier();
                Expect(TTok::Semicolon);
            } catch (const TSyntaxError&) {
                // A faulty heading costs only the heading; uses and the block are still read.
                SkipToDeclaration(true);
            }
        }
        if (Kind() == TTok::KwUses) ParseUses(program);
        ParseBlock(program.Block);
        // Stop on the ".": reading on would lex whatever follows the program.
        if (Kind() != TTok::Dot) FailExpected("'.'");
    } catch (const TSyntaxError&) {
        // Reported; nothing after the main block is read.
    }
}

void TParser::ParseUses(TProgram& program) {
    Advance();
    try {
        // Names read before a fault stay in program.Uses.
        do program.Uses.push_back(ExpectIdentifier());
        while (Accept(TTok::Comma));
        Expect(TTok::Semicolon);
    } catch (const TSyntaxError&) {
        SkipToDeclaration(true);
    }
}

void TParser::ParseBlock(TBlock& block) {
    // Sections may come in any order and more than once. The block ends with its body, and the "."
    // or ";" after it is left to the caller.
    for (;;) {
        switch (Kind()) {
        case TTok::KwConst: ParseSection(block, &TParser::ParseConstDecl); break;
        case TTok::KwType: ParseSection(block, &TParser::ParseTypeDecl); break;
        case TTok::KwVar: ParseSection(block, &TParser::ParseVarDecl); break;
        case TTok::KwProcedure:
        case TTok::KwFunction:
            try {
                // A routine that throws is not added to the block. Faults inside its statements
                // are mostly handled further down and do not come this far.
                block.Decls.push_back(ParseRoutine());
            } catch (const TSyntaxError&) {
                SkipToDeclaration(true);
            }
            break;
        case TTok::KwBegin: {
            TNestGuard guard(*this, m_stmtDepth, Tok().Pos);
            block.Body = ParseCompound();
            return;
        }
        default:
            Report(Tok().Pos, "'begin' expected but " + DescribeToken(Kind()) + " found");
            // At the end of the text neither Advance nor the skip can make progress, so the loop
            // has to be left here.
            if (Kind() == TTok::EndOfFile) throw TSyntaxError{};
            // Steps over the rejected token first, because it may itself be a stop. A misplaced
            // "uses" would otherwise halt the skip at once and be met again without end.
            Advance();
            SkipToDeclaration(false);
            break;
        }
    }
}

// A const, type or var section: declarations while they start with a name; a faulty one is
// skipped up to its ";".
void TParser::ParseSection(TBlock& block, TDeclPtr (TParser::*parseOne)()) {
    Advance();
    // At least one declaration is required, so "var" directly followed by "begin" is an error.
    do {
        try {
            block.Decls.push_back((this->*parseOne)());
        } catch (const TSyntaxError&) {
            SkipToDeclaration(true);
        }
    } while (Kind() == TTok::Identifier);
}

TDeclPtr TParser::ParseConstDecl() {
    auto decl = std::make_unique<TConstDecl>(Tok().Pos);
    decl->Name = ExpectIdentifier();
    // Type stays null for a constant written without ":".
    if (Accept(TTok::Colon)) decl->Type = ParseType();
    Expect(TTok::Equal);
    decl->Value = ParseExpression();
    Expect(TTok::Semicolon);
    return decl;
}

TDeclPtr TParser::ParseTypeDecl() {
    auto decl = std::make_unique<TTypeDecl>(Tok().Pos);
    decl->Name = ExpectIdentifier();
    Expect(TTok::Equal);
    decl->Type = ParseType();
    Expect(TTok::Semicolon);
    return decl;
}

// Names that share a type share one node: "a, b: Integer;" gives a single TVarDecl with two names.
TDeclPtr TParser::ParseVarDecl() {
    auto decl = std::make_unique<TVarDecl>(Tok().Pos);
    decl->Names = ParseNameList();
    Expect(TTok::Colon);
    decl->Type = ParseType();
    if (Accept(TTok::Equal)) decl->Init = ParseExpression();
    Expect(TTok::Semicolon);
    return decl;
}

std::vector<TName> TParser::ParseNameList() {
    std::vector<TName> names;
    do names.push_back(ExpectIdentifier());
    while (Accept(TTok::Comma));
    return names;
}

TDeclPtr TParser::ParseRoutine() {
    // A routine inside a routine is a level of nesting, counted with the statements.
    TNestGuard guard(*this, m_stmtDepth, Tok().Pos);
    auto decl = std::make_unique<TRoutineDecl>(Tok().Pos);
    TRoutineHeading& heading = decl->Heading;
    heading.Pos = Tok().Pos;
    heading.IsFunction = Kind() == TTok::KwFunction;
    Advance();
    heading.Name = ExpectIdentifier();
    ParseHeadingRest(heading, false);
    // Such a routine has no block, and its directives have already consumed the closing ";".
    if (heading.Forward || heading.External) return decl;
    decl->Body = std::make_unique<TBlock>();
    ParseBlock(*decl->Body);
    Expect(TTok::Semicolon);
    return decl;
}

// After the name: parameters, result type, ";" and directives. A host's declaration text may
// leave out the final ";".
void TParser::ParseHeadingRest(TRoutineHeading& heading, bool declarationText) {
    if (Kind() == TTok::LParen) heading.Params = ParseParams();
    if (heading.IsFunction) {
        Expect(TTok::Colon);
        heading.Result = ParseType();
    }
    // Only a host's text may end here. In a script the ";" is required, even at the end of the
    // file.
    if (declarationText && Kind() == TTok::EndOfFile) return;
    Expect(TTok::Semicolon);
    ParseRoutineDirectives(heading, declarationText);
}

void TParser::ParseRoutineDirectives(TRoutineHeading& heading, bool declarationText) {
    struct TConventionWord {
        std::string_view Word;
        TCallingConvention Convention;
    };
    static constexpr TConventionWord kConventions[] = {
        {"REGISTER", TCallingConvention::ccRegister}, {"CDECL", TCallingConvention::ccCdecl},
        {"STDCALL", TCallingConvention::ccStdcall},   {"PASCAL", TCallingConvention::ccPascal},
        {"SAFECALL", TCallingConvention::ccSafecall},
    };
    // Each round reads one directive and its ";". For "cdecl; external 'm' name 'f';" the first
    // round sets the convention and the second the library and the name. A later convention
    // replaces an earlier one. The first token that is no directive is left for the caller.
    for (;;) {
        bool known = false;
        for (const auto& convention : kConventions)
            if (IsWord(convention.Word)) {
                heading.Convention = convention.Convention;
                known = true;
            }
        if (known || IsWord("OVERLOAD") || IsWord("FORWARD")) {
            // The flags are read from the current word, so this must come before Advance.
            heading.Overload |= IsWord("OVERLOAD");
            heading.Forward |= IsWord("FORWARD");
            Advance();
        } else if (IsWord("EXTERNAL")) {
            heading.External = true;
            Advance();
            // The library is optional. NAME is tested first because it is an identifier and would
            // otherwise be read as the library expression, as in "external name 'f'".
            if (Kind() != TTok::Semicolon && !IsWord("NAME") && Kind() != TTok::EndOfFile)
                heading.ExternalLibrary = ParseExpression();
            if (IsWord("NAME")) {
                Advance();
                heading.ExternalName = ParseExpression();
            }
        } else {
            return;
        }
        if (declarationText && Kind() == TTok::EndOfFile) return;
        Expect(TTok::Semicolon);
    }
}

// "(const a, b: T; var c: U = 1; out d)"
std::vector<TParamGroup> TParser::ParseParams() {
    std::vector<TParamGroup> groups;
    Expect(TTok::LParen);
    if (Accept(TTok::RParen)) return groups;
    do {
        TParamGroup group;
        if (Accept(TTok::KwConst)) group.Mode = TParamMode::pmConst;
        else if (Accept(TTok::KwVar)) group.Mode = TParamMode::pmVar;
        else if (IsWord("OUT") && PeekNext().Kind == TTok::Identifier) {
            // OUT is a mode only when another name follows. In "(out: Integer)" it is the
            // parameter's own name.
            group.Mode = TParamMode::pmOut;
            Advance();
        }
        group.Names = ParseNameList();
        // A parameter may lack a type only when it has a mode: "(var buf)" passes with a null
        // Type, "(buf)" fails.
        if (Accept(TTok::Colon)) group.Type = ParseType();
        else if (group.Mode == TParamMode::pmValue) FailExpected("':'");
        if (Accept(TTok::Equal)) group.Default = ParseExpression();
        groups.push_back(std::move(group));
    } while (Accept(TTok::Semicolon));
    Expect(TTok::RParen);
    return groups;
}

void TParser::ParseDeclarationText(std::unique_ptr<TRoutineHeading>& oRoutine, TTypePtr& oType) {
    try {
        // The name after the keyword tells a heading from a procedural type: "procedure P(x: T)"
        // is a heading, "procedure(x: T)" goes to ParseType.
        bool routine = (Kind() == TTok::KwProcedure || Kind() == TTok::KwFunction) &&
                       PeekNext().Kind == TTok::Identifier;
        if (routine) {
            auto heading = std::make_unique<TRoutineHeading>();
            heading->Pos = Tok().Pos;
            heading->IsFunction = Kind() == TTok::KwFunction;
            Advance();
            heading->Name = ExpectIdentifier();
            ParseHeadingRest(*heading, true);
            oRoutine = std::move(heading);
        } else {
            oType = ParseType();
            Accept(TTok::Semicolon);
        }
        // Text left over after a complete declaration is an error, and the handler below then
        // drops the finished result too.
        if (Kind() != TTok::EndOfFile) FailExpected("End of declaration");
    } catch (const TSyntaxError&) {
        oRoutine.reset();
        oType.reset();
    }
}

} // namespace internal

bool TParseResult::HasErrors() const {
    for (const auto& message : Messages)
        if (message.Kind == TMessageKind::mkError) return true;
    return false;
}

bool TDeclarationResult::HasErrors() const {
    for (const auto& message : Messages)
        if (message.Kind == TMessageKind::mkError) return true;
    return false;
}

TParseResult ParseProgram(std::string_view bytes, const TParseOptions& options) {
    TParseResult result;
    result.Program = std::make_unique<TProgram>();
    TPascalMessages messages(result.Files);
    if (bytes.size() > kMaxSourceBytes) {
        // The file is entered with empty text so that the message has a file to point to. Program
        // is already set and stays an empty tree.
        TFileId file = result.Files.Add(options.FileName, std::string());
        messages.Error(TSourcePos{file, 1, 1}, "Source too large");
        result.Messages = messages.Take();
        return result;
    }
    TFileId mainFile = result.Files.Add(options.FileName, DecodeSourceBytes(bytes));
    TPreprocessor preprocessor(result.Files, messages, options.Include);
    // The parser is built inside the try because its constructor already reads a token, which can
    // abort.
    try {
        preprocessor.Start(mainFile);
        internal::TParser parser(preprocessor, messages);
        parser.ParseProgram(*result.Program);
    } catch (const TPascalAbort&) {
        // The reason is among the messages.
    }
    // Taken after the try, so the messages reach the caller on an aborted parse too.
    result.Messages = messages.Take();
    return result;
}

TDeclarationResult ParseDeclaration(std::string_view text) {
    TDeclarationResult result;
    TSourceFiles files;
    TPascalMessages messages(files);
    if (text.size() > kMaxSourceBytes) {
        TFileId file = files.Add(std::string(), std::string());
        messages.Error(TSourcePos{file, 1, 1}, "Source too large");
        result.Messages = messages.Take();
        return result;
    }
    TFileId file = files.Add(std::string(), DecodeSourceBytes(text));
    // A declaration includes nothing: the host's text names no files.
    TPreprocessor preprocessor(files, messages, nullptr);
    try {
        preprocessor.Start(file);
        internal::TParser parser(preprocessor, messages);
        parser.ParseDeclarationText(result.Routine, result.Type);
    } catch (const TPascalAbort&) {
        result.Routine.reset();
        result.Type.reset();
    }
    result.Messages = messages.Take();
    // The lexer reports errors without throwing, so a declaration can parse to its end and still
    // have errors. Its result is dropped here.
    if (result.HasErrors()) {
        result.Routine.reset();
        result.Type.reset();
    }
    return result;
}

} // namespace kestrova::pascal
