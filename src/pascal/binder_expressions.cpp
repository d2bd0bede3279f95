// Expressions: literals, names, members of records, interfaces and classes, indexing and set
// constructors. Calls and operators have files of their own.

#include "pascal/internal/binder_engine.h"

#include <limits>

namespace kestrova::pascal::internal {

// Finds where the source text of an expression begins by following the leftmost child, so messages
// point at its start. For a.b[i] + c the walk goes from the binary node through the index and the
// field to the name a.
TSourcePos ExprStart(const TExpr& expr) {
    const TExpr* current = &expr;
    // Chains are at most kMaxNesting deep, so this walk ends.
    for (;;) {
        switch (current->Kind) {
        case TExprKind::ekBinary: current = static_cast<const TBinaryExpr*>(current)->Left.get(); break;
        case TExprKind::ekCall: current = static_cast<const TCallExpr*>(current)->Callee.get(); break;
        case TExprKind::ekIndex: current = static_cast<const TIndexExpr*>(current)->Base.get(); break;
        case TExprKind::ekField: current = static_cast<const TFieldExpr*>(current)->Base.get(); break;
        default: return current->Pos;
        }
    }
}

// Picks the type of an integer literal: 2147483647 is still an Integer, 2147483648 becomes an
// Int64.
const TType* IntegerTypeFor(int64_t value) {
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return BuiltinTypes().Integer;
    return BuiltinTypes().Int64;
}

// Stands in for an expression that couldn't be bound. It reports nothing itself, so the caller
// must do that first; code that meets the Error type stays quiet and passes the failure on.
TBoundExprPtr TBinder::ErrorExpr(TSourcePos pos) {
    auto node = std::make_unique<TBoundExpr>();
    node->Pos = pos;
    node->Type = BuiltinTypes().Error;
    return node;
}

// Builds a constant without checking that value and type agree. The folding code relies on a fixed
// form: int64_t for ordinals, double for floats, std::string for strings, TSetBits for sets and
// std::monostate for nil.
TBoundExprPtr TBinder::MakeConst(TSourcePos pos, const TType* type, TConstValue value) {
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beConst;
    node->Pos = pos;
    node->Type = type;
    node->Value = std::move(value);
    return node;
}

// Searches the with scopes from the innermost outwards, then the ordinary symbols. The result
// holds either a WithIndex of at least 0 and the type of that scope, or -1 and a symbol, which is
// null for an unknown name.
TLookup TBinder::Lookup(std::string_view name) const {
    for (auto it = m_with.rbegin(); it != m_with.rend(); ++it) {
        const TType* type = it->Type;
        bool found = false;
        if (type->Category == TTypeCategory::tcRecord) {
            for (const auto& field : type->Fields) found |= SameName(field.Name, name);
        } else if (type->Interface) {
            // The walk stops before an interface without a Parent, so the methods of the root
            // interface are not found by name. BindInterfaceMethod uses the same limit, and the
            // two must agree.
            for (const TType* t = type; t && t->Interface->Parent && !found; t = t->Interface->Parent)
                for (const auto& method : t->Interface->Methods) found |= SameName(method.Name, name);
        } else if (type->Class) {
            for (const TType* t = type; t && !found; t = t->Class->Parent)
                for (const auto& member : t->Class->Members) found |= SameName(member.Name, name);
        }
        if (found) return TLookup{nullptr, it->Index, type};
    }
    return TLookup{LookupName(name), -1, nullptr};
}

// Tells whether an expression is just the name of a complete type, without reporting anything. A
// with member of the same name hides the type, because Lookup then returns no symbol.
const TType* TBinder::TypeOfName(const TExpr& expr) const {
    if (expr.Kind != TExprKind::ekName) return nullptr;
    TLookup found = Lookup(static_cast<const TNameExpr&>(expr).Name);
    if (!found.Symbol || found.Symbol->Kind != TSymbolKind::skType || found.Symbol->Incomplete) return nullptr;
    return found.Symbol->Type;
}

// Binds an expression that must be known while compiling. Unlike the other binding methods it
// returns null on failure, after an error has been reported, so callers must test the pointer.
TBoundExprPtr TBinder::BindConstant(const TExpr& expr, const TType* want) {
    TBoundExprPtr value = BindExpr(expr, want);
    if (value->Type == BuiltinTypes().Error) return nullptr;
    if (!value->IsConst()) {
        Error(ExprStart(expr), "Constant expression expected");
        return nullptr;
    }
    if (want) {
        value = Coerce(std::move(value), want, ExprStart(expr));
        if (value->Type == BuiltinTypes().Error) return nullptr;
        // Checked again because Coerce can wrap a constant in a run-time conversion, as it does
        // when the wanted type is Variant.
        if (!value->IsConst()) {
            Error(ExprStart(expr), "Constant expression expected");
            return nullptr;
        }
    }
    return value;
}

// Binds any expression. The expected type is only a hint for names, binary operators and bracketed
// lists; the result may have another type, so a caller that needs a certain one must still call
// Coerce.
TBoundExprPtr TBinder::BindExpr(const TExpr& expr, const TType* expected) {
    const TBuiltinTypes& builtin = BuiltinTypes();
    switch (expr.Kind) {
    case TExprKind::ekInteger: {
        uint64_t value = static_cast<const TIntegerExpr&>(expr).Value;
        // The literal is stored unsigned, so values above 9223372036854775807 have to be refused
        // before the cast to int64_t.
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            Error(expr.Pos, "Integer constant too large");
            return ErrorExpr(expr.Pos);
        }
        return MakeConst(expr.Pos, IntegerTypeFor(static_cast<int64_t>(value)), static_cast<int64_t>(value));
    }
    case TExprKind::ekReal: return MakeConst(expr.Pos, builtin.Double, static_cast<const TRealExpr&>(expr).Value);
    case TExprKind::ekString: return MakeConst(expr.Pos, builtin.String, static_cast<const TStringExpr&>(expr).Value);
    case TExprKind::ekNil: return MakeConst(expr.Pos, builtin.Nil, std::monostate{});
    case TExprKind::ekName: return BindName(static_cast<const TNameExpr&>(expr), expected);
    case TExprKind::ekUnary: return BindUnary(static_cast<const TUnaryExpr&>(expr));
    case TExprKind::ekBinary: return BindBinary(static_cast<const TBinaryExpr&>(expr), expected);
    case TExprKind::ekCall: return BindCall(static_cast<const TCallExpr&>(expr));
    case TExprKind::ekIndex: return BindIndex(static_cast<const TIndexExpr&>(expr));
    case TExprKind::ekField: {
        const auto& field = static_cast<const TFieldExpr&>(expr);
        TBoundExprPtr bound = BindField(field, nullptr, field.Field.Pos);
        // An indexed property is incomplete until its indices are given. BindIndex calls BindField
        // directly to avoid this check, so a property that arrives here was written without an
        // index.
        if (IsPendingIndexedProperty(*bound)) {
            Error(field.Field.Pos, "Not enough actual parameters");
            return ErrorExpr(field.Field.Pos);
        }
        return bound;
    }
    case TExprKind::ekSet: return BindSetConstructor(static_cast<const TSetExpr&>(expr), expected);
    }
    return ErrorExpr(expr.Pos);
}

