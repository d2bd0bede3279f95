// Operators: which operand types each accepts, the type of the result, the conversions of the
// operands, and folding when both are constants. Constant integers are computed in 64 bits,
// wrapping like the runtime's Int64 arithmetic.

#include "pascal/internal/binder_engine.h"
#include "pascal/operator_table.h"

#include <cmath>

namespace kestrova::pascal::internal {

namespace {

// The exclusions matter because in and is have their own operand rules: BindBinary handles them in
// separate branches, and FoldBinary uses this test to decide that two plain values can be compared
// directly.
bool OpIsRelational(TBinaryOp op) {
    return BinaryOperatorInfo(op).Precedence == kPrecRelational && op != TBinaryOp::boIn && op != TBinaryOp::boIs;
}

// Two integer types match whatever their widths, while other ordinals must share the same Base().
// No conversion is implied; callers use this to accept operands as they stand.
bool OpSameOrdinals(const TType* a, const TType* b) {
    return a->IsOrdinal() && b->IsOrdinal() && (a->Base() == b->Base() || (a->IsInteger() && b->IsInteger()));
}

// A set type with a null Element matches every other set type, so callers must not assume that
// Element is present after this returns true.
bool OpSetsCompatible(const TType* a, const TType* b) {
    if (a->Category != TTypeCategory::tcSet || b->Category != TTypeCategory::tcSet) return false;
    return !a->Element || !b->Element || OpSameOrdinals(a->Element, b->Element);
}

// The integer type of an operation on a and b: Int64 when either needs it, else Integer.
const TType* OpIntegerResult(const TType* a, const TType* b) {
    const TBuiltinTypes& builtin = BuiltinTypes();
    if (a->Base() == builtin.Int64 || b->Base() == builtin.Int64) return builtin.Int64;
    // Mixing Cardinal with Integer needs a wider type, since neither holds the other's range:
    // 4294967295 does not fit Integer and -1 does not fit Cardinal. Two Cardinals also give Int64.
    if (a == builtin.Cardinal || b == builtin.Cardinal) return builtin.Int64;
    return builtin.Integer;
}

// A constant string passes whatever its length. Whether it can really become a Char is left to the
// later Coerce call.
bool OpIsCharLike(const TBoundExpr& e) {
    if (e.Type->Category == TTypeCategory::tcChar) return true;
    return e.IsConst() && e.Type->IsString();
}

// The detour through uint64_t is needed because signed overflow is undefined in C++. Unsigned
// arithmetic wraps, so the largest int64_t plus 1 becomes the smallest one.
int64_t OpWrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t OpWrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t OpWrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

} // namespace

// Works out the result type first, leaving it null when the operator does not apply, then widens
// an integer operand to that type and passes the node to FoldUnary. Address-of leaves early,
// because its operand is looked up as a name and never bound as an expression.
TBoundExprPtr TBinder::BindUnary(const TUnaryExpr& expr) {
    const TBuiltinTypes& builtin = BuiltinTypes();
    if (expr.Op == TUnaryOp::uoAddressOf) {
        // Only a plain name that resolves to a non-intrinsic routine is accepted. A variable, an
        // intrinsic or a compound expression falls through to the error below.
        if (expr.Operand->Kind == TExprKind::ekName) {
            TLookup found = Lookup(static_cast<const TNameExpr&>(*expr.Operand).Name);
            if (found.Symbol && found.Symbol->Kind == TSymbolKind::skRoutines &&
                found.Symbol->Routines.front()->Origin != TRoutineOrigin::roIntrinsic) {
                const TRoutine* routine = found.Symbol->Routines.front();
                TType* type = m_types.Make(TTypeCategory::tcProcedural);
                // The signature is copied, so the new procedural type owns its own and does not
                // depend on the routine's copy.
                type->Signature = std::make_unique<TSignature>(routine->Signature);
                type->Size = 8;
                auto node = std::make_unique<TBoundExpr>();
                node->Kind = TBoundExprKind::beRoutineRef;
                node->Pos = expr.Pos;
                node->Type = type;
                node->Routine = routine;
                return node;
            }
        }
        Error(ExprStart(*expr.Operand), "Routine required");
        return ErrorExpr(expr.Pos);
    }
    TBoundExprPtr operand = ValueOf(BindExpr(*expr.Operand), nullptr);
    const TType* type = operand->Type;
    // An operand that already failed is passed up as it is, so one mistake does not produce a
    // second message here.
    if (type == builtin.Error) return operand;
    const TType* result = nullptr;
    // A Variant accepts every unary operator at this point, and FoldUnary leaves such nodes alone,
    // so the operation is not evaluated here.
    if (type->Category == TTypeCategory::tcVariant) result = type;
    else if (expr.Op == TUnaryOp::uoNot) {
        // The operand type decides the meaning of not: logical for Boolean, bitwise for integers.
        // A float has no branch under not, so its result stays null and is reported as a mismatch.
        if (type->Category == TTypeCategory::tcBoolean) result = builtin.Boolean;
        else if (type->IsInteger()) result = OpIntegerResult(type, type);
    } else if (type->IsInteger()) {
        result = OpIntegerResult(type, type);
    } else if (type->IsFloat()) {
        result = type;
    }
    if (!result) {
        if (expr.Op == TUnaryOp::uoNot) ReportMismatch(ExprStart(*expr.Operand), builtin.Boolean, type);
        else ReportMismatch(ExprStart(*expr.Operand), builtin.Integer, type);
        return ErrorExpr(expr.Pos);
    }
    // Widening comes before the operation so that the result fits. Negating a Cardinal 5 converts
    // it to Int64 first and gives -5, which Cardinal could not hold.
    if (result != type && type->IsInteger()) operand = Coerce(std::move(operand), result, expr.Pos);
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beUnary;
    node->Pos = expr.Pos;
    node->Type = result;
    node->UnaryOp = expr.Op;
    node->Operands.push_back(std::move(operand));
    return FoldUnary(std::move(node));
}

// Returns the node unchanged unless its operand is a constant. It relies on BindUnary having
// rejected bad combinations, so a value that is not a double is read as int64_t.
TBoundExprPtr TBinder::FoldUnary(TBoundExprPtr node) {
    const TBoundExpr& operand = *node->Operands[0];
    if (!operand.IsConst() || node->Type->Category == TTypeCategory::tcVariant) return node;
    const TSourcePos pos = node->Pos;
    if (const auto* real = std::get_if<double>(&operand.Value))
        return MakeConst(pos, node->Type, node->UnaryOp == TUnaryOp::uoNegate ? -*real : *real);
    int64_t v = std::get<int64_t>(operand.Value);
    switch (node->UnaryOp) {
    case TUnaryOp::uoNegate: v = OpWrapSub(0, v); break;
    // Boolean needs the logical form: ~1 is -2, which is still nonzero, whereas !1 is 0. For
    // integers, not 5 gives -6.
    case TUnaryOp::uoNot: v = node->Type->Category == TTypeCategory::tcBoolean ? !v : ~v; break;
    default: break;
    }
    // An Int64 result keeps its type even when the value is small. Other integer results are typed
    // by value, so negating the Integer -2147483648 gives 2147483648 with a type picked for it
    // instead of wrapping.
    return MakeConst(pos, node->Type->IsInteger() && node->Type != BuiltinTypes().Int64 ? IntegerTypeFor(v) : node->Type, v);
}

// The right operand must name a type, so it goes to TypeOfName and is not bound as a value. An
// interface target accepts a class or interface on the left; a class target accepts only a class.
TBoundExprPtr TBinder::BindIsAs(const TBinaryExpr& expr) {
    const TBuiltinTypes& builtin = BuiltinTypes();
    TBoundExprPtr left = BindExpr(*expr.Left);
    const TType* target = TypeOfName(*expr.Right);
    const TSourcePos rightPos = ExprStart(*expr.Right);
    if (!target) {
        if (expr.Right->Kind == TExprKind::ekName && !Lookup(static_cast<const TNameExpr&>(*expr.Right).Name).Symbol)
            Error(rightPos, "Unknown identifier: " + static_cast<const TNameExpr&>(*expr.Right).Name);
        else
            Error(rightPos, "Class or interface type required");
        return ErrorExpr(expr.Pos);
    }
    // This check comes after the target lookup, so a bad type name on the right is still reported
    // when the left operand has failed too.
    if (left->Type == builtin.Error) return left;
    const bool isAs = expr.Op == TBinaryOp::boAs;
    if (target->Interface) {
        if (!left->Type->Interface && !left->Type->Class) {
            Error(ExprStart(*expr.Left), "Class or interface type required");
            return ErrorExpr(expr.Pos);
        }
        // The object is asked for the interface by its GUID: without one there is nothing to ask.
        if (!target->Interface->Guid) {
            Error(rightPos, "Interface has no GUID: " + target->Name);
            return ErrorExpr(expr.Pos);
        }
    } else if (target->Class) {
        if (!left->Type->Class) {
            ReportMismatch(ExprStart(*expr.Left), target, left->Type);
            return ErrorExpr(expr.Pos);
        }
    } else {
        Error(rightPos, "Class or interface type required");
        return ErrorExpr(expr.Pos);
    }
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = isAs ? TBoundExprKind::beAs : TBoundExprKind::beIs;
    node->Pos = expr.Pos;
    node->Type = isAs ? target : builtin.Boolean;
    // Target is stored for both operators because the node of an is test has type Boolean and
    // would otherwise lose the type being tested.
    node->Target = target;
    node->Operands.push_back(std::move(left));
    return node;
}

// Binds left before right, since the left type serves as a hint for the right, then chooses a
// common operand type and a result type, converts, and hands the node to FoldBinary. Errors return
// an error expression, which enclosing operators pass on silently.
TBoundExprPtr TBinder::BindBinary(const TBinaryExpr& expr, const TType* expected) {
    const TBuiltinTypes& builtin = BuiltinTypes();
    const TBinaryOp op = expr.Op;
    if (op == TBinaryOp::boIs || op == TBinaryOp::boAs) return BindIsAs(expr);
    const TType* setHint = expected && expected->Category == TTypeCategory::tcSet ? expected : nullptr;
    TBoundExprPtr left = BindExpr(*expr.Left, setHint);
    // 'q' in ['a'..'z']: the literal is a Char.
    if (op == TBinaryOp::boIn && left->Type->IsString() && OpIsCharLike(*left))
        left = Coerce(std::move(left), builtin.Char, ExprStart(*expr.Left));
    const TType* rightHint = left->Type->Category == TTypeCategory::tcSet ? left->Type : setHint;
    // For in, the expected type of the whole expression says nothing about the set, so the hint is
    // built from the left operand and replaces the one above.
    if (op == TBinaryOp::boIn && left->Type->IsOrdinal()) rightHint = SetOf(left->Type);
    TBoundExprPtr right = BindExpr(*expr.Right, rightHint);
    if (left->Type == builtin.Error || right->Type == builtin.Error) return ErrorExpr(expr.Pos);
    // The second call sees the left type as the first call left it. The types are read into lt and
    // rt only afterwards, because ValueOf may return an expression of another type.
    left = ValueOf(std::move(left), right->Type);
    right = ValueOf(std::move(right), left->Type);
    const TSourcePos leftPos = ExprStart(*expr.Left);
    const TSourcePos rightPos = ExprStart(*expr.Right);
    const TType* lt = left->Type;
    const TType* rt = right->Type;
    if (lt == builtin.Untyped || rt == builtin.Untyped) {
        Error(lt == builtin.Untyped ? leftPos : rightPos, "Expression has no value");
        return ErrorExpr(expr.Pos);
    }

    // The type both operands are converted to, and the result's.
    const TType* operand = nullptr;
    // A null operand type means that no conversion is needed, as for sets and Booleans. A null
    // result means that the operator does not accept these types and ends in mismatch().
    const TType* result = nullptr;
    const bool relational = OpIsRelational(op);
    // Chooses which side to blame. In 1 + True the left is numeric and the right is not, so the
    // right is reported against the left's type; in True + 1 it is the left. When neither side
    // stands out, the operator itself is reported.
    auto mismatch = [&]() {
        // The operand that does not fit the other is the one to point at.
        if (lt->IsNumeric() && !rt->IsNumeric()) ReportMismatch(rightPos, lt, rt);
        else if (rt->IsNumeric() && !lt->IsNumeric()) ReportMismatch(leftPos, rt, lt);
        else if ((lt->IsString() || lt->Category == TTypeCategory::tcChar) && !(rt->IsString() || OpIsCharLike(*right)))
            ReportMismatch(rightPos, lt, rt);
        else if (lt->Category == TTypeCategory::tcBoolean && rt->Category != TTypeCategory::tcBoolean)
            ReportMismatch(rightPos, lt, rt);
        else if (relational || op == TBinaryOp::boIn) ReportMismatch(rightPos, lt, rt);
        else Error(expr.Pos, "Operator not applicable to this operand type");
        return ErrorExpr(expr.Pos);
    };

    // One Variant operand is enough to make the whole operation a Variant one, provided that the
    // other side can be converted. This precedes the other rules, so they never see a Variant.
    if (lt->Category == TTypeCategory::tcVariant || rt->Category == TTypeCategory::tcVariant) {
        if (FitRank(*left, builtin.Variant) == frNone || FitRank(*right, builtin.Variant) == frNone) return mismatch();
        operand = builtin.Variant;
        result = relational || op == TBinaryOp::boIn ? builtin.Boolean : builtin.Variant;
    } else if (op == TBinaryOp::boIn) {
        // A set without an element type accepts any ordinal on the left. The operands keep their
        // own types, since an ordinal and a set have no common one.
        if (rt->Category != TTypeCategory::tcSet || !lt->IsOrdinal() || (rt->Element && !OpSameOrdinals(lt, rt->Element)))
            return mismatch();
        result = builtin.Boolean;
    } else {
        switch (op) {
        case TBinaryOp::boAdd:
            // Two Chars also concatenate, giving String. If either side is a wide string the
            // result is wide, with the left type preferred; otherwise it is the builtin String.
            if ((lt->IsString() || OpIsCharLike(*left)) && (rt->IsString() || OpIsCharLike(*right)) &&
                (lt->IsString() || rt->IsString() || lt->Category == TTypeCategory::tcChar)) {
                operand = result = lt->String == TStringKind::skWide && lt->IsString() ? lt
                                   : rt->IsString() && rt->String == TStringKind::skWide ? rt
                                                                                           : builtin.String;
                break;
            }
            // A + that is not a concatenation follows the same numeric and set rules as - and *,
            // where + on sets means union.
            [[fallthrough]];
        case TBinaryOp::boSubtract:
        case TBinaryOp::boMultiply:
            // Any float operand makes the operation Double. For sets the operands are not
            // converted, and the result takes the left type unless that has no element type, in
            // which case the right one is used.
            if (lt->IsNumeric() && rt->IsNumeric())
                operand = result = lt->IsFloat() || rt->IsFloat() ? builtin.Double : OpIntegerResult(lt, rt);
            else if (OpSetsCompatible(lt, rt))
                result = lt->Element ? lt : rt;
            break;
        case TBinaryOp::boDivide:
            // Division with / gives Double even for two integers: 7 / 2 converts both operands and
            // folds to 3.5.
            if (lt->IsNumeric() && rt->IsNumeric()) operand = result = builtin.Double;
            break;
        case TBinaryOp::boIntDiv:
        case TBinaryOp::boMod:
        case TBinaryOp::boShl:
        case TBinaryOp::boShr:
            if (lt->IsInteger() && rt->IsInteger()) operand = result = OpIntegerResult(lt, rt);
            else if (lt->IsInteger() || rt->IsInteger()) {
                // Reported here because mismatch() would see two numeric operands in 2.5 div 2 and
                // give only the general message. This way the error points at 2.5 and names the
                // integer type expected.
                const bool leftBad = !lt->IsInteger();
                ReportMismatch(leftBad ? leftPos : rightPos, leftBad ? rt : lt, leftBad ? lt : rt);
                return ErrorExpr(expr.Pos);
            }
            break;
        case TBinaryOp::boAnd:
        case TBinaryOp::boOr:
        case TBinaryOp::boXor:
            // Two Booleans make the operator logical, two integers make it bitwise. A mixture
            // leaves the result null and is rejected.
            if (lt->Category == TTypeCategory::tcBoolean && rt->Category == TTypeCategory::tcBoolean)
                result = builtin.Boolean;
            else if (lt->IsInteger() && rt->IsInteger())
                operand = result = OpIntegerResult(lt, rt);
            break;
        default: // relational
            // The result is assumed to be Boolean and withdrawn only by the last else. The order
            // of the tests matters: Char comes before strings, so a Char compared with a constant
            // string is compared as Char. References allow only = and <>, and need nil or an
            // inheritance relation.
            result = builtin.Boolean;
            if (lt->IsNumeric() && rt->IsNumeric())
                operand = lt->IsFloat() || rt->IsFloat() ? builtin.Double : OpIntegerResult(lt, rt);
            else if (lt->Category == TTypeCategory::tcChar && OpIsCharLike(*right))
                operand = builtin.Char;
            else if (rt->Category == TTypeCategory::tcChar && OpIsCharLike(*left))
                operand = builtin.Char;
            else if ((lt->IsString() || OpIsCharLike(*left)) && (rt->IsString() || OpIsCharLike(*right)))
                operand = lt->IsString() ? lt : rt;
            else if (OpSameOrdinals(lt, rt) || OpSetsCompatible(lt, rt))
                break;
            else if ((op == TBinaryOp::boEqual || op == TBinaryOp::boNotEqual) && lt->IsReference() &&
                     rt->IsReference() &&
                     (lt->Category == TTypeCategory::tcNil || rt->Category == TTypeCategory::tcNil ||
                      InheritsFrom(lt, rt) || InheritsFrom(rt, lt)))
                break;
            else
                result = nullptr;
            break;
        }
    }
    if (!result) return mismatch();
    if (operand) {
        left = Coerce(std::move(left), operand, leftPos);
        right = Coerce(std::move(right), operand, rightPos);
        // Coerce can fail on its own even though the types passed the checks above, so its results
        // are tested before a node is built from them.
        if (left->Type == builtin.Error || right->Type == builtin.Error) return ErrorExpr(expr.Pos);
    }
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beBinary;
    node->Pos = expr.Pos;
    node->Type = result;
    node->BinaryOp = op;
    node->Operands.push_back(std::move(left));
    node->Operands.push_back(std::move(right));
    return FoldBinary(std::move(node));
}

// Returns the node unchanged when it cannot fold. It depends on BindBinary having converted both
// operands to one type: each branch tests the left value and then reads the right with std::get,
// which throws if the two hold different kinds of value.
TBoundExprPtr TBinder::FoldBinary(TBoundExprPtr node) {
    // These references point into the node's operands, so the node may be moved away only in a
    // return statement.
    const TBoundExpr& left = *node->Operands[0];
    const TBoundExpr& right = *node->Operands[1];
    if (!left.IsConst() || !right.IsConst() || node->Type->Category == TTypeCategory::tcVariant) return node;
    if (std::holds_alternative<std::monostate>(left.Value) || std::holds_alternative<std::monostate>(right.Value))
        return node; // nil compared with nil stays for the runtime
    const TBinaryOp op = node->BinaryOp;
    const TSourcePos pos = node->Pos;
    const TType* type = node->Type;
    // Shared by strings, doubles and ordinals. A null return means that the operator is not a
    // comparison, and the callers then return the unfolded node.
    auto compare = [&](auto a, auto b) -> TBoundExprPtr {
        bool r = false;
        switch (op) {
        case TBinaryOp::boEqual: r = a == b; break;
        case TBinaryOp::boNotEqual: r = a != b; break;
        case TBinaryOp::boLess: r = a < b; break;
        case TBinaryOp::boLessEqual: r = a <= b; break;
        case TBinaryOp::boGreater: r = a > b; break;
        case TBinaryOp::boGreaterEqual: r = a >= b; break;
        default: return nullptr;
        }
        return MakeConst(pos, BuiltinTypes().Boolean, int64_t{r});
    };
    // Must come first, as this is the one operator whose operands hold different kinds of value,
    // an ordinal and a set.
    if (op == TBinaryOp::boIn) {
        int64_t v = std::get<int64_t>(left.Value);
        // The range is checked before the cast, because -1 would become a huge index as size_t. A
        // value outside the range is simply not a member, so the result is False and not an error.
        bool r = v >= 0 && v < kMaxSetMembers && std::get<TSetBits>(right.Value).test(static_cast<size_t>(v));
        return MakeConst(pos, type, int64_t{r});
    }
    if (const auto* a = std::get_if<TSetBits>(&left.Value)) {
        const TSetBits& b = std::get<TSetBits>(right.Value);
        switch (op) {
        case TBinaryOp::boAdd: return MakeConst(pos, type, *a | b);
        case TBinaryOp::boSubtract: return MakeConst(pos, type, *a & ~b);
        case TBinaryOp::boMultiply: return MakeConst(pos, type, *a & b);
        case TBinaryOp::boEqual: return MakeConst(pos, type, int64_t{*a == b});
        case TBinaryOp::boNotEqual: return MakeConst(pos, type, int64_t{*a != b});
        // Subset test: nothing in the left may be missing from the right. For [1, 2] <= [1, 2, 3]
        // the remainder is empty, so the result is True; >= is the same test with the sides
        // swapped.
        case TBinaryOp::boLessEqual: return MakeConst(pos, type, int64_t{(*a & ~b).none()});
        case TBinaryOp::boGreaterEqual: return MakeConst(pos, type, int64_t{(b & ~*a).none()});
        default: return node;
        }
    }
    if (const auto* a = std::get_if<std::string>(&left.Value)) {
        const std::string& b = std::get<std::string>(right.Value);
        if (op == TBinaryOp::boAdd) return MakeConst(pos, type, *a + b);
        // std::string compares byte by byte, so case counts and 'Z' < 'a' is True.
        TBoundExprPtr r = compare(*a, b);
        return r ? std::move(r) : std::move(node);
    }
    if (const auto* a = std::get_if<double>(&left.Value)) {
        const double b = std::get<double>(right.Value);
        switch (op) {
        case TBinaryOp::boAdd: return MakeConst(pos, type, *a + b);
        case TBinaryOp::boSubtract: return MakeConst(pos, type, *a - b);
        case TBinaryOp::boMultiply: return MakeConst(pos, type, *a * b);
        case TBinaryOp::boDivide:
            // Reached only when both operands are constant; a variable divided by a constant zero
            // returned at the top and is not reported here.
            if (b == 0) {
                Error(pos, "Division by zero");
                return ErrorExpr(pos);
            }
            return MakeConst(pos, type, *a / b);
        default: {
            TBoundExprPtr r = compare(*a, b);
            return r ? std::move(r) : std::move(node);
        }
        }
    }
    const int64_t a = std::get<int64_t>(left.Value);
    const int64_t b = std::get<int64_t>(right.Value);
    // Comparisons also have a Boolean result, so the type alone cannot tell True and False from 1
    // < 2. The operator test keeps comparisons for the branch below.
    if (type->Category == TTypeCategory::tcBoolean && !OpIsRelational(op)) {
        switch (op) {
        case TBinaryOp::boAnd: return MakeConst(pos, type, int64_t{a && b});
        case TBinaryOp::boOr: return MakeConst(pos, type, int64_t{a || b});
        // Both sides are reduced to zero or nonzero first, so two true values stored as different
        // numbers still give False.
        case TBinaryOp::boXor: return MakeConst(pos, type, int64_t{(a != 0) != (b != 0)});
        default: return node;
        }
    }
    if (OpIsRelational(op)) {
        TBoundExprPtr r = compare(a, b);
        return r ? std::move(r) : std::move(node);
    }
    int64_t r = 0;
    switch (op) {
    case TBinaryOp::boAdd: r = OpWrapAdd(a, b); break;
    case TBinaryOp::boSubtract: r = OpWrapSub(a, b); break;
    case TBinaryOp::boMultiply: r = OpWrapMul(a, b); break;
    case TBinaryOp::boIntDiv:
    case TBinaryOp::boMod:
        if (b == 0) {
            Error(pos, "Division by zero");
            return ErrorExpr(pos);
        }
        // Dividing the smallest int64_t by -1 overflows, which is undefined in C++ for both / and
        // %, so -1 is handled by a wrapping negation and a remainder of 0. Other divisors truncate
        // toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
        if (b == -1) r = op == TBinaryOp::boIntDiv ? OpWrapSub(0, a) : 0;
        else r = op == TBinaryOp::boIntDiv ? a / b : a % b;
        break;
    case TBinaryOp::boAnd: r = a & b; break;
    case TBinaryOp::boOr: r = a | b; break;
    case TBinaryOp::boXor: r = a ^ b; break;
    // Masking keeps the count within 0 to 63, since a larger shift is undefined in C++. As a
    // result 1 shl 64 folds to 1.
    case TBinaryOp::boShl: r = static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)); break;
    // The unsigned cast makes this a logical shift that brings in zeros, so -1 shr 60 gives 15 and
    // not -1.
    case TBinaryOp::boShr: r = static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63)); break;
    default: return node;
    }
    // As in FoldUnary, Int64 is kept and any other result is typed by its value: 2147483647 + 1
    // folds to 2147483648 and is not cut to 32 bits.
    return MakeConst(pos, type == BuiltinTypes().Int64 ? type : IntegerTypeFor(r), r);
}

} // namespace kestrova::pascal::internal
