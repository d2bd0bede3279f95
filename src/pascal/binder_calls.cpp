// Calls: routines with overload resolution, the system unit's intrinsics, procedural values and
// typecasts (a type name called like a routine).

#include "pascal/internal/binder_engine.h"

#include <cmath>

namespace kestrova::pascal::internal {

// Dispatches on the form of the callee. A field or a member found in a with scope is resolved
// together with its arguments, because methods and constructors take them while being bound. A
// type name becomes a typecast, a routine name goes to overload resolution, and any other callee
// must turn out to be a procedural value.
TBoundExprPtr TBinder::BindCall(const TCallExpr& expr) {
    const TExpr& callee = *expr.Callee;
    if (callee.Kind == TExprKind::ekField)
        return BindField(static_cast<const TFieldExpr&>(callee), &expr.Args, expr.Pos);
    if (callee.Kind == TExprKind::ekName) {
        const auto& name = static_cast<const TNameExpr&>(callee);
        TLookup found = Lookup(name.Name);
        // A with member hides a symbol of the same name. Lookup leaves Symbol null in that case,
        // so this test has to come before the one that reports an unknown identifier.
        if (found.WithIndex >= 0) {
            auto subject = std::make_unique<TBoundExpr>();
            subject->Kind = TBoundExprKind::beWithSubject;
            subject->Pos = name.Pos;
            subject->Type = found.WithType;
            subject->WithIndex = found.WithIndex;
            return BindMember(std::move(subject), TName{name.Name, name.Pos}, &expr.Args, expr.Pos);
        }
        if (!found.Symbol) {
            Error(name.Pos, "Unknown identifier: " + name.Name);
            // There is nothing to call, but the arguments are still bound so that errors inside
            // them are reported in the same run. The resulting nodes are dropped.
            for (const auto& arg : expr.Args) BindExpr(*arg);
            return ErrorExpr(name.Pos);
        }
        if (found.Symbol->Kind == TSymbolKind::skType) {
            if (found.Symbol->Incomplete) {
                Error(name.Pos, "Recursive type: " + found.Symbol->Name);
                return ErrorExpr(name.Pos);
            }
            return BindTypecast(found.Symbol->Type, expr.Args, name.Pos);
        }
        // A routine name must not reach BindExpr below: without an expected type BindSymbol turns
        // it into a call with no arguments, and the arguments written here would then be applied
        // to the result of that call.
        if (found.Symbol->Kind == TSymbolKind::skRoutines)
            return BindRoutineCall(*found.Symbol, expr.Args, name.Pos, expr.Pos);
    }
    TBoundExprPtr target = BindExpr(callee);
    // The error was reported when the callee was bound, so the node is passed on without a second
    // message.
    if (target->Type == BuiltinTypes().Error) return target;
    return BindProcCall(std::move(target), expr.Args, expr.Pos);
}

// Builds a call through a procedural value. Operand 0 of the node is the callee and the arguments
// follow from operand 1 in parameter order, omitted defaults included. A signature without a
// result gives the node the Untyped type, which Coerce refuses with "Expression has no value" when
// the call is used as a value.
TBoundExprPtr TBinder::BindProcCall(TBoundExprPtr callee, std::span<const TExprPtr> args, TSourcePos callPos) {
    if (callee->Type->Category != TTypeCategory::tcProcedural) {
        Error(callee->Pos, "Illegal expression");
        return ErrorExpr(callee->Pos);
    }
    const TSignature& signature = *callee->Type->Signature;
    std::vector<TBoundExprPtr> bound;
    if (!BindArguments(signature, args, callPos, bound)) return ErrorExpr(callee->Pos);
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beProcCall;
    node->Pos = callee->Pos;
    node->Type = signature.Result ? signature.Result : BuiltinTypes().Untyped;
    node->Operands.push_back(std::move(callee));
    for (auto& arg : bound) node->Operands.push_back(std::move(arg));
    return node;
}

// Checks an argument for a var or out parameter, which is bound to the variable itself and so
// can't be converted first. Returns false for an argument of the Error type without a message,
// since one was already given.
bool TBinder::CheckVarArgument(const TBoundExpr& arg, const TParam& param, const TExpr& syntax) {
    if (arg.Type == BuiltinTypes().Error) return false;
    if (!arg.Assignable) {
        Error(ExprStart(syntax), "Variable required");
        return false;
    }
    // Types are compared by pointer, so even a type that Coerce would accept is refused here. A
    // parameter with a null Type takes a variable of any type.
    if (param.Type && arg.Type != param.Type) {
        Error(ExprStart(syntax), "Types of actual and formal var parameters must be identical");
        return false;
    }
    return true;
}

// Binds the arguments against one known signature and appends them to out, one per parameter. On
// failure an error has been reported and out may be empty or hold unusable nodes, so the callers
// discard it and return an ErrorExpr.
bool TBinder::BindArguments(const TSignature& signature, std::span<const TExprPtr> args, TSourcePos callPos,
                            std::vector<TBoundExprPtr>& out) {
    const auto& params = signature.Params;
    // Both counts are checked before any argument is bound. This keeps params[i] in range below
    // and guarantees that parameters left over after the loop are optional ones.
    if (args.size() > params.size()) {
        Error(ExprStart(*args[params.size()]), "Too many actual parameters");
        return false;
    }
    if (args.size() < signature.RequiredCount()) {
        Error(callPos, "Not enough actual parameters");
        return false;
    }
    // The loop goes on after a bad argument, so one call can report a problem for each of its
    // arguments.
    bool ok = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const TParam& param = params[i];
        const TExpr& syntax = *args[i];
        // The parameter type is passed down as a hint: it lets a routine name become a reference
        // instead of a call, and lets a bracketed list take the wanted set or array type.
        TBoundExprPtr arg = BindExpr(syntax, param.Type);
        if (param.Mode == TParamMode::pmVar || param.Mode == TParamMode::pmOut) {
            ok &= CheckVarArgument(*arg, param, syntax);
        } else if (param.Type) {
            arg = Coerce(std::move(arg), param.Type, ExprStart(syntax));
            ok &= arg->Type != BuiltinTypes().Error;
        }
        out.push_back(std::move(arg));
    }
    // Omitted parameters become constants placed at the call. With three parameters, the last one
    // optional, and two arguments, this runs once with i = 2.
    for (size_t i = args.size(); i < params.size(); ++i) out.push_back(MakeConst(callPos, params[i].Type, *params[i].Default));
    return ok;
}

