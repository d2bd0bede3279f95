#pragma once
// The checked tree: the syntax tree with every name resolved to its symbol, every method call to
// its slot, every operand typed and every implicit conversion an explicit node. What the byte code
// generator reads; constants are already folded.

#include "pascal/symbols.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova::pascal {

enum class TBoundExprKind : uint8_t {
    beConst,       // Value
    beVariable,    // Symbol
    beCall,        // Routine(Operands)
    beIntrinsic,   // Intrinsic(Operands); Low/High of a type are folded to constants
    beMethodCall,  // Operands[0] (an interface) at Slot, with Operands[1..]
    beClassMember, // Operands[0] (an object, or none for a constructor) . Member(Operands[1..])
    beProcCall,    // Operands[0] (a procedural value) called with Operands[1..]
    beRoutineRef,  // Routine as a procedural value
    beConvert,     // Conversion of Operands[0] to Type
    beTypecast,    // Operands[0] reinterpreted as Type
    beUnary,       // UnaryOp Operands[0]
    beBinary,      // Operands[0] BinaryOp Operands[1]
    beIndex,       // Operands[0][Operands[1]]
    beField,       // Operands[0].Fields[FieldIndex]
    beSet,         // set constructor with variable members, or the values of an "array of const"
                   // argument: Operands in pairs (low, high or null)
    beWithSubject, // the subject WithIndex of the enclosing with statements
    beIs, beAs     // Operands[0] is/as Target
};

enum class TConversion : uint8_t {
    cvIntegerResize,   // between integer types (and subranges)
    cvIntegerToFloat,
    cvFloatResize,
    cvCharToString,
    cvStringKind,      // string <-> WideString
    cvInterfaceUpcast, // to an ancestor interface
    cvClassUpcast,
    cvNilToReference,
    cvToVariant,
    cvFromVariant,
    cvMaskToSet,       // a unit's LongInt mask where its set type is expected
    cvSetBase,         // between sets of compatible members
    cvToPointer        // a reference as an untyped pointer
};

struct TBoundExpr;
using TBoundExprPtr = std::unique_ptr<TBoundExpr>;

struct TBoundExpr {
    TBoundExprKind Kind = TBoundExprKind::beConst;
    TSourcePos Pos;
    const TType* Type = nullptr;
    std::vector<TBoundExprPtr> Operands; // null entries only in beSet

    TConstValue Value;
    const TSymbol* Symbol = nullptr;
    const TRoutine* Routine = nullptr;
    TIntrinsic Intrinsic = TIntrinsic::inNone;
    const TType* Target = nullptr;        // beMethodCall: the interface; beIs/beAs: the type
    const TInterfaceMethod* Method = nullptr;
    const TClassMember* Member = nullptr;
    int Slot = -1;
    int FieldIndex = -1;
    int WithIndex = -1;
    TConversion Conversion = TConversion::cvIntegerResize;
    TBinaryOp BinaryOp = TBinaryOp::boAdd;
    TUnaryOp UnaryOp = TUnaryOp::uoNegate;
    bool Assignable = false; // names a variable that may be assigned or passed as var

    bool IsConst() const { return Kind == TBoundExprKind::beConst; }
};

struct TBoundStmt;
using TBoundStmtPtr = std::unique_ptr<TBoundStmt>;
using TBoundStmtList = std::vector<TBoundStmtPtr>;

struct TBoundCaseBranch {
    std::vector<std::pair<int64_t, int64_t>> Ranges; // low..high, both included
    TBoundStmtList Body;
};

struct TBoundHandler {
    const TSymbol* Variable = nullptr; // null without "E:"
    const TType* Class = nullptr;
    TBoundStmtList Body;
};

// Exprs by kind: assign [target, value]; call [call]; if/while/repeat [condition];
// case [selector]; for [start, stop]; with [subjects...]; raise [exception] or none;
// exit [value] or none.
struct TBoundStmt {
    TStmtKind Kind = TStmtKind::skEmpty;
    TSourcePos Pos;
    std::vector<TBoundExprPtr> Exprs;
    TBoundStmtList Body; // compound, then, loop bodies, try part
    TBoundStmtList Else; // else, finally, except without handlers
    std::vector<TBoundCaseBranch> Branches;
    std::vector<TBoundHandler> Handlers;
    const TSymbol* Variable = nullptr; // for
    bool Downto = false;
    bool HasElse = false;
    int WithIndex = -1; // with: the subjects' indexes run from here, in order
};

struct TBoundRoutine {
    const TRoutine* Routine = nullptr;
    std::vector<const TSymbol*> Params;
    const TSymbol* Result = nullptr;
    std::vector<const TSymbol*> Locals;
    TBoundStmtList Body;
};

// Everything a compile made: the tree, and the script's own symbols and types it points to.
struct TBoundProgram {
    std::vector<const TSymbol*> Globals;
    std::vector<std::unique_ptr<TBoundRoutine>> Routines; // every script routine, nested ones too
    TBoundStmtList Main;

    TTypeTable Types;
    std::vector<std::unique_ptr<TScope>> Scopes;
    std::vector<std::unique_ptr<TRoutine>> ScriptRoutines;
    std::vector<TUnitPtr> Units; // kept alive as long as the tree points into them
};

// One line a statement, conversions shown as the nodes they are: "d := IntegerToFloat(i)".
std::string PrintBoundProgram(const TBoundProgram& program);
std::string PrintBoundExpr(const TBoundExpr& expr);
const char* ConversionName(TConversion conversion);

} // namespace kestrova::pascal