TBoundExprPtr TBinder::BindName(const TNameExpr& expr, const TType* expected) {
    TLookup found = Lookup(expr.Name);
    if (found.WithIndex >= 0) {
        auto subject = std::make_unique<TBoundExpr>();
        subject->Kind = TBoundExprKind::beWithSubject;
        subject->Pos = expr.Pos;
        subject->Type = found.WithType;
        subject->WithIndex = found.WithIndex;
        // The subject is as assignable as the expression that opened the with block. BindMember
        // passes this on to record fields, which is what permits an assignment to a field by its
        // bare name.
        for (const auto& entry : m_with)
            if (entry.Index == found.WithIndex) subject->Assignable = entry.Assignable;
        return BindMember(std::move(subject), TName{expr.Name, expr.Pos}, nullptr, expr.Pos);
    }
    if (!found.Symbol) {
        Error(expr.Pos, "Unknown identifier: " + expr.Name);
        return ErrorExpr(expr.Pos);
    }
    return BindSymbol(*found.Symbol, expr.Pos, expected);
}

// Turns a resolved symbol into a node. Constants carry their value with them, variables refer to
// their symbol, and a routine name is either a reference or a call, depending on the expected
// type.
TBoundExprPtr TBinder::BindSymbol(const TSymbol& symbol, TSourcePos pos, const TType* expected) {
    switch (symbol.Kind) {
    case TSymbolKind::skConstant: {
        // No message is given for a symbol of the Error type; the failure is only passed on.
        if (symbol.Type == BuiltinTypes().Error) return ErrorExpr(pos);
        TBoundExprPtr node = MakeConst(pos, symbol.Type, symbol.Value);
        // The symbol is kept on the constant because FitRank looks at its MaskOf to accept an
        // integer mask as a set.
        node->Symbol = &symbol;
        return node;
    }
    case TSymbolKind::skVariable: {
        if (symbol.Type == BuiltinTypes().Error) return ErrorExpr(pos);
        auto node = std::make_unique<TBoundExpr>();
        node->Kind = TBoundExprKind::beVariable;
        node->Pos = pos;
        node->Type = symbol.Type;
        node->Symbol = &symbol;
        node->Assignable = !symbol.ReadOnly;
        return node;
    }
    case TSymbolKind::skType: Error(pos, "Illegal use of type identifier: " + symbol.Name); return ErrorExpr(pos);
    case TSymbolKind::skRoutines:
        // Where a procedural value is expected, the first routine with the same signature is
        // referenced rather than called. Intrinsics are skipped. If none matches, the name is
        // treated as a call, whose result may still be what is wanted.
        if (expected && expected->Category == TTypeCategory::tcProcedural) {
            for (const TRoutine* routine : symbol.Routines)
                if (routine->Origin != TRoutineOrigin::roIntrinsic &&
                    SameSignature(routine->Signature, *expected->Signature)) {
                    auto node = std::make_unique<TBoundExpr>();
                    node->Kind = TBoundExprKind::beRoutineRef;
                    node->Pos = pos;
                    node->Type = expected;
                    node->Routine = routine;
                    return node;
                }
        }
        return BindRoutineCall(symbol, {}, pos, pos);
    }
    return ErrorExpr(pos);
}

