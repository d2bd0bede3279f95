#pragma once
// The syntax tree of a script or of a host's declaration text. Every node keeps where it starts.
// Names keep their spelling; the binder compares them upper-cased (SameName). The tree records
// syntax only: whether a name is a variable, a type (T(x) is a call here) or a routine called
// without parentheses is decided by the binder that types the tree.

#include "pascal/source_text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::pascal {

struct TName {
    std::string Text;
    TSourcePos Pos;
};

// ---- Expressions ----

enum class TExprKind {
    ekName, ekInteger, ekReal, ekString, ekNil, ekUnary, ekBinary, ekCall, ekIndex, ekField,
    ekSet
};

enum class TUnaryOp { uoNot, uoNegate, uoPlus, uoAddressOf };

enum class TBinaryOp {
    boMultiply, boDivide, boIntDiv, boMod, boAnd, boShl, boShr, boAs,
    boAdd, boSubtract, boOr, boXor,
    boEqual, boNotEqual, boLess, boLessEqual, boGreater, boGreaterEqual, boIn, boIs
};

struct TExpr {
    explicit TExpr(TExprKind kind, TSourcePos pos) : Kind(kind), Pos(pos) {}
    virtual ~TExpr() = default;
    const TExprKind Kind;
    TSourcePos Pos;
};
using TExprPtr = std::unique_ptr<TExpr>;

struct TNameExpr final : TExpr {
    TNameExpr(TSourcePos pos, std::string name) : TExpr(TExprKind::ekName, pos), Name(std::move(name)) {}
    std::string Name;
};
struct TIntegerExpr final : TExpr {
    TIntegerExpr(TSourcePos pos, uint64_t value) : TExpr(TExprKind::ekInteger, pos), Value(value) {}
    uint64_t Value;
};
struct TRealExpr final : TExpr {
    TRealExpr(TSourcePos pos, double value, std::string text)
        : TExpr(TExprKind::ekReal, pos), Value(value), Text(std::move(text)) {}
    double Value;
    std::string Text; // as written
};
struct TStringExpr final : TExpr {
    TStringExpr(TSourcePos pos, std::string value) : TExpr(TExprKind::ekString, pos), Value(std::move(value)) {}
    std::string Value; // UTF-8
};
struct TNilExpr final : TExpr {
    explicit TNilExpr(TSourcePos pos) : TExpr(TExprKind::ekNil, pos) {}
};
struct TUnaryExpr final : TExpr {
    TUnaryExpr(TSourcePos pos, TUnaryOp op, TExprPtr operand)
        : TExpr(TExprKind::ekUnary, pos), Op(op), Operand(std::move(operand)) {}
    TUnaryOp Op;
    TExprPtr Operand;
};
struct TBinaryExpr final : TExpr {
    TBinaryExpr(TSourcePos pos, TBinaryOp op, TExprPtr left, TExprPtr right)
        : TExpr(TExprKind::ekBinary, pos), Op(op), Left(std::move(left)), Right(std::move(right)) {}
    TBinaryOp Op;
    TExprPtr Left, Right; // Pos is the operator's
};
// f(a, b), also a typecast T(x). A call without parentheses stays a name or a field.
struct TCallExpr final : TExpr {
    TCallExpr(TSourcePos pos, TExprPtr callee) : TExpr(TExprKind::ekCall, pos), Callee(std::move(callee)) {}
    TExprPtr Callee;
    std::vector<TExprPtr> Args;
};
struct TIndexExpr final : TExpr {
    TIndexExpr(TSourcePos pos, TExprPtr base) : TExpr(TExprKind::ekIndex, pos), Base(std::move(base)) {}
    TExprPtr Base;
    std::vector<TExprPtr> Indices;
};
// a.b: a record field, or a method or property of an interface.
struct TFieldExpr final : TExpr {
    TFieldExpr(TSourcePos pos, TExprPtr base, TName field)
        : TExpr(TExprKind::ekField, pos), Base(std::move(base)), Field(std::move(field)) {}
    TExprPtr Base;
    TName Field;
};
struct TSetElement {
    TExprPtr Low;
    TExprPtr High; // null unless a range a..b
};
struct TSetExpr final : TExpr {
    explicit TSetExpr(TSourcePos pos) : TExpr(TExprKind::ekSet, pos) {}
    std::vector<TSetElement> Elements;
};

// ---- Types ----

enum class TTypeKind { tkNamed, tkEnum, tkSubrange, tkSet, tkArray, tkRecord, tkProcedural };

struct TTypeExpr {
    explicit TTypeExpr(TTypeKind kind, TSourcePos pos) : Kind(kind), Pos(pos) {}
    virtual ~TTypeExpr() = default;
    const TTypeKind Kind;
    TSourcePos Pos;
};
using TTypePtr = std::unique_ptr<TTypeExpr>;