namespace {

// Whether a is at least as good as b everywhere and better somewhere.
bool BetterFit(const std::vector<int>& a, const std::vector<int>& b) {
    // Smaller ranks are better. Ranks {0, 1} beat {1, 1}, but {0, 2} and {1, 0} don't beat each
    // other, and equal lists don't either because better stays false.
    bool better = false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i]) return false;
        if (a[i] < b[i]) better = true;
    }
    return better;
}

} // namespace

// Resolves a routine name to one routine and builds the call. A single routine goes through
// BindArguments, which can use its parameter types while binding; an overloaded name needs the
// argument types first, so it binds, ranks and converts in separate steps.
TBoundExprPtr TBinder::BindRoutineCall(const TSymbol& symbol, std::span<const TExprPtr> args, TSourcePos namePos,
                                       TSourcePos callPos) {
    const TRoutine* routine = symbol.Routines.front();
    // Intrinsics have argument rules that a signature can't express, so they leave before any
    // ranking. Only the first routine of the symbol is looked at to decide this.
    if (routine->Intrinsic != TIntrinsic::inNone) return BindIntrinsic(*routine, args, namePos, callPos);
    std::vector<TBoundExprPtr> bound;
    if (symbol.Routines.size() > 1) {
        // Overloads: each argument is typed once, then every candidate is ranked by how well the
        // arguments fit; one candidate must fit at least as well as every other everywhere.
        std::vector<TBoundExprPtr> typed;
        bool argsOk = true;
        for (const auto& arg : args) {
            // No expected type can be given while the candidate is still open. A bare routine name
            // is therefore bound as a call here, and a bracketed list picks its set type from its
            // own elements.
            typed.push_back(BindExpr(*arg));
            argsOk &= typed.back()->Type != BuiltinTypes().Error;
        }
        // An Error argument ranks as an exact fit for a typed value parameter in FitRank, so going
        // on could select a candidate by accident or report a misleading ambiguity.
        if (!argsOk) return ErrorExpr(namePos);
        std::vector<std::pair<const TRoutine*, std::vector<int>>> fitting;
        for (const TRoutine* candidate : symbol.Routines) {
            const TSignature& signature = candidate->Signature;
            // Candidates that can't take this number of arguments are dropped before ranking,
            // which also keeps signature.Params[i] in range. Omitted optional parameters get no
            // rank and don't influence the choice.
            if (args.size() > signature.Params.size() || args.size() < signature.RequiredCount()) continue;
            std::vector<int> ranks;
            for (size_t i = 0; i < args.size(); ++i) {
                const TParam& param = signature.Params[i];
                int rank = frExact;
                // A var or out parameter allows no conversion, so it either fits exactly or rules
                // the candidate out. This mirrors CheckVarArgument but reports nothing, as another
                // candidate may still fit.
                if (param.Mode == TParamMode::pmVar || param.Mode == TParamMode::pmOut)
                    rank = typed[i]->Assignable && (!param.Type || typed[i]->Type == param.Type) ? frExact : frNone;
                else if (param.Type)
                    rank = FitRank(*typed[i], param.Type);
                ranks.push_back(rank);
            }
            if (std::all_of(ranks.begin(), ranks.end(), [](int rank) { return rank < frNone; }))
                fitting.emplace_back(candidate, std::move(ranks));
        }
        if (fitting.empty()) {
            Error(namePos, "There is no overloaded version of " + symbol.Name + " that can be called with these arguments");
            return ErrorExpr(namePos);
        }
        // BetterFit demands a strict advantage somewhere, so two candidates can't both beat each
        // other and at most one becomes best. If two candidates have equal ranks, neither wins and
        // the call is reported as ambiguous.
        const TRoutine* best = nullptr;
        for (const auto& [candidate, ranks] : fitting) {
            bool beatsAll = true;
            for (const auto& [other, otherRanks] : fitting)
                if (other != candidate && !BetterFit(ranks, otherRanks)) beatsAll = false;
            if (beatsAll) best = candidate;
        }
        if (!best) {
            Error(namePos, "Ambiguous overloaded call to " + symbol.Name);
            return ErrorExpr(namePos);
        }
        routine = best;
        const auto& params = routine->Signature.Params;
        // The arguments were typed without a target, so the conversions for the chosen signature
        // are added now. Var, out and untyped parameters keep the node as it is. The nodes are
        // moved out of typed, which afterwards serves only for its size.
        for (size_t i = 0; i < typed.size(); ++i)
            bound.push_back(params[i].Type && params[i].Mode != TParamMode::pmVar && params[i].Mode != TParamMode::pmOut
                                ? Coerce(std::move(typed[i]), params[i].Type, ExprStart(*args[i]))
                                : std::move(typed[i]));
        for (size_t i = typed.size(); i < params.size(); ++i)
            bound.push_back(MakeConst(callPos, params[i].Type, *params[i].Default));
    } else if (!BindArguments(routine->Signature, args, callPos, bound)) {
        return ErrorExpr(namePos);
    }
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beCall;
    node->Pos = namePos;
    node->Routine = routine;
    node->Type = routine->Signature.Result ? routine->Signature.Result : BuiltinTypes().Untyped;
    node->Operands = std::move(bound);
    return node;
}