// Binds a member access, with args null if no argument list was written. A class name before the
// dot has to be recognized first, since BindExpr would report a type name used as a value.
TBoundExprPtr TBinder::BindField(const TFieldExpr& expr, const std::vector<TExprPtr>* args, TSourcePos callPos) {
    // EMessage.Create('...'): a constructor called on the class itself.
    if (const TType* named = TypeOfName(*expr.Base); named && named->Class)
        return BindClassMember(nullptr, named, expr.Field, args, callPos);
    TBoundExprPtr base = BindExpr(*expr.Base);
    if (base->Type == BuiltinTypes().Error) {
        // The member can't be looked up without a type, but the arguments are bound anyway to
        // report their own errors.
        if (args)
            for (const auto& arg : *args) BindExpr(*arg);
        return ErrorExpr(expr.Field.Pos);
    }
    return BindMember(std::move(base), expr.Field, args, callPos);
}

// Looks a member up in an already bound subject, which is either written before the dot or
// supplied by a with scope. Records are handled here, interfaces and classes by their own methods.
TBoundExprPtr TBinder::BindMember(TBoundExprPtr base, const TName& field, const std::vector<TExprPtr>* args,
                                  TSourcePos callPos) {
    const TType* type = base->Type;
    if (type->Category == TTypeCategory::tcRecord) {
        for (size_t i = 0; i < type->Fields.size(); ++i) {
            if (!SameName(type->Fields[i].Name, field.Text)) continue;
            auto node = std::make_unique<TBoundExpr>();
            node->Kind = TBoundExprKind::beField;
            node->Pos = field.Pos;
            node->Type = type->Fields[i].Type;
            node->FieldIndex = static_cast<int>(i);
            // A field can be assigned to only if the record can. This must be read before base is
            // moved into the operands.
            node->Assignable = base->Assignable;
            node->Operands.push_back(std::move(base));
            // An argument list after a record field calls the procedural value stored in it;
            // BindProcCall rejects a field of another type.
            if (args) return BindProcCall(std::move(node), *args, callPos);
            return node;
        }
        Error(field.Pos, "Unknown identifier: " + field.Text);
        return ErrorExpr(field.Pos);
    }
    if (type->Interface) return BindInterfaceMethod(std::move(base), field, args, callPos);
    if (type->Class) return BindClassMember(std::move(base), type, field, args, callPos);
    Error(field.Pos, "Record, object or class type required");
    return ErrorExpr(field.Pos);
}

