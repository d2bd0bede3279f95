// Statements: assignments, calls, conditions, case labels, loops with their break and continue,
// with, exceptions.

#include "pascal/internal/binder_engine.h"

namespace kestrova::pascal::internal {

namespace {

// Judged on the bound kind rather than on the syntax, so what counts is what BindExpr made of the
// expression. A class member may be either: a property read is a value and is refused as a
// statement, while other member kinds count as calls.
bool StmtIsCall(const TBoundExpr& expr) {
    switch (expr.Kind) {
    case TBoundExprKind::beCall:
    case TBoundExprKind::beIntrinsic:
    case TBoundExprKind::beMethodCall:
    case TBoundExprKind::beProcCall: return true;
    case TBoundExprKind::beClassMember: return expr.Member->Kind != TClassMemberKind::cmProperty;
    default: return false;
    }
}

} // namespace

// Keeps source order but drops null entries, so the result can be shorter than the list and
// positions in the two need not match.
TBoundStmtList TBinder::BindStatements(const TStmtList& list) {
    TBoundStmtList out;
    for (const auto& stmt : list)
        if (stmt) out.push_back(BindStatement(*stmt));
    return out;
}

// BindExpr gets Boolean as the wanted type and Coerce then holds the result to it, so if, while
// and repeat share one rule for what a condition may be.
TBoundExprPtr TBinder::BindCondition(const TExpr& expr) {
    return Coerce(BindExpr(expr, BuiltinTypes().Boolean), BuiltinTypes().Boolean, ExprStart(expr));
}

// Raises LoopDepth in the current routine's context just while the body is bound; the break and
// continue cases of BindStatement read it. A missing body gives null, which callers must test
// before they store it.
TBoundStmtPtr TBinder::BindLoopBody(const TStmt* body) {
    ++Context().LoopDepth;
    TBoundStmtPtr bound = body ? BindStatement(*body) : nullptr;
    --Context().LoopDepth;
    return bound;
}

// The counterpart of BindLoopBody for repeat, whose body is a statement list rather than a single
// statement.
TBoundStmtList TBinder::BindLoopList(const TStmtList& body) {
    ++Context().LoopDepth;
    TBoundStmtList bound = BindStatements(body);
    --Context().LoopDepth;
    return bound;
}

// Simple kinds fill the node made here. Assign, case, for, with and try-except return a node built
// by their own method, and this one is dropped. The result is never null, even after an error, so
// callers can push it without a test.
TBoundStmtPtr TBinder::BindStatement(const TStmt& stmt) {
    auto out = std::make_unique<TBoundStmt>();
    out->Kind = stmt.Kind;
    out->Pos = stmt.Pos;
    switch (stmt.Kind) {
    case TStmtKind::skEmpty: break;
    case TStmtKind::skCompound: out->Body = BindStatements(static_cast<const TCompoundStmt&>(stmt).Body); break;
    case TStmtKind::skAssign: return BindAssign(static_cast<const TAssignStmt&>(stmt));
    case TStmtKind::skCall: {
        const TExpr& call = *static_cast<const TCallStmt&>(stmt).Call;
        TBoundExprPtr bound = BindExpr(call);
        // An expression of type Error is skipped here, so a failure met while binding it does not
        // bring a second message.
        if (bound->Type != BuiltinTypes().Error && !StmtIsCall(*bound)) Error(ExprStart(call), "Illegal expression");
        out->Exprs.push_back(std::move(bound));
        break;
    }
    // Body and Else are lists, yet hold at most one statement here. HasElse is kept apart from the
    // list so that readers need not infer an else part from its contents.
    case TStmtKind::skIf: {
        const auto& s = static_cast<const TIfStmt&>(stmt);
        out->Exprs.push_back(BindCondition(*s.Condition));
        if (s.Then) out->Body.push_back(BindStatement(*s.Then));
        if (s.Else) {
            out->HasElse = true;
            out->Else.push_back(BindStatement(*s.Else));
        }
        break;
    }
    case TStmtKind::skCase: return BindCase(static_cast<const TCaseStmt&>(stmt));
    case TStmtKind::skFor: return BindFor(static_cast<const TForStmt&>(stmt));
    case TStmtKind::skWhile: {
        const auto& s = static_cast<const TWhileStmt&>(stmt);
        out->Exprs.push_back(BindCondition(*s.Condition));
        if (TBoundStmtPtr body = BindLoopBody(s.Body.get())) out->Body.push_back(std::move(body));
        break;
    }
    case TStmtKind::skRepeat: {
        const auto& s = static_cast<const TRepeatStmt&>(stmt);
        // The body is bound before the condition, as they stand in the source. By then
        // BindLoopList has lowered LoopDepth again, so the condition is not counted as inside the
        // loop.
        out->Body = BindLoopList(s.Body);
        out->Exprs.push_back(BindCondition(*s.Condition));
        break;
    }
    case TStmtKind::skWith: return BindWith(static_cast<const TWithStmt&>(stmt));
    case TStmtKind::skTryExcept: return BindTryExcept(static_cast<const TTryExceptStmt&>(stmt));
    case TStmtKind::skTryFinally: {
        const auto& s = static_cast<const TTryFinallyStmt&>(stmt);
        out->Body = BindStatements(s.Body);
        // The finally part travels in Else, with HasElse left alone; the printer reads it from
        // there for this kind.
        out->Else = BindStatements(s.Finally);
        break;
    }
    case TStmtKind::skRaise: {
        const auto& s = static_cast<const TRaiseStmt&>(stmt);
        // A bare raise leaves Exprs empty, and that is how later code tells it from a raise with
        // an operand.
        if (s.Exception) {
            TBoundExprPtr exception = BindExpr(*s.Exception);
            // A class type is demanded here, not descent from Exception; Exception serves just as
            // the expected type named in the message.
            if (exception->Type != BuiltinTypes().Error && !exception->Type->Class)
                ReportMismatch(ExprStart(*s.Exception), BuiltinTypes().Exception, exception->Type);
            out->Exprs.push_back(std::move(exception));
        }
        break;
    }
    case TStmtKind::skBreak:
        if (Context().LoopDepth == 0) Error(stmt.Pos, "BREAK not allowed here");
        break;
    case TStmtKind::skContinue:
        if (Context().LoopDepth == 0) Error(stmt.Pos, "CONTINUE not allowed here");
        break;
    case TStmtKind::skExit: {
        const auto& s = static_cast<const TExitStmt&>(stmt);
        // A plain exit is accepted in any routine and leaves Exprs empty. With a value, the
        // current context must have a Result variable, whose type the value is coerced to.
        if (!s.Value) break;
        if (!Context().Result) {
            Error(ExprStart(*s.Value), "Too many actual parameters");
            break;
        }
        const TType* type = Context().Result->Type;
        out->Exprs.push_back(Coerce(BindExpr(*s.Value, type), type, ExprStart(*s.Value)));
        break;
    }
    }
    return out;
}

TBoundStmtPtr TBinder::BindAssign(const TAssignStmt& stmt) {
    auto out = std::make_unique<TBoundStmt>();
    out->Kind = TStmtKind::skAssign;
    out->Pos = stmt.Pos;
    TBoundExprPtr target;
    // Inside a function its own name, as an assignment's target, is its result.
    if (stmt.Target->Kind == TExprKind::ekName) {
        // The contexts are walked from the innermost outwards, so a nested routine can also set
        // the result of a function around it: with G inside F, "F := 1" within G finds F's
        // context. Overloads are told apart by comparing routine pointers, so the match is the one
        // being bound. A routine without a Result never matches and falls through to BindExpr
        // below.
        TLookup found = Lookup(static_cast<const TNameExpr&>(*stmt.Target).Name);
        if (found.Symbol && found.Symbol->Kind == TSymbolKind::skRoutines)
            for (auto it = m_contexts.rbegin(); it != m_contexts.rend() && !target; ++it)
                for (const TRoutine* routine : found.Symbol->Routines)
                    if (routine == it->Routine && it->Result) {
                        target = BindSymbol(*it->Result, stmt.Target->Pos, nullptr);
                        // This leaves just the loop over overloads; the test of target in the
                        // outer loop's condition ends the walk over contexts.
                        break;
                    }
    }
    if (!target) target = BindExpr(*stmt.Target);
    const TType* type = target->Type;
    // The value is bound even when the target failed, so its own errors are still reported; it
    // then gets no wanted type.
    TBoundExprPtr value = BindExpr(*stmt.Value, type == BuiltinTypes().Error ? nullptr : type);
    if (type != BuiltinTypes().Error && !target->Assignable) {
        Error(ExprStart(*stmt.Target), "Left side cannot be assigned to");
        // Switching to Error skips the coercion below, so a refused target does not also yield a
        // type mismatch.
        type = BuiltinTypes().Error;
    }
    if (type != BuiltinTypes().Error) value = Coerce(std::move(value), type, ExprStart(*stmt.Value));
    out->Exprs.push_back(std::move(target));
    out->Exprs.push_back(std::move(value));
    return out;
}

TBoundStmtPtr TBinder::BindCase(const TCaseStmt& stmt) {
    auto out = std::make_unique<TBoundStmt>();
    out->Kind = TStmtKind::skCase;
    out->Pos = stmt.Pos;
    TBoundExprPtr selector = ValueOf(BindExpr(*stmt.Selector), nullptr);
    const TType* type = selector->Type;
    // When this is false the labels are ignored, but the branch bodies are still bound and
    // checked.
    bool labelsChecked = type != BuiltinTypes().Error;
    if (labelsChecked && !type->IsOrdinal()) {
        Error(ExprStart(*stmt.Selector), "Ordinal type required");
        labelsChecked = false;
    }
    out->Exprs.push_back(std::move(selector));
    // Shared by all branches, since a label may not repeat anywhere in the statement. Refused
    // labels are not entered.
    std::vector<std::pair<int64_t, int64_t>> seen;
    for (const auto& branch : stmt.Branches) {
        TBoundCaseBranch bound;
        for (const auto& label : branch.Labels) {
            if (!labelsChecked) continue;
            TBoundExprPtr low = BindConstant(*label.Low, type);
            TBoundExprPtr high = label.High ? BindConstant(*label.High, type) : nullptr;
            if (!low || (label.High && !high)) continue;
            const int64_t lo = std::get<int64_t>(low->Value);
            // A single label becomes a range with equal ends, so 7 is stored as 7..7 and needs no
            // separate case later.
            const int64_t hi = high ? std::get<int64_t>(high->Value) : lo;
            if (hi < lo) {
                Error(ExprStart(*label.High), "Low bound exceeds high bound");
                continue;
            }
            bool duplicate = false;
            // Two closed ranges overlap when each starts no later than the other ends. With 1..5
            // seen, 4..8 clashes because 4 <= 5 and 1 <= 8, while 6..8 passes because 6 <= 5
            // fails.
            for (const auto& [otherLo, otherHi] : seen) duplicate |= lo <= otherHi && otherLo <= hi;
            if (duplicate) {
                Error(ExprStart(*label.Low), "Duplicate case label");
                continue;
            }
            seen.emplace_back(lo, hi);
            bound.Ranges.emplace_back(lo, hi);
        }
        if (branch.Body) bound.Body.push_back(BindStatement(*branch.Body));
        out->Branches.push_back(std::move(bound));
    }
    out->HasElse = stmt.HasElse;
    out->Else = BindStatements(stmt.Else);
    return out;
}

TBoundStmtPtr TBinder::BindFor(const TForStmt& stmt) {
    auto out = std::make_unique<TBoundStmt>();
    out->Kind = TStmtKind::skFor;
    out->Pos = stmt.Pos;
    out->Downto = stmt.Downto;
    const TSymbol* variable = LookupName(stmt.Variable.Text);
    const TType* type = BuiltinTypes().Error;
    if (!variable) {
        Error(stmt.Variable.Pos, "Unknown identifier: " + stmt.Variable.Text);
    } else {
        const TRoutineContext& context = Context();
        // The variable must belong to the level being bound, so a nested routine cannot loop over
        // a variable of the routine around it. Value parameters qualify, other parameter modes do
        // not. A global passes when its level is the current one.
        const bool local = variable->Kind == TSymbolKind::skVariable && variable->Level == context.Level &&
                           (variable->VarKind == TVariableKind::vkLocal || variable->VarKind == TVariableKind::vkGlobal ||
                            (variable->VarKind == TVariableKind::vkParam && variable->Mode == TParamMode::pmValue));
        if (!local) Error(stmt.Variable.Pos, "For loop control variable must be simple local variable");
        else if (variable->Type != BuiltinTypes().Error && !variable->Type->IsOrdinal())
            Error(stmt.Variable.Pos, "Ordinal type required");
        else type = variable->Type;
    }
    // Stored even if it was refused above, and null for an unknown name; the printer writes "?"
    // for null.
    out->Variable = variable;
    // After an error the bounds are still bound, but with no wanted type to hold them to.
    const TType* want = type == BuiltinTypes().Error ? nullptr : type;
    out->Exprs.push_back(Coerce(BindExpr(*stmt.Start, want), want, ExprStart(*stmt.Start)));
    out->Exprs.push_back(Coerce(BindExpr(*stmt.Stop, want), want, ExprStart(*stmt.Stop)));
    if (TBoundStmtPtr body = BindLoopBody(stmt.Body.get())) out->Body.push_back(std::move(body));
    return out;
}

TBoundStmtPtr TBinder::BindWith(const TWithStmt& stmt) {
    auto out = std::make_unique<TBoundStmt>();
    out->Kind = TStmtKind::skWith;
    out->Pos = stmt.Pos;
    // Remembers the height of the with stack, so that exactly the entries pushed by this statement
    // are removed at the end.
    const size_t depth = m_with.size();
    // Index of the first accepted subject; the others follow on in order.
    out->WithIndex = m_withCount;
    for (const auto& subject : stmt.Subjects) {
        TBoundExprPtr bound = BindExpr(*subject);
        const TType* type = bound->Type;
        if (type != BuiltinTypes().Error) {
            if (type->Category == TTypeCategory::tcRecord || type->Interface || type->Class)
                m_with.push_back(TWithEntry{type, m_withCount++, bound->Assignable});
            else
                Error(ExprStart(*subject), "Record, object or class type required");
        }
        out->Exprs.push_back(std::move(bound));
    }
    if (stmt.Body) out->Body.push_back(BindStatement(*stmt.Body));
    m_with.resize(depth);
    return out;
}

TBoundStmtPtr TBinder::BindTryExcept(const TTryExceptStmt& stmt) {
    auto out = std::make_unique<TBoundStmt>();
    out->Kind = TStmtKind::skTryExcept;
    out->Pos = stmt.Pos;
    out->Body = BindStatements(stmt.Body);
    for (const auto& handler : stmt.Handlers) {
        TBoundHandler bound;
        const TSymbol* type = LookupName(handler.TypeName.Text);
        if (!type) Error(handler.TypeName.Pos, "Unknown identifier: " + handler.TypeName.Text);
        else if (type->Kind != TSymbolKind::skType || !type->Type->Class)
            Error(handler.TypeName.Pos, "Class type required");
        else bound.Class = type->Type;
        // One scope per handler, so handlers can reuse a variable name and the name ends with the
        // handler's body. PopScope must follow the body, or later handlers would see it.
        TScope& scope = NewScope();
        PushScope(&scope);
        // With an unusable class the variable is still declared, as type Error, so that the body
        // does not report it as an unknown identifier.
        if (handler.Variable)
            bound.Variable = NewVariable(scope, *handler.Variable, bound.Class ? bound.Class : BuiltinTypes().Error,
                                         TVariableKind::vkHandler);
        if (handler.Body) bound.Body.push_back(BindStatement(*handler.Body));
        PopScope();
        out->Handlers.push_back(std::move(bound));
    }
    out->HasElse = stmt.HasElse;
    // An except part without "on" clauses keeps its statements in Handler; they go to the same
    // Else list as a real else part, and HasElse tells the two apart.
    out->Else = BindStatements(stmt.HasElse ? stmt.Else : stmt.Handler);
    return out;
}

} // namespace kestrova::pascal::internal