struct TNamedType final : TTypeExpr {
    TNamedType(TSourcePos pos, std::string name) : TTypeExpr(TTypeKind::tkNamed, pos), Name(std::move(name)) {}
    std::string Name;
};
struct TEnumType final : TTypeExpr {
    explicit TEnumType(TSourcePos pos) : TTypeExpr(TTypeKind::tkEnum, pos) {}
    std::vector<TName> Values;
};
struct TSubrangeType final : TTypeExpr {
    TSubrangeType(TSourcePos pos, TExprPtr low, TExprPtr high)
        : TTypeExpr(TTypeKind::tkSubrange, pos), Low(std::move(low)), High(std::move(high)) {}
    TExprPtr Low, High;
};
struct TSetType final : TTypeExpr {
    TSetType(TSourcePos pos, TTypePtr element) : TTypeExpr(TTypeKind::tkSet, pos), Element(std::move(element)) {}
    TTypePtr Element;
};
// array of T (dynamic: no index types) or array[a..b, TEnum] of T.
struct TArrayType final : TTypeExpr {
    explicit TArrayType(TSourcePos pos) : TTypeExpr(TTypeKind::tkArray, pos) {}
    std::vector<TTypePtr> IndexTypes;
    TTypePtr Element;
};
struct TFieldDecl {
    std::vector<TName> Names;
    TTypePtr Type;
};
struct TRecordType final : TTypeExpr {
    explicit TRecordType(TSourcePos pos) : TTypeExpr(TTypeKind::tkRecord, pos) {}
    std::vector<TFieldDecl> Fields;
};

enum class TParamMode { pmValue, pmConst, pmVar, pmOut };

struct TParamGroup {
    TParamMode Mode = TParamMode::pmValue;
    std::vector<TName> Names;
    TTypePtr Type;    // null for an untyped var/const/out parameter
    TExprPtr Default; // null without a default value
};

struct TProceduralType final : TTypeExpr {
    explicit TProceduralType(TSourcePos pos) : TTypeExpr(TTypeKind::tkProcedural, pos) {}
    bool IsFunction = false;
    std::vector<TParamGroup> Params;
    TTypePtr Result;
    bool OfObject = false;
};

// ---- Statements ----

enum class TStmtKind {
    skEmpty, skCompound, skAssign, skCall, skIf, skCase, skFor, skWhile, skRepeat, skWith,
    skTryExcept, skTryFinally, skRaise, skBreak, skContinue, skExit
};

struct TStmt {
    explicit TStmt(TStmtKind kind, TSourcePos pos) : Kind(kind), Pos(pos) {}
    virtual ~TStmt() = default;
    const TStmtKind Kind;
    TSourcePos Pos;
};
using TStmtPtr = std::unique_ptr<TStmt>;
using TStmtList = std::vector<TStmtPtr>;