// Decides whether a cast is allowed and how it is carried out: as an ordinary conversion through
// Coerce, as a constant folded while compiling, or as a beTypecast node.
TBoundExprPtr TBinder::BindTypecast(const TType* to, std::span<const TExprPtr> args, TSourcePos pos) {
    if (args.size() != 1) {
        for (const auto& arg : args) BindExpr(*arg);
        Error(pos, "Invalid typecast");
        return ErrorExpr(pos);
    }
    TBoundExprPtr from = BindExpr(*args[0]);
    if (from->Type == BuiltinTypes().Error || to == BuiltinTypes().Error) return ErrorExpr(pos);
    const TType* type = from->Type;
    // A one-character literal is typed as a string, so it is made a Char before an ordinal cast.
    // Byte('A') passes through Char with the value 65 and is then folded to the Byte 65.
    if (from->IsConst() && type->IsString() && std::get<std::string>(from->Value).size() == 1 && to->IsOrdinal())
        from = Coerce(std::move(from), BuiltinTypes().Char, pos);
    type = from->Type;
    using C = TTypeCategory;
    // A set is an integer mask only where its members fit 32 bits.
    auto maskable = [](const TType* set) { return !set->Element || set->Element->High < 32; };
    // valid says that the cast is allowed, convert that Coerce must produce the value. Casts
    // between ordinals stay out of Coerce because it would reject a constant out of range, while a
    // cast wraps it. A float can't be cast to an integer here; Round and Trunc do that.
    bool valid = false;
    bool convert = false;
    if (type == to) valid = true;
    else if (type->IsOrdinal() && to->IsOrdinal()) valid = true;
    else if (type->IsInteger() && to->Category == C::tcSet) valid = maskable(to);
    else if (type->Category == C::tcSet && to->IsInteger()) valid = maskable(type);
    else if (type->Category == C::tcSet && to->Category == C::tcSet) valid = FitRank(*from, to) < frNone;
    else if (type->IsNumeric() && to->IsFloat()) valid = convert = true;
    else if ((type->IsString() || type->Category == C::tcChar) && to->IsString()) valid = convert = true;
    else if ((type->Interface && to->Interface) || (type->Class && to->Class))
        valid = InheritsFrom(type, to) || InheritsFrom(to, type);
    else if (type->Category == C::tcNil && to->IsReference()) valid = convert = true;
    else if (type->Category == C::tcVariant || to->Category == C::tcVariant) valid = convert = FitRank(*from, to) < frNone;
    if (!valid) {
        Error(pos, "Invalid typecast");
        return ErrorExpr(pos);
    }
    if (convert) return Coerce(std::move(from), to, pos);
    if (from->IsConst()) return FoldTypecast(std::move(from), to);
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beTypecast;
    node->Pos = pos;
    node->Type = to;
    node->Operands.push_back(std::move(from));
    return node;
}