// A method name is always a call, even without parentheses, so a null args is treated as an empty
// list. The subject becomes operand 0 and the arguments follow it.
TBoundExprPtr TBinder::BindInterfaceMethod(TBoundExprPtr base, const TName& field, const std::vector<TExprPtr>* args,
                                           TSourcePos callPos) {
    // The most derived interface that declares the name wins.
    for (const TType* owner = base->Type; owner && owner->Interface->Parent; owner = owner->Interface->Parent) {
        const auto& methods = owner->Interface->Methods;
        for (size_t i = 0; i < methods.size(); ++i) {
            const TInterfaceMethod& method = methods[i];
            // A method that scripts can't call doesn't end the search, so a callable one of the
            // same name in a parent is still found.
            if (!method.Callable || !SameName(method.Name, field.Text)) continue;
            std::vector<TBoundExprPtr> bound;
            static const std::vector<TExprPtr> kNoArgs;
            bool ok = BindArguments(method.Signature, args ? *args : kNoArgs, callPos, bound);
            if (!ok) return ErrorExpr(field.Pos);
            auto node = std::make_unique<TBoundExpr>();
            node->Kind = TBoundExprKind::beMethodCall;
            node->Pos = field.Pos;
            node->Type = method.Signature.Result ? method.Signature.Result : BuiltinTypes().Untyped;
            node->Target = owner;
            node->Method = &method;
            // The index i counts every method in the list, including those that aren't callable,
            // because they occupy slots too. If the own slots of the owner start at 3, the method
            // at index 2 has slot 5.
            node->Slot = FirstOwnSlot(owner) + static_cast<int>(i);
            node->Operands.push_back(std::move(base));
            for (auto& arg : bound) node->Operands.push_back(std::move(arg));
            return node;
        }
    }
    // Only uncallable methods have the name: the call is what is refused.
    for (const TType* owner = base->Type; owner && owner->Interface->Parent; owner = owner->Interface->Parent)
        for (const auto& method : owner->Interface->Methods)
            if (SameName(method.Name, field.Text)) {
                Error(field.Pos, "Method " + owner->Name + "." + method.Name + " is not callable from scripts");
                return ErrorExpr(field.Pos);
            }
    Error(field.Pos, "Unknown identifier: " + field.Text);
    return ErrorExpr(field.Pos);
}

// Searches a class and then its ancestors, so a member of a derived class hides an inherited one.
// A null base means that the member was named on the class itself, which is allowed only for
// constructors.
TBoundExprPtr TBinder::BindClassMember(TBoundExprPtr base, const TType* classType, const TName& field,
                                       const std::vector<TExprPtr>* args, TSourcePos callPos) {
    for (const TType* owner = classType; owner; owner = owner->Class->Parent) {
        for (const auto& member : owner->Class->Members) {
            if (!SameName(member.Name, field.Text)) continue;
            auto node = std::make_unique<TBoundExpr>();
            node->Kind = TBoundExprKind::beClassMember;
            node->Pos = field.Pos;
            node->Member = &member;
            node->Target = owner;
            if (member.Kind == TClassMemberKind::cmProperty) {
                if (!base) {
                    Error(field.Pos, "Illegal use of type identifier: " + classType->Name);
                    return ErrorExpr(field.Pos);
                }
                node->Type = member.Type;
                // Whether a property can be assigned to depends on the property alone, not on the
                // object expression; the object itself isn't replaced.
                node->Assignable = !member.ReadOnly;
                node->Operands.push_back(std::move(base));
                return node;
            }
            if (!base && member.Kind != TClassMemberKind::cmConstructor) {
                Error(field.Pos, "Illegal use of type identifier: " + classType->Name);
                return ErrorExpr(field.Pos);
            }
            std::vector<TBoundExprPtr> bound;
            static const std::vector<TExprPtr> kNoArgs;
            if (!BindArguments(member.Signature, args ? *args : kNoArgs, callPos, bound)) return ErrorExpr(field.Pos);
            // A constructor yields the class it was called on, not the ancestor that declares it,
            // so an inherited constructor still produces the derived type.
            node->Type = member.Kind == TClassMemberKind::cmConstructor ? classType
                         : member.Signature.Result                     ? member.Signature.Result
                                                                       : BuiltinTypes().Untyped;
            // Operand 0 is reserved for the instance. A constructor called on a class gets a
            // constant without a value there, so the arguments start at operand 1 in either case.
            node->Operands.push_back(base ? std::move(base) : MakeConst(field.Pos, classType, std::monostate{}));
            for (auto& arg : bound) node->Operands.push_back(std::move(arg));
            return node;
        }
    }
    Error(field.Pos, "Unknown identifier: " + field.Text);
    return ErrorExpr(field.Pos);
}

