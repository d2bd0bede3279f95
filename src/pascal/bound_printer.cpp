/*
 * Turns a bound program back into Pascal-like text that shows what binding decided: inserted
 * conversions, method slots, with indices and the grouping of operators. PrintBoundProgram hands
 * each body to TBoundPrinter, which recurses through nested statement lists and indents them,
 * while PrintBoundExpr recurses through operands and returns a string. Both rely on the positions
 * in which the binder stores things, such as the target at 0 and the value at 1 of an assignment.
 * The output is meant for reading, as it contains forms that are not Pascal.
 */
#include "pascal/bound_tree.h"

#include "pascal/internal/indented_writer.h"
#include "pascal/operator_table.h"

#include <cstdio>

namespace kestrova::pascal {

// The table is indexed by the enumerator's value, so its order must follow TConversion. A new
// conversion needs its name at the same place, or the lookup gives a wrong name or reads past the
// end.
const char* ConversionName(TConversion conversion) {
    static constexpr const char* kNames[] = {
        "IntegerResize", "IntegerToFloat", "FloatResize", "CharToString", "StringKind", "InterfaceUpcast",
        "ClassUpcast",   "NilToReference", "ToVariant",   "FromVariant",  "MaskToSet",  "SetBase",
        "ToPointer",
    };
    return kNames[static_cast<int>(conversion)];
}

namespace {

// The variant's active member picks the form, and the expression's type refines it for integers,
// since enumeration members, characters and numbers all share int64_t.
std::string BoundConstText(const TBoundExpr& expr) {
    struct TVisitor {
        const TType* Type;
        std::string operator()(std::monostate) const { return "nil"; }
        std::string operator()(int64_t v) const {
            const TType* base = Type->Base();
            // The range test matters because a constant may lie outside the named members; it then
            // prints as a number instead of indexing past the list.
            if (!base->EnumNames.empty() && v >= 0 && v < static_cast<int64_t>(base->EnumNames.size()))
                return base->EnumNames[static_cast<size_t>(v)];
            // Printable ASCII is quoted, the rest becomes a code: 65 gives 'A', 10 gives #10. The
            // quote itself gives #39, as it would otherwise end the literal early.
            if (base->Category == TTypeCategory::tcChar)
                return v >= 0x20 && v < 0x7F && v != '\'' ? "'" + std::string(1, static_cast<char>(v)) + "'"
                                                            : "#" + std::to_string(v);
            return std::to_string(v);
        }
        std::string operator()(double v) const {
            char buffer[32];
            // Seventeen significant digits are enough to tell any two doubles apart, and the
            // longest such text, with sign and exponent, fits the buffer.
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            return buffer;
        }
        std::string operator()(const std::string& v) const { return "'" + v + "'"; }
        std::string operator()(const THostRef&) const { return "<host object>"; }
        std::string operator()(const TSetBits& bits) const {
            std::string out = "[";
            for (size_t i = 0; i < bits.size(); ++i)
                if (bits.test(i)) out += (out.size() > 1 ? ", " : "") + std::to_string(i);
            return out + "]";
        }
    };
    return std::visit(TVisitor{expr.Type}, expr.Value);
}

// The start index skips an operand that is not an argument: calls through a receiver or a
// procedural value pass 1, plain routine calls pass 0. A null operand, an argument left out,
// prints as "_".
std::string BoundArgs(const TBoundExpr& expr, size_t first) {
    std::string out = "(";
    for (size_t i = first; i < expr.Operands.size(); ++i) {
        if (i > first) out += ", ";
        out += expr.Operands[i] ? PrintBoundExpr(*expr.Operands[i]) : "_";
    }
    return out + ")";
}

class TBoundPrinter : public TIndentedWriter {
public:
    void List(const TBoundStmtList& list) {
        DeeperEach(list, [&](const TBoundStmt& stmt) { Statement(stmt); });
    }

