/*
 * Turns a syntax tree back into readable text. Expressions, types and routine headings come back
 * as one-line strings from free functions that recurse into one another, while TAstPrinter walks
 * declarations and statements and lays them out as indented lines built from those strings.
 * PrintProgram ties the two together: it makes one printer, feeds it the program's parts in source
 * order and takes the finished text at the end. Children that may be absent are tested before use
 * and the rest are dereferenced directly, so a tree must have its required parts filled in.
 */
#include "pascal/ast_printer.h"

#include "pascal/internal/indented_writer.h"
#include "pascal/operator_table.h"

namespace kestrova::pascal {

namespace {

// A string literal in Pascal's own notation: quotes doubled, control characters as #codes.
std::string AstQuoteString(const std::string& value) {
    // True while a quoted run is being written. Neighbouring printable characters share a run and
    // a control character ends it, so a, line feed, b comes out as 'a'#10'b'.
    std::string out;
    bool open = false;
    for (char c : value) {
        // Plain char may be signed: without the cast a byte of 0x80 or more would be negative,
        // pass the < 0x20 test and print as a code instead of as text.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            if (open) out += '\'';
            open = false;
            out += '#' + std::to_string(byte);
            continue;
        }
        if (!open) out += '\'';
        open = true;
        out += c;
        // The character itself is already written, so this adds the second quote: it's becomes
        // 'it''s'.
        if (c == '\'') out += '\'';
    }
    if (open) out += '\'';
    // An empty value opens no run, so its pair of quotes has to come from here.
    return out.empty() ? "''" : out;
}

// The separator depends on whether anything has been written yet, so the first name gets none.
std::string AstJoinNames(const std::vector<TName>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name.Text;
    return out;
}

// The parentheses are written even for an empty list, so both callers check for parameters first.
// Names declared together stay in one group, as in (const a, b: Integer; var c), where the untyped
// c has no colon part.
std::string AstPrintParams(const std::vector<TParamGroup>& params) {
    // Indexed by the numeric value of the group's Mode, so the words must stay in the enum's order
    // and a new mode needs an entry here.
    static constexpr const char* kModeWords[] = {"", "const ", "var ", "out "};
    std::string out = "(";
    for (size_t i = 0; i < params.size(); ++i) {
        const auto& group = params[i];
        if (i) out += "; ";
        out += kModeWords[static_cast<int>(group.Mode)] + AstJoinNames(group.Names);
        if (group.Type) out += ": " + PrintType(*group.Type);
        if (group.Default) out += " = " + PrintExpr(*group.Default);
    }
    return out + ")";
}

// Nodes are cast by their Kind with an unchecked static_cast, so Kind and the real class must
// agree. A Kind without a case writes nothing.
class TAstPrinter : public TIndentedWriter {
public:
    // Serves the program and routine bodies alike. The body goes through Statement, which writes
    // its begin and end at the same depth as the declarations.
    void Block(const TBlock& block) {
        for (const auto& decl : block.Decls) Decl(*decl);
        if (block.Body) Statement(*block.Body);
    }

    void Decl(const TDecl& decl) {
        switch (decl.Kind) {
        case TDeclKind::dkConst: {
            const auto& c = static_cast<const TConstDecl&>(decl);
            Line("const " + c.Name.Text + (c.Type ? ": " + PrintType(*c.Type) : "") + " = " + PrintExpr(*c.Value));
            break;
        }
        case TDeclKind::dkType: {
            const auto& t = static_cast<const TTypeDecl&>(decl);
            Line("type " + t.Name.Text + " = " + PrintType(*t.Type));
            break;
        }
        case TDeclKind::dkVar: {
            const auto& v = static_cast<const TVarDecl&>(decl);
            Line("var " + AstJoinNames(v.Names) + ": " + PrintType(*v.Type) +
                 (v.Init ? " = " + PrintExpr(*v.Init) : ""));
            break;
        }
        case TDeclKind::dkRoutine: {
            const auto& r = static_cast<const TRoutineDecl&>(decl);
            Line(PrintHeading(r.Heading));
            // The whole block moves one level in, so nested routines step further right each time;
            // a heading without a body stays a single line.
            if (r.Body) Deeper([&] { Block(*r.Body); });
            break;
        }
        }
    }