// A property node holds the instance and one operand for each index bound so far. With two index
// parameters it is complete at three operands and pending with one or two.
bool IsPendingIndexedProperty(const TBoundExpr& expr) {
    return expr.Kind == TBoundExprKind::beClassMember && expr.Member->Kind == TClassMemberKind::cmProperty &&
           expr.Operands.size() < expr.Member->Signature.Params.size() + 1;
}

TBoundExprPtr TBinder::BindIndex(const TIndexExpr& expr) {
    // list.Strings[i]: the index of an indexed property is its argument.
    TBoundExprPtr base = expr.Base->Kind == TExprKind::ekField
                             ? BindField(static_cast<const TFieldExpr&>(*expr.Base), nullptr, expr.Base->Pos)
                             : BindExpr(*expr.Base);
    // Each index is applied to the result of the previous one, so a[i, j] gives the same nodes as
    // a[i][j]. Indices of a property and of the value it returns can follow each other in one
    // list.
    for (const auto& index : expr.Indices) {
        // After an error the remaining indices are bound only to report their own mistakes.
        if (base->Type == BuiltinTypes().Error) {
            BindExpr(*index);
            continue;
        }
        if (IsPendingIndexedProperty(*base)) {
            // One operand is the instance, so the size minus one is the number of indices already
            // taken: with only the instance present, the first index is checked against Params[0].
            const TType* indexType = base->Member->Signature.Params[base->Operands.size() - 1].Type;
            base->Operands.push_back(Coerce(BindExpr(*index, indexType), indexType, ExprStart(*index)));
            continue;
        }
        const TType* type = base->Type;
        const TType* indexType = nullptr;
        const TType* element = nullptr;
        if (type->Category == TTypeCategory::tcStaticArray) {
            indexType = type->Index;
            element = type->Element;
        } else if (type->Category == TTypeCategory::tcDynArray) {
            indexType = BuiltinTypes().Integer;
            element = type->Element;
        } else if (type->IsString()) {
            indexType = BuiltinTypes().Integer;
            element = BuiltinTypes().Char;
        } else {
            Error(ExprStart(*index), "Array type required");
            base = ErrorExpr(expr.Pos);
            continue;
        }
        // The conversion also checks constant indices against the bounds of a static array: for an
        // index type 1..10, the constant 11 is reported by Coerce.
        TBoundExprPtr boundIndex = Coerce(BindExpr(*index, indexType), indexType, ExprStart(*index));
        auto node = std::make_unique<TBoundExpr>();
        node->Kind = TBoundExprKind::beIndex;
        node->Pos = expr.Pos;
        node->Type = element;
        // An element is assignable if its array or string is. The flag is read before base is
        // moved into the node.
        node->Assignable = base->Assignable;
        node->Operands.push_back(std::move(base));
        node->Operands.push_back(std::move(boundIndex));
        base = std::move(node);
    }
    return base;
}

