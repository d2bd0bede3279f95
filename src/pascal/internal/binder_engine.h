#pragma once
// The checker behind BindProgram and TUnitBuilder. Its parts are split by what they check:
// declarations and scopes (binder.cpp), types (binder_types.cpp), expressions
// (binder_expressions.cpp), calls (binder_calls.cpp), operators and constant folding
// (binder_operators.cpp), conversions (binder_conversions.cpp) and statements
// (binder_statements.cpp). A unit's texts go through the same code as a script's declarations.

#include "pascal/binder.h"
#include "pascal/pascal_message.h"
#include "pascal/token_table.h"

#include <optional>
#include <span>

namespace kestrova::pascal::internal {

// How well an argument fits a parameter, best first; overloads are chosen by these ranks.
enum TFitRank : int {
    frExact = 0, frIntegerWidening = 1, frIntegerToFloat = 2, frStringKind = 3, frOther = 4,
    frNone = 100
};

struct TLookup {
    const TSymbol* Symbol = nullptr;
    int WithIndex = -1; // a member of a with statement's subject
    const TType* WithType = nullptr;
};

class TBinder {
public:
    TBinder(TTypeTable& types, TPascalMessages& messages, uint64_t memoryLimit);

    // The scopes names are looked up in, outermost first.
    void PushScope(const TScope* scope) { m_scopes.push_back(scope); }
    void PopScope() { m_scopes.pop_back(); }
    // Where enumeration members of the types being resolved are declared.
    void SetDeclarationScope(TScope* scope) { m_declScope = scope; }

    // Types and headings. Unknown names are reported; the result then is BuiltinTypes().Error
    // (ResolveSignature answers false).
    const TType* ResolveType(const TTypeExpr& expr, TSymbol* declaring = nullptr);
    bool ResolveSignature(const std::vector<TParamGroup>& params, const TTypeExpr* result, TSignature& out);
    const TSymbol* LookupName(std::string_view name) const;

    // The script. Fills program and routines; reports into the messages.
    void BindScript(const TProgram& syntax, TBoundProgram& program, TRoutineTable& routines);

private:
    struct TRoutineContext {
        TRoutine* Routine = nullptr; // null for the main block
        TBoundRoutine* Bound = nullptr;
        TScope* Scope = nullptr;
        int Level = 0;
        int NextIndex = 0;
        const TSymbol* Result = nullptr;
        int LoopDepth = 0;
    };
    struct TWithEntry {
        const TType* Type;
        int Index;
        bool Assignable;
    };

    // Declarations (binder.cpp).
    void BindDeclarations(const std::vector<TDeclPtr>& decls);
    void BindConst(const TConstDecl& decl);
    void BindTypeDecl(const TTypeDecl& decl);
    void BindVar(const TVarDecl& decl);
    void BindRoutine(const TRoutineDecl& decl);
    void BindRoutineBody(TRoutine& routine, const TRoutineDecl& decl);
    TSymbol* Declare(TScope& scope, std::unique_ptr<TSymbol> symbol);
    TSymbol* NewVariable(TScope& scope, const TName& name, const TType* type, TVariableKind kind);
    TScope& NewScope();
    TRoutineContext& Context() { return m_contexts.back(); }
    void CheckForwardsSatisfied(const TScope& scope);

    // Types (binder_types.cpp).
    const TType* ResolveNamedType(const TNamedType& named, bool allowIncomplete);
    const TType* ResolveEnum(const TEnumType& expr);
    const TType* ResolveSubrange(const TSubrangeType& expr);
    const TType* ResolveSet(const TSetType& expr);
    const TType* ResolveArray(const TArrayType& expr);
    const TType* ResolveRecord(const TRecordType& expr, TSymbol* declaring);
    const TType* ResolveProcedural(const TProceduralType& expr);
    const TType* CheckComposite(TType* type, TSourcePos pos);
    const TType* SetOf(const TType* element);
    std::optional<int64_t> OrdinalConstant(const TExpr& expr, const TType** type = nullptr);
    TType* m_declaringRecord = nullptr;
    bool m_allowIncomplete = false;

public:
    // Expressions (binder_expressions.cpp).
    TBoundExprPtr BindExpr(const TExpr& expr, const TType* expected = nullptr);
    // A constant of any type, converted to want when given; null (reported) when not constant.
    TBoundExprPtr BindConstant(const TExpr& expr, const TType* want);

private:
    TLookup Lookup(std::string_view name) const;
    TBoundExprPtr BindName(const TNameExpr& expr, const TType* expected);
    TBoundExprPtr BindSymbol(const TSymbol& symbol, TSourcePos pos, const TType* expected);
    TBoundExprPtr BindSetConstructor(const TSetExpr& expr, const TType* expected);
    TBoundExprPtr BindConstArray(const TSetExpr& expr, const TType* arrayType);
    TBoundExprPtr BindIndex(const TIndexExpr& expr);
    TBoundExprPtr BindField(const TFieldExpr& expr, const std::vector<TExprPtr>* args, TSourcePos callPos);
    TBoundExprPtr BindMember(TBoundExprPtr base, const TName& field, const std::vector<TExprPtr>* args,
                             TSourcePos callPos);
    TBoundExprPtr BindInterfaceMethod(TBoundExprPtr base, const TName& field, const std::vector<TExprPtr>* args,
                                      TSourcePos callPos);
    TBoundExprPtr BindClassMember(TBoundExprPtr base, const TType* classType, const TName& field,
                                  const std::vector<TExprPtr>* args, TSourcePos callPos);
    TBoundExprPtr ErrorExpr(TSourcePos pos);
    TBoundExprPtr MakeConst(TSourcePos pos, const TType* type, TConstValue value);
    const TType* TypeOfName(const TExpr& expr) const; // the type an expression names, if it names one