    // For statement lists that stand between keywords of their own, such as begin and end or
    // repeat and until. A single statement under a header line goes through Nested instead.
    void List(const TStmtList& list) {
        DeeperEach(list, [&](const TStmt& statement) { Statement(statement); });
    }

    // A null body prints the same <empty> as an explicit empty statement, so a line such as "while
    // x do" is visibly followed by something.
    void Nested(const TStmtPtr& statement) {
        Deeper([&] {
            if (statement) Statement(*statement);
            else Line("<empty>");
        });
    }

    void Statement(const TStmt& statement) {
        switch (statement.Kind) {
        case TStmtKind::skEmpty: Line("<empty>"); break;
        case TStmtKind::skCompound:
            Line("begin");
            List(static_cast<const TCompoundStmt&>(statement).Body);
            Line("end");
            break;
        case TStmtKind::skAssign: {
            const auto& s = static_cast<const TAssignStmt&>(statement);
            Line(PrintExpr(*s.Target) + " := " + PrintExpr(*s.Value));
            break;
        }
        // The leading "call" is not Pascal; it marks a call used as a statement.
        case TStmtKind::skCall: Line("call " + PrintExpr(*static_cast<const TCallStmt&>(statement).Call)); break;
        case TStmtKind::skIf: {
            const auto& s = static_cast<const TIfStmt&>(statement);
            Line("if " + PrintExpr(*s.Condition) + " then");
            Nested(s.Then);
            // The else is written at the depth of the if that owns it, so the indentation shows
            // which if a dangling else was attached to.
            if (s.Else) {
                Line("else");
                Nested(s.Else);
            }
            break;
        }
        case TStmtKind::skCase: {
            const auto& s = static_cast<const TCaseStmt&>(statement);
            Line("case " + PrintExpr(*s.Selector) + " of");
            for (const auto& branch : s.Branches) {
                // A label without High is a single value and one with High is a range, so 1 and
                // 3..5 on one branch give "1, 3..5:".
                std::string labels;
                for (const auto& label : branch.Labels)
                    labels += (labels.empty() ? "" : ", ") + PrintExpr(*label.Low) +
                              (label.High ? ".." + PrintExpr(*label.High) : "");
                Line(labels + ":");
                Nested(branch.Body);
            }
            // The flag decides, not the list: an else with no statements still prints its keyword,
            // which sets it apart from a case without one.
            if (s.HasElse) {
                Line("else");
                List(s.Else);
            }
            Line("end");
            break;
        }
        case TStmtKind::skFor: {
            const auto& s = static_cast<const TForStmt&>(statement);
            Line("for " + s.Variable.Text + " := " + PrintExpr(*s.Start) + (s.Downto ? " downto " : " to ") +
                 PrintExpr(*s.Stop) + " do");
            Nested(s.Body);
            break;
        }
        case TStmtKind::skWhile: {
            const auto& s = static_cast<const TWhileStmt&>(statement);
            Line("while " + PrintExpr(*s.Condition) + " do");
            Nested(s.Body);
            break;
        }
        case TStmtKind::skRepeat: {
            const auto& s = static_cast<const TRepeatStmt&>(statement);
            Line("repeat");
            List(s.Body);
            Line("until " + PrintExpr(*s.Condition));
            break;
        }
        case TStmtKind::skWith: {
            const auto& s = static_cast<const TWithStmt&>(statement);
            std::string subjects;
            for (const auto& subject : s.Subjects) subjects += (subjects.empty() ? "" : ", ") + PrintExpr(*subject);
            Line("with " + subjects + " do");
            Nested(s.Body);
            break;
        }
        case TStmtKind::skTryExcept: {
            const auto& s = static_cast<const TTryExceptStmt&>(statement);
            Line("try");
            List(s.Body);
            Line("except");
            // Handler holds the plain statements after except and Handlers the "on" clauses; both
            // are walked, and the optional else follows them.
            List(s.Handler);
            for (const auto& handler : s.Handlers) {
                // A clause that names its exception gives "on E: EError do", one that does not
                // gives "on EError do".
                Line("on " + (handler.Variable ? handler.Variable->Text + ": " : std::string()) +
                     handler.TypeName.Text + " do");
                Nested(handler.Body);
            }
            if (s.HasElse) {
                Line("else");
                List(s.Else);
            }
            Line("end");
            break;
        }
        case TStmtKind::skTryFinally: {
            const auto& s = static_cast<const TTryFinallyStmt&>(statement);
            Line("try");
            List(s.Body);
            Line("finally");
            List(s.Finally);
            Line("end");
            break;
        }
        case TStmtKind::skRaise: {
            const auto& s = static_cast<const TRaiseStmt&>(statement);
            // Without an expression this is the bare raise, which raises the current exception
            // again.
            Line(s.Exception ? "raise " + PrintExpr(*s.Exception) : "raise");
            break;
        }
        case TStmtKind::skBreak: Line("break"); break;
        case TStmtKind::skContinue: Line("continue"); break;
        case TStmtKind::skExit: {
            const auto& s = static_cast<const TExitStmt&>(statement);
            Line(s.Value ? "exit(" + PrintExpr(*s.Value) + ")" : "exit");
            break;
        }
        }
    }

};

} // namespace