// [a, 'x'] where an "array of const" is expected: values of mixed types, each as a Variant.
TBoundExprPtr TBinder::BindConstArray(const TSetExpr& expr, const TType* arrayType) {
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beSet;
    node->Pos = expr.Pos;
    node->Type = arrayType;
    for (const auto& item : expr.Elements) {
        if (item.High) Error(item.High->Pos, "Ordinal range not allowed here");
        node->Operands.push_back(Coerce(BindExpr(*item.Low), BuiltinTypes().Variant, ExprStart(*item.Low)));
        // The empty entry stands for the missing upper bound, so the operands form pairs just as
        // in a set built by BindSetConstructor.
        node->Operands.push_back(nullptr);
    }
    return node;
}

// Binds a bracketed list as a set, or as an array of Variants where that is expected. If all
// members are constant the whole set is folded into bits; otherwise a beSet node keeps the bounds
// in pairs of low and high, with null for a missing high.
TBoundExprPtr TBinder::BindSetConstructor(const TSetExpr& expr, const TType* expected) {
    if (expected && expected->Category == TTypeCategory::tcDynArray && expected->Element == BuiltinTypes().Variant)
        return BindConstArray(expr, expected);
    const TType* expectedSet = expected && expected->Category == TTypeCategory::tcSet ? expected : nullptr;
    const TType* element = expectedSet ? expectedSet->Element : nullptr;
    // Without an expected set type the empty list gets the EmptySet type, which fits any set later
    // on.
    if (expr.Elements.empty()) return MakeConst(expr.Pos, expectedSet ? expectedSet : BuiltinTypes().EmptySet, TSetBits{});
    std::vector<TBoundExprPtr> bounds;
    bool constant = true;
    bool ok = true;
    for (const auto& item : expr.Elements) {
        for (const TExpr* part : {item.Low.get(), item.High.get()}) {
            if (!part) {
                bounds.push_back(nullptr);
                continue;
            }
            TBoundExprPtr value = BindExpr(*part, element);
            if (value->Type == BuiltinTypes().Error) {
                ok = false;
                bounds.push_back(std::move(value));
                continue;
            }
            // A one-character string counts as a Char here, so 'a' contributes the ordinal 97.
            if (value->IsConst() && value->Type->IsString() && std::get<std::string>(value->Value).size() == 1)
                value = MakeConst(value->Pos, BuiltinTypes().Char,
                                  int64_t{static_cast<unsigned char>(std::get<std::string>(value->Value)[0])});
            if (!value->Type->IsOrdinal()) {
                Error(ExprStart(*part), "Ordinal type required");
                ok = false;
            } else if (!element) {
                // Without an expected type the first member decides: integers give a set of Byte,
                // other ordinals a set of their base type. Later members are compared with this
                // choice.
                element = value->Type->IsInteger() ? BuiltinTypes().Byte : value->Type->Base();
            } else if (value->Type->Base() != element->Base() && !(value->Type->IsInteger() && element->IsInteger())) {
                ReportMismatch(ExprStart(*part), element, value->Type);
                ok = false;
            }
            if (ok && value->IsConst()) {
                int64_t v = std::get<int64_t>(value->Value);
                // Constants are limited to the members that a set can hold. The folding loop below
                // depends on this when it uses the value as a bit position.
                if (v < 0 || v >= kMaxSetMembers) {
                    Error(ExprStart(*part), "Set base type out of range");
                    ok = false;
                }
            }
            constant &= value->IsConst();
            bounds.push_back(std::move(value));
        }
    }
    if (!ok) return ErrorExpr(expr.Pos);
    const TType* type = expectedSet ? expectedSet : SetOf(element);
    if (constant) {
        TSetBits bits;
        // Walks the pairs. For [1, 3..5] bounds holds 1, null, 3, 5 and the members 1, 3, 4 and 5
        // are set. A range whose low end is above its high end adds nothing.
        for (size_t i = 0; i < bounds.size(); i += 2) {
            int64_t low = std::get<int64_t>(bounds[i]->Value);
            int64_t high = bounds[i + 1] ? std::get<int64_t>(bounds[i + 1]->Value) : low;
            for (int64_t v = low; v <= high; ++v) bits.set(static_cast<size_t>(v));
        }
        return MakeConst(expr.Pos, type, bits);
    }
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beSet;
    node->Pos = expr.Pos;
    node->Type = type;
    node->Operands = std::move(bounds);
    return node;
}

} // namespace kestrova::pascal::internal