// Checks and types a call of a system unit intrinsic. First comes the argument count, then Low and
// High of a type name, then the binding of the arguments, then the rules of each intrinsic.
// Results known while compiling are returned as constants; the other cases leave the switch and
// share the beIntrinsic node at the end.
TBoundExprPtr TBinder::BindIntrinsic(const TRoutine& routine, std::span<const TExprPtr> args, TSourcePos namePos,
                                     TSourcePos callPos) {
    const TBuiltinTypes& builtin = BuiltinTypes();
    const TIntrinsic which = routine.Intrinsic;
    struct TArity {
        size_t Min, Max;
    };
    // One argument is the rule, and the switch lists the exceptions. The count checks that follow
    // are what make args[0], and bound[1] for the intrinsics with two required arguments, valid to
    // access later.
    TArity arity{1, 1};
    switch (which) {
    case TIntrinsic::inInc:
    case TIntrinsic::inDec: arity = {1, 2}; break;
    case TIntrinsic::inSetLength:
    case TIntrinsic::inInclude:
    case TIntrinsic::inExclude: arity = {2, 2}; break;
    case TIntrinsic::inCopy: arity = {2, 3}; break;
    default: break;
    }
    if (args.size() > arity.Max) {
        Error(ExprStart(*args[arity.Max]), "Too many actual parameters");
        return ErrorExpr(namePos);
    }
    if (args.size() < arity.Min) {
        Error(callPos, "Not enough actual parameters");
        return ErrorExpr(namePos);
    }
    // Low and High of a type name.
    if (which == TIntrinsic::inLow || which == TIntrinsic::inHigh) {
        // This has to happen before the arguments are bound, because BindSymbol reports a type
        // name used as a value. For a static array type the bounds of its index type are meant:
        // with an index of 1..10, High gives 10.
        if (const TType* named = TypeOfName(*args[0])) {
            const TType* range = named->Category == TTypeCategory::tcStaticArray ? named->Index : named;
            if (!range->IsOrdinal()) {
                Error(ExprStart(*args[0]), "Ordinal type required");
                return ErrorExpr(namePos);
            }
            return MakeConst(namePos, range, which == TIntrinsic::inLow ? range->Low : range->High);
        }
    }
    std::vector<TBoundExprPtr> bound;
    for (const auto& arg : args) {
        bound.push_back(BindExpr(*arg));
        // Stops at the first bad argument, so the cases below can rely on every argument having a
        // real type.
        if (bound.back()->Type == builtin.Error) return ErrorExpr(namePos);
    }
    const TType* type = bound[0]->Type;
    const TSourcePos argPos = ExprStart(*args[0]);
    auto requireVariable = [&](const TBoundExpr& arg, const TExpr& syntax) {
        if (arg.Assignable) return true;
        Error(ExprStart(syntax), "Variable required");
        return false;
    };
    auto requireOrdinal = [&](const TType* t) {
        if (t->IsOrdinal()) return true;
        Error(argPos, "Ordinal type required");
        return false;
    };
    const TType* result = builtin.Untyped;
    switch (which) {
    case TIntrinsic::inInc:
    case TIntrinsic::inDec:
        if (!requireVariable(*bound[0], *args[0]) || !requireOrdinal(type)) return ErrorExpr(namePos);
        // The step is converted to Int64 whatever the type of the variable. When it is omitted,
        // the node simply has one operand.
        if (bound.size() > 1) bound[1] = Coerce(std::move(bound[1]), builtin.Int64, ExprStart(*args[1]));
        break;
    case TIntrinsic::inOrd:
        // Ord('A') receives a string constant, which is converted to Char so that the ordinal test
        // passes and the value 65 can be folded. A longer string fails in Coerce.
        if (type->IsString() && bound[0]->IsConst()) bound[0] = Coerce(std::move(bound[0]), builtin.Char, argPos);
        if (!requireOrdinal(bound[0]->Type)) return ErrorExpr(namePos);
        result = bound[0]->Type->Base() == builtin.Int64 ? builtin.Int64 : builtin.Integer;
        if (bound[0]->IsConst()) return MakeConst(namePos, result, bound[0]->Value);
        break;
    case TIntrinsic::inChr:
        // Converting to Byte limits the argument to the character range: Chr(65) folds to the Char
        // with the value 65, while a constant such as 300 is reported by Coerce.
        bound[0] = Coerce(std::move(bound[0]), builtin.Byte, argPos);
        result = builtin.Char;
        if (bound[0]->IsConst()) return MakeConst(namePos, result, bound[0]->Value);
        break;
    case TIntrinsic::inSucc:
    case TIntrinsic::inPred:
        if (!requireOrdinal(type)) return ErrorExpr(namePos);
        result = type;
        if (bound[0]->IsConst())
            return MakeConst(namePos, type, std::get<int64_t>(bound[0]->Value) + (which == TIntrinsic::inSucc ? 1 : -1));
        break;
    case TIntrinsic::inLow:
    case TIntrinsic::inHigh:
        // For an ordinal or static array argument the bounds depend on its type alone, so the
        // answer is a constant and the bound expression is dropped.
        if (type->IsOrdinal()) return MakeConst(namePos, type, which == TIntrinsic::inLow ? type->Low : type->High);
        if (type->Category == TTypeCategory::tcStaticArray)
            return MakeConst(namePos, type->Index, which == TIntrinsic::inLow ? type->Index->Low : type->Index->High);
        if (type->Category != TTypeCategory::tcDynArray && !type->IsString()) {
            Error(argPos, "Array type required");
            return ErrorExpr(namePos);
        }
        // Low is fixed by the category, 1 for strings and 0 for dynamic arrays. High depends on
        // the current length, so it remains a node of type Integer.
        if (which == TIntrinsic::inLow) return MakeConst(namePos, builtin.Integer, int64_t{type->IsString() ? 1 : 0});
        result = builtin.Integer;
        break;
    case TIntrinsic::inLength:
        if (type->Category == TTypeCategory::tcStaticArray)
            return MakeConst(namePos, builtin.Integer, static_cast<int64_t>(type->Index->Count()));
        if (bound[0]->IsConst() && type->IsString())
            return MakeConst(namePos, builtin.Integer, static_cast<int64_t>(std::get<std::string>(bound[0]->Value).size()));
        // A Char is measured as a string of one character.
        if (type->Category == TTypeCategory::tcChar) bound[0] = Coerce(std::move(bound[0]), builtin.String, argPos);
        else if (type->Category != TTypeCategory::tcDynArray && !type->IsString()) {
            Error(argPos, "Array type required");
            return ErrorExpr(namePos);
        }
        result = builtin.Integer;
        break;
    case TIntrinsic::inSetLength:
        if (!requireVariable(*bound[0], *args[0])) return ErrorExpr(namePos);
        if (type->Category != TTypeCategory::tcDynArray && !type->IsString()) {
            Error(argPos, "Array type required");
            return ErrorExpr(namePos);
        }
        bound[1] = Coerce(std::move(bound[1]), builtin.Integer, ExprStart(*args[1]));
        break;
    case TIntrinsic::inAssigned:
        if (!type->IsReference()) {
            ReportMismatch(argPos, builtin.IUnknown, type);
            return ErrorExpr(namePos);
        }
        result = builtin.Boolean;
        break;
    case TIntrinsic::inInclude:
    case TIntrinsic::inExclude:
        if (!requireVariable(*bound[0], *args[0])) return ErrorExpr(namePos);
        // The type of the empty set constructor has no Element and is refused too, as there would
        // be no type to convert the member to.
        if (type->Category != TTypeCategory::tcSet || !type->Element) {
            Error(argPos, "Set type required");
            return ErrorExpr(namePos);
        }
        bound[1] = Coerce(std::move(bound[1]), type->Element, ExprStart(*args[1]));
        break;
    case TIntrinsic::inAbs:
    case TIntrinsic::inSqr:
        if (!type->IsNumeric()) {
            ReportMismatch(argPos, builtin.Double, type);
            return ErrorExpr(namePos);
        }
        // A float keeps its own type, integers based on Int64 give Int64, and all smaller integers
        // give Integer.
        result = !type->IsInteger() ? type : type->Base() == builtin.Int64 ? builtin.Int64 : builtin.Integer;
        if (bound[0]->IsConst()) {
            if (type->IsFloat()) {
                double v = std::get<double>(bound[0]->Value);
                return MakeConst(namePos, result, which == TIntrinsic::inAbs ? std::fabs(v) : v * v);
            }
            // The arithmetic is done unsigned because overflow of a signed integer is undefined in
            // C++. For -5, 0 - v gives 5; for the lowest Int64 the result wraps back to the same
            // value.
            auto v = static_cast<uint64_t>(std::get<int64_t>(bound[0]->Value));
            int64_t signedV = static_cast<int64_t>(v);
            uint64_t r = which == TIntrinsic::inAbs ? (signedV < 0 ? 0 - v : v) : v * v;
            return MakeConst(namePos, result, static_cast<int64_t>(r));
        }
        break;
    case TIntrinsic::inRound:
    case TIntrinsic::inTrunc:
        if (!type->IsNumeric()) {
            ReportMismatch(argPos, builtin.Double, type);
            return ErrorExpr(namePos);
        }
        result = builtin.Int64;
        // An integer argument becomes a Double, so the folding below can read a double from the
        // constant in every case.
        if (type->IsInteger()) bound[0] = Coerce(std::move(bound[0]), builtin.Double, argPos);
        if (bound[0]->IsConst()) {
            double v = std::get<double>(bound[0]->Value);
            // Round: halves to the even neighbour, as the runtime's rounding mode does.
            double r = which == TIntrinsic::inRound ? std::nearbyint(v) : std::trunc(v);
            // The comparison is negated so that NaN, for which both tests are false, is rejected
            // as well. The upper bound is exclusive because it equals 2 to the power of 63, one
            // more than the highest Int64, and the cast would be undefined there.
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) {
                Error(argPos, "Constant expression violates subrange bounds");
                return ErrorExpr(namePos);
            }
            return MakeConst(namePos, result, static_cast<int64_t>(r));
        }
        break;
    case TIntrinsic::inCopy:
        if (type->Category == TTypeCategory::tcChar) bound[0] = Coerce(std::move(bound[0]), builtin.String, argPos);
        else if (!type->IsString() && type->Category != TTypeCategory::tcDynArray) {
            ReportMismatch(argPos, builtin.String, type);
            return ErrorExpr(namePos);
        }
        // Read from the node and not from type, which still refers to Char when the argument has
        // just been converted to a string.
        result = bound[0]->Type;
        // Covers the start position and, if given, the count. With two arguments the node has no
        // operand for the count.
        for (size_t i = 1; i < bound.size(); ++i)
            bound[i] = Coerce(std::move(bound[i]), builtin.Integer, ExprStart(*args[i]));
        break;
    case TIntrinsic::inNone: break;
    }
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beIntrinsic;
    node->Pos = namePos;
    node->Type = result;
    node->Intrinsic = which;
    node->Routine = &routine;
    node->Operands = std::move(bound);
    return node;
}

} // namespace kestrova::pascal::internal