    void Statement(const TBoundStmt& stmt) {
        // Uses at(), so a node with too few expressions throws instead of reading out of bounds.
        // Being a lambda, it prints an expression just when a case asks for it.
        auto expr = [&](size_t i) { return PrintBoundExpr(*stmt.Exprs.at(i)); };
        switch (stmt.Kind) {
        case TStmtKind::skEmpty: break;
        case TStmtKind::skCompound:
            Line("begin");
            List(stmt.Body);
            Line("end");
            break;
        case TStmtKind::skAssign: Line(expr(0) + " := " + expr(1)); break;
        case TStmtKind::skCall: Line(expr(0)); break;
        case TStmtKind::skIf:
            Line("if " + expr(0) + " then");
            List(stmt.Body);
            if (stmt.HasElse) {
                Line("else");
                List(stmt.Else);
            }
            break;
        case TStmtKind::skCase:
            Line("case " + expr(0) + " of");
            for (const auto& branch : stmt.Branches) {
                std::string labels;
                // Ranges hold bare ordinals, so the pairs 7..7 and 10..12 print as "7, 10..12:"
                // and a Char label shows its code. A branch whose labels were all refused prints a
                // lone colon.
                for (const auto& [low, high] : branch.Ranges)
                    labels += (labels.empty() ? "" : ", ") + std::to_string(low) +
                              (high != low ? ".." + std::to_string(high) : "");
                Line(labels + ":");
                List(branch.Body);
            }
            if (stmt.HasElse) {
                Line("else");
                List(stmt.Else);
            }
            Line("end");
            break;
        case TStmtKind::skFor:
            Line("for " + (stmt.Variable ? stmt.Variable->Name : "?") + " := " + expr(0) +
                 (stmt.Downto ? " downto " : " to ") + expr(1) + " do");
            List(stmt.Body);
            break;
        case TStmtKind::skWhile:
            Line("while " + expr(0) + " do");
            List(stmt.Body);
            break;
        case TStmtKind::skRepeat:
            Line("repeat");
            List(stmt.Body);
            // The condition sits at index 0 as in the other loops, though it is written after the
            // body.
            Line("until " + expr(0));
            break;
        case TStmtKind::skWith: {
            std::string subjects;
            for (size_t i = 0; i < stmt.Exprs.size(); ++i) subjects += (i ? ", " : "") + expr(i);
            Line("with " + subjects + " do");
            List(stmt.Body);
            break;
        }
        case TStmtKind::skTryExcept:
            Line("try");
            List(stmt.Body);
            Line("except");
            for (const auto& handler : stmt.Handlers) {
                // Without a handler variable just the class is written, as in "on T do"; with one
                // it is "on E: T do".
                Line("on " + (handler.Variable ? handler.Variable->Name + ": " : std::string()) +
                     TypeName(handler.Class) + " do");
                List(handler.Body);
            }
            List(stmt.Else);
            Line("end");
            break;
        case TStmtKind::skTryFinally:
            Line("try");
            List(stmt.Body);
            Line("finally");
            List(stmt.Else);
            Line("end");
            break;
        case TStmtKind::skRaise: Line(stmt.Exprs.empty() ? "raise" : "raise " + expr(0)); break;
        case TStmtKind::skBreak: Line("break"); break;
        case TStmtKind::skContinue: Line("continue"); break;
        case TStmtKind::skExit: Line(stmt.Exprs.empty() ? "exit" : "exit(" + expr(0) + ")"); break;
        }
    }
};

} // namespace

// Recursion ends at constants, variables, routine references and with subjects, which print no
// operands.
std::string PrintBoundExpr(const TBoundExpr& expr) {
    const auto operand = [&](size_t i) { return PrintBoundExpr(*expr.Operands.at(i)); };
    switch (expr.Kind) {
    case TBoundExprKind::beConst: return BoundConstText(expr);
    case TBoundExprKind::beVariable: return expr.Symbol->Name;
    case TBoundExprKind::beCall:
    case TBoundExprKind::beIntrinsic: return expr.Routine->Name + BoundArgs(expr, 0);
    case TBoundExprKind::beMethodCall:
        // Operand 0 is the object, so the arguments start at 1. The slot number is part of the
        // text, as in "a.Run@3(x)", which shows which entry the call was bound to.
        return operand(0) + "." + expr.Method->Name + "@" + std::to_string(expr.Slot) + BoundArgs(expr, 1);
    case TBoundExprKind::beClassMember:
        return operand(0) + "." + expr.Member->Name +
               (expr.Member->Kind == TClassMemberKind::cmProperty ? std::string() : BoundArgs(expr, 1));
    case TBoundExprKind::beProcCall: return operand(0) + BoundArgs(expr, 1);
    case TBoundExprKind::beRoutineRef: return "@" + expr.Routine->Name;
    // Conversions added by the binder show up by name, as in "IntegerToFloat(1)", whereas a
    // typecast below prints the name of its target type.
    case TBoundExprKind::beConvert: return std::string(ConversionName(expr.Conversion)) + "(" + operand(0) + ")";
    case TBoundExprKind::beTypecast: return TypeName(expr.Type) + "(" + operand(0) + ")";
    case TBoundExprKind::beUnary:
        return "(" + std::string(UnaryOperatorInfo(expr.UnaryOp).Spelling) + operand(0) + ")";
    case TBoundExprKind::beBinary:
        // Parentheses are always written, so the tree's grouping is visible without knowing
        // precedence: a + b * c prints as "(a + (b * c))".
        return "(" + operand(0) + " " + std::string(BinaryOperatorInfo(expr.BinaryOp).Spelling) + " " + operand(1) + ")";
    case TBoundExprKind::beIndex: return operand(0) + "[" + operand(1) + "]";
    case TBoundExprKind::beField:
        // The node stores just an index, and the name comes from the type of operand 0, which must
        // be the record that owns the field.
        return operand(0) + "." + expr.Operands[0]->Type->Fields[static_cast<size_t>(expr.FieldIndex)].Name;
    case TBoundExprKind::beSet: {
        std::string out = "[";
        // Operands come in pairs of low and high, with a null high for a single member: "[1,
        // 3..5]" is stored as 1, null, 3, 5.
        for (size_t i = 0; i + 1 < expr.Operands.size(); i += 2)
            out += (i ? ", " : "") + operand(i) + (expr.Operands[i + 1] ? ".." + operand(i + 1) : "");
        return out + "]";
    }
    // The number matches the index BindWith gave the subject, so a field reached through a with
    // can be traced to its statement.
    case TBoundExprKind::beWithSubject: return "with#" + std::to_string(expr.WithIndex);
    case TBoundExprKind::beIs: return "(" + operand(0) + " is " + TypeName(expr.Target) + ")";
    case TBoundExprKind::beAs: return "(" + operand(0) + " as " + TypeName(expr.Target) + ")";
    }
    // Reached when the kind has no case above, so a kind added without one prints as "?".
    return "?";
}

// Routines come first in stored order, each as its signature line and an indented body. The main
// block follows under its own heading, even when it is empty.
std::string PrintBoundProgram(const TBoundProgram& program) {
    TBoundPrinter printer;
    for (const auto& routine : program.Routines) {
        printer.Line(FormatSignature(routine->Routine->Name, routine->Routine->Signature));
        printer.List(routine->Body);
    }
    printer.Line("main");
    printer.List(program.Main);
    return printer.Take();
}

} // namespace kestrova::pascal