    // Calls (binder_calls.cpp).
    TBoundExprPtr BindCall(const TCallExpr& expr);
    TBoundExprPtr BindRoutineCall(const TSymbol& symbol, std::span<const TExprPtr> args, TSourcePos namePos,
                                  TSourcePos callPos);
    TBoundExprPtr BindIntrinsic(const TRoutine& routine, std::span<const TExprPtr> args, TSourcePos namePos,
                                TSourcePos callPos);
    bool BindArguments(const TSignature& signature, std::span<const TExprPtr> args, TSourcePos callPos,
                       std::vector<TBoundExprPtr>& out);
    TBoundExprPtr BindProcCall(TBoundExprPtr callee, std::span<const TExprPtr> args, TSourcePos callPos);
    TBoundExprPtr BindTypecast(const TType* type, std::span<const TExprPtr> args, TSourcePos pos);
    bool CheckVarArgument(const TBoundExpr& arg, const TParam& param, const TExpr& syntax);

    // Operators and folding (binder_operators.cpp).
    TBoundExprPtr BindUnary(const TUnaryExpr& expr);
    TBoundExprPtr BindBinary(const TBinaryExpr& expr, const TType* expected);
    TBoundExprPtr BindIsAs(const TBinaryExpr& expr);
    TBoundExprPtr FoldBinary(TBoundExprPtr node);
    TBoundExprPtr FoldUnary(TBoundExprPtr node);

public:
    // Conversions (binder_conversions.cpp).
    int FitRank(const TBoundExpr& from, const TType* to) const;
    // from converted to `to`, or "Type mismatch" reported at pos and an error node.
    TBoundExprPtr Coerce(TBoundExprPtr from, const TType* to, TSourcePos pos);
    TBoundExprPtr Convert(TBoundExprPtr from, const TType* to, TConversion conversion);
    TBoundExprPtr FoldTypecast(TBoundExprPtr from, const TType* to);
    // A function value used as an operand (beside other, when given) is called, as Pascal does.
    TBoundExprPtr ValueOf(TBoundExprPtr expr, const TType* other);
    void ReportMismatch(TSourcePos pos, const TType* expected, const TType* found);
    void Error(TSourcePos pos, std::string text);

private:
    // Statements (binder_statements.cpp).
    TBoundStmtList BindStatements(const TStmtList& list);
    TBoundStmtPtr BindStatement(const TStmt& stmt);
    TBoundStmtPtr BindAssign(const TAssignStmt& stmt);
    TBoundStmtPtr BindCase(const TCaseStmt& stmt);
    TBoundStmtPtr BindFor(const TForStmt& stmt);
    TBoundStmtPtr BindWith(const TWithStmt& stmt);
    TBoundStmtPtr BindTryExcept(const TTryExceptStmt& stmt);
    TBoundExprPtr BindCondition(const TExpr& expr);
    TBoundStmtPtr BindLoopBody(const TStmt* body);
    TBoundStmtList BindLoopList(const TStmtList& body);

    TTypeTable& m_types;
    TPascalMessages& m_messages;
    uint64_t m_memoryLimit;
    std::vector<const TScope*> m_scopes;
    TScope* m_declScope = nullptr;
    std::vector<TRoutineContext> m_contexts;
    std::vector<TWithEntry> m_with;
    int m_withCount = 0;
    TBoundProgram* m_program = nullptr;
    TRoutineTable* m_routineTable = nullptr;
};

// A procedural value of a function that needs no arguments.
bool IsCallableValue(const TType* type);
// An indexed property named without its index yet.
bool IsPendingIndexedProperty(const TBoundExpr& expr);
// Where an expression starts: the left-most token (a binary node keeps its operator's place).
TSourcePos ExprStart(const TExpr& expr);
// Integer constants take the smallest of Integer and Int64 that holds them.
const TType* IntegerTypeFor(int64_t value);
// An ordinal constant wrapped into the range of an integer type, as the runtime stores it.
int64_t WrapToType(int64_t value, const TType* type);

} // namespace kestrova::pascal::internal