struct TEmptyStmt final : TStmt {
    explicit TEmptyStmt(TSourcePos pos) : TStmt(TStmtKind::skEmpty, pos) {}
};
struct TCompoundStmt final : TStmt {
    explicit TCompoundStmt(TSourcePos pos) : TStmt(TStmtKind::skCompound, pos) {}
    TStmtList Body;
    TSourcePos EndPos; // the "end", where a routine's last line is
};
struct TAssignStmt final : TStmt {
    TAssignStmt(TSourcePos pos, TExprPtr target, TExprPtr value)
        : TStmt(TStmtKind::skAssign, pos), Target(std::move(target)), Value(std::move(value)) {}
    TExprPtr Target, Value;
};
// A routine called for its effect: a name, field or call expression.
struct TCallStmt final : TStmt {
    TCallStmt(TSourcePos pos, TExprPtr call) : TStmt(TStmtKind::skCall, pos), Call(std::move(call)) {}
    TExprPtr Call;
};
struct TIfStmt final : TStmt {
    explicit TIfStmt(TSourcePos pos) : TStmt(TStmtKind::skIf, pos) {}
    TExprPtr Condition;
    TStmtPtr Then, Else; // either may be null
};
struct TCaseLabel {
    TExprPtr Low;
    TExprPtr High; // null unless a range
};
struct TCaseBranch {
    std::vector<TCaseLabel> Labels;
    TStmtPtr Body;
};
struct TCaseStmt final : TStmt {
    explicit TCaseStmt(TSourcePos pos) : TStmt(TStmtKind::skCase, pos) {}
    TExprPtr Selector;
    std::vector<TCaseBranch> Branches;
    bool HasElse = false;
    TStmtList Else;
};
struct TForStmt final : TStmt {
    explicit TForStmt(TSourcePos pos) : TStmt(TStmtKind::skFor, pos) {}
    TName Variable;
    TExprPtr Start, Stop;
    bool Downto = false;
    TStmtPtr Body;
};
struct TWhileStmt final : TStmt {
    explicit TWhileStmt(TSourcePos pos) : TStmt(TStmtKind::skWhile, pos) {}
    TExprPtr Condition;
    TStmtPtr Body;
};
struct TRepeatStmt final : TStmt {
    explicit TRepeatStmt(TSourcePos pos) : TStmt(TStmtKind::skRepeat, pos) {}
    TStmtList Body;
    TExprPtr Condition;
};
struct TWithStmt final : TStmt {
    explicit TWithStmt(TSourcePos pos) : TStmt(TStmtKind::skWith, pos) {}
    std::vector<TExprPtr> Subjects;
    TStmtPtr Body;
};
struct TExceptHandler {
    TSourcePos Pos; // the "on"
    std::optional<TName> Variable;
    TName TypeName;
    TStmtPtr Body;
};
// try ... except ... end: either handlers ("on E: T do") with an optional else part, or plain
// statements that handle every exception.
struct TTryExceptStmt final : TStmt {
    explicit TTryExceptStmt(TSourcePos pos) : TStmt(TStmtKind::skTryExcept, pos) {}
    TStmtList Body;
    std::vector<TExceptHandler> Handlers;
    bool HasElse = false;
    TStmtList Else;    // with handlers: the else part
    TStmtList Handler; // without handlers: the statements after "except"
};
struct TTryFinallyStmt final : TStmt {
    explicit TTryFinallyStmt(TSourcePos pos) : TStmt(TStmtKind::skTryFinally, pos) {}
    TStmtList Body;
    TStmtList Finally;
};
struct TRaiseStmt final : TStmt {
    explicit TRaiseStmt(TSourcePos pos) : TStmt(TStmtKind::skRaise, pos) {}
    TExprPtr Exception; // null: re-raise the current one
};
struct TBreakStmt final : TStmt {
    explicit TBreakStmt(TSourcePos pos) : TStmt(TStmtKind::skBreak, pos) {}
};
struct TContinueStmt final : TStmt {
    explicit TContinueStmt(TSourcePos pos) : TStmt(TStmtKind::skContinue, pos) {}
};
struct TExitStmt final : TStmt {
    explicit TExitStmt(TSourcePos pos) : TStmt(TStmtKind::skExit, pos) {}
    TExprPtr Value; // exit(value); null for a plain exit
};

// ---- Declarations ----

enum class TCallingConvention { ccDefault, ccRegister, ccCdecl, ccStdcall, ccPascal, ccSafecall };

struct TRoutineHeading {
    TSourcePos Pos; // the "procedure" or "function"
    bool IsFunction = false;
    TName Name;
    std::vector<TParamGroup> Params;
    TTypePtr Result;
    TCallingConvention Convention = TCallingConvention::ccDefault;
    bool Overload = false;
    bool Forward = false;
    bool External = false;
    TExprPtr ExternalLibrary; // external '<lib>'
    TExprPtr ExternalName;    // name '<sym>'
};

struct TBlock;

enum class TDeclKind { dkConst, dkType, dkVar, dkRoutine };

struct TDecl {
    explicit TDecl(TDeclKind kind, TSourcePos pos) : Kind(kind), Pos(pos) {}
    virtual ~TDecl() = default;
    const TDeclKind Kind;
    TSourcePos Pos;
};
using TDeclPtr = std::unique_ptr<TDecl>;

struct TConstDecl final : TDecl {
    explicit TConstDecl(TSourcePos pos) : TDecl(TDeclKind::dkConst, pos) {}
    TName Name;
    TTypePtr Type; // null for an untyped constant
    TExprPtr Value;
};
struct TTypeDecl final : TDecl {
    explicit TTypeDecl(TSourcePos pos) : TDecl(TDeclKind::dkType, pos) {}
    TName Name;
    TTypePtr Type;
};
struct TVarDecl final : TDecl {
    explicit TVarDecl(TSourcePos pos) : TDecl(TDeclKind::dkVar, pos) {}
    std::vector<TName> Names;
    TTypePtr Type;
    TExprPtr Init; // null without an initial value
};

struct TBlock {
    std::vector<TDeclPtr> Decls; // in the order written
    std::unique_ptr<TCompoundStmt> Body;
};

struct TRoutineDecl final : TDecl {
    explicit TRoutineDecl(TSourcePos pos) : TDecl(TDeclKind::dkRoutine, pos) {}
    TRoutineHeading Heading;
    std::unique_ptr<TBlock> Body; // null for forward and external routines
};

struct TProgram {
    std::optional<TName> Name;
    std::vector<TName> Uses; // kept for the binder
    TBlock Block;
};

} // namespace kestrova::pascal