// Operators bring their own parentheses while calls, indexes and fields add none around their
// base, so f(a + 1).x prints as f((a + 1)).x.
std::string PrintExpr(const TExpr& expr) {
    switch (expr.Kind) {
    case TExprKind::ekName: return static_cast<const TNameExpr&>(expr).Name;
    case TExprKind::ekInteger: return std::to_string(static_cast<const TIntegerExpr&>(expr).Value);
    // A real is printed from its stored text instead of passing through a floating-point value, so
    // no digit changes.
    case TExprKind::ekReal: return static_cast<const TRealExpr&>(expr).Text;
    case TExprKind::ekString: return AstQuoteString(static_cast<const TStringExpr&>(expr).Value);
    case TExprKind::ekNil: return "nil";
    case TExprKind::ekUnary: {
        const auto& e = static_cast<const TUnaryExpr&>(expr);
        return "(" + std::string(UnaryOperatorInfo(e.Op).Spelling) + PrintExpr(*e.Operand) + ")";
    }
    case TExprKind::ekBinary: {
        const auto& e = static_cast<const TBinaryExpr&>(expr);
        return "(" + PrintExpr(*e.Left) + " " + std::string(BinaryOperatorInfo(e.Op).Spelling) + " " +
               PrintExpr(*e.Right) + ")";
    }
    case TExprKind::ekCall: {
        const auto& e = static_cast<const TCallExpr&>(expr);
        // The parentheses stay even without arguments, which keeps a call Foo() apart from the
        // plain name Foo.
        std::string out = PrintExpr(*e.Callee) + "(";
        for (size_t i = 0; i < e.Args.size(); ++i) out += (i ? ", " : "") + PrintExpr(*e.Args[i]);
        return out + ")";
    }
    case TExprKind::ekIndex: {
        const auto& e = static_cast<const TIndexExpr&>(expr);
        std::string out = PrintExpr(*e.Base) + "[";
        for (size_t i = 0; i < e.Indices.size(); ++i) out += (i ? ", " : "") + PrintExpr(*e.Indices[i]);
        return out + "]";
    }
    case TExprKind::ekField: {
        const auto& e = static_cast<const TFieldExpr&>(expr);
        return PrintExpr(*e.Base) + "." + e.Field.Text;
    }
    case TExprKind::ekSet: {
        const auto& e = static_cast<const TSetExpr&>(expr);
        std::string out = "[";
        // An element with High is a range, so 1 and 3 to 5 give [1, 3..5]; an empty set gives [].
        for (size_t i = 0; i < e.Elements.size(); ++i)
            out += (i ? ", " : "") + PrintExpr(*e.Elements[i].Low) +
                   (e.Elements[i].High ? ".." + PrintExpr(*e.Elements[i].High) : "");
        return out + "]";
    }
    }
    // Reached when Kind matches no case above. Leaving default out of the switch lets a compiler
    // warn about an enumerator that has no case.
    return "<?>";
}

// Unnamed inner types are written in place, so a type stays on one line however deep it goes:
// array[0..9] of set of (a, b).
std::string PrintType(const TTypeExpr& type) {
    switch (type.Kind) {
    case TTypeKind::tkNamed: return static_cast<const TNamedType&>(type).Name;
    case TTypeKind::tkEnum: return "(" + AstJoinNames(static_cast<const TEnumType&>(type).Values) + ")";
    case TTypeKind::tkSubrange: {
        const auto& t = static_cast<const TSubrangeType&>(type);
        return PrintExpr(*t.Low) + ".." + PrintExpr(*t.High);
    }
    case TTypeKind::tkSet: return "set of " + PrintType(*static_cast<const TSetType&>(type).Element);
    case TTypeKind::tkArray: {
        const auto& t = static_cast<const TArrayType&>(type);
        std::string out = "array";
        // Without index types the brackets are dropped, giving "array of Integer"; several share
        // one pair, as in array[0..1, 0..2] of Integer.
        if (!t.IndexTypes.empty()) {
            out += "[";
            for (size_t i = 0; i < t.IndexTypes.size(); ++i) out += (i ? ", " : "") + PrintType(*t.IndexTypes[i]);
            out += "]";
        }
        return out + " of " + PrintType(*t.Element);
    }
    case TTypeKind::tkRecord: {
        std::string out = "record";
        // Each field group brings its own leading space and closing semicolon, which yields:
        // record x, y: Integer; s: string; end
        for (const auto& field : static_cast<const TRecordType&>(type).Fields)
            out += " " + AstJoinNames(field.Names) + ": " + PrintType(*field.Type) + ";";
        return out + " end";
    }
    case TTypeKind::tkProcedural: {
        const auto& t = static_cast<const TProceduralType&>(type);
        std::string out = t.IsFunction ? "function" : "procedure";
        if (!t.Params.empty()) out += AstPrintParams(t.Params);
        if (t.Result) out += ": " + PrintType(*t.Result);
        return out + (t.OfObject ? " of object" : "");
    }
    }
    return "<?>";
}

// Each directive brings its own leading semicolon and nothing ends the text, so a heading reads:
// function F(a: Integer): Integer; stdcall; overload
std::string PrintHeading(const TRoutineHeading& heading) {
    // Indexed by the numeric value of Convention, so the order must follow that enum; the empty
    // first entry prints no directive.
    static constexpr const char* kConventionWords[] = {"", "; register", "; cdecl", "; stdcall", "; pascal",
                                                       "; safecall"};
    std::string out = (heading.IsFunction ? "function " : "procedure ") + heading.Name.Text;
    if (!heading.Params.empty()) out += AstPrintParams(heading.Params);
    if (heading.Result) out += ": " + PrintType(*heading.Result);
    out += kConventionWords[static_cast<int>(heading.Convention)];
    if (heading.Overload) out += "; overload";
    if (heading.Forward) out += "; forward";
    // Library and name are expressions, so string literals keep their quotes: ; external 'lib'
    // name 'Bar'. Either may be absent.
    if (heading.External) {
        out += "; external";
        if (heading.ExternalLibrary) out += " " + PrintExpr(*heading.ExternalLibrary);
        if (heading.ExternalName) out += " name " + PrintExpr(*heading.ExternalName);
    }
    return out;
}

std::string PrintProgram(const TProgram& program) {
    TAstPrinter printer;
    if (program.Name) printer.Line("program " + program.Name->Text);
    if (!program.Uses.empty()) printer.Line("uses " + AstJoinNames(program.Uses));
    printer.Block(program.Block);
    return printer.Take();
}

} // namespace kestrova::pascal
