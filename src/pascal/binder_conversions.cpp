// Assignment compatibility: which implicit conversions exist, how well each fits (for overload
// resolution), and the nodes that make them explicit in the checked tree. Constants are converted
// while compiling.

#include "pascal/internal/binder_engine.h"

#include <cstring>

namespace kestrova::pascal::internal {

namespace {

// Recognizes a string constant of length one, which may stand for a Char. Literals are typed as
// strings at first, so FitRank and Coerce both ask this when the target is a Char.
bool ConvIsCharConst(const TBoundExpr& e) {
    return e.IsConst() && e.Type->IsString() && std::get<std::string>(e.Value).size() == 1;
}

bool ConvSimpleForVariant(const TType* type) {
    return type->IsOrdinal() || type->IsFloat() || type->IsString() || type->Category == TTypeCategory::tcInterface ||
           type->Category == TTypeCategory::tcVariant;
}

// A LongInt mask as a set: bit i is the member with the ordinal value i.
TSetBits ConvMaskBits(int64_t value) {
    // Only the low 32 bits count. The value 5 gives the members 0 and 2, and -1 gives all members
    // from 0 to 31.
    auto mask = static_cast<uint32_t>(value);
    TSetBits bits;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i)) bits.set(static_cast<size_t>(i));
    return bits;
}

// Where not a routine is wanted but a value, a function value is called.
bool ConvCallsWithoutArguments(const TType* from, const TType* to) {
    // Procedural, pointer and Variant targets are left out: for them the function value itself is
    // ranked and converted, without calling it.
    return IsCallableValue(from) && to->Category != TTypeCategory::tcProcedural &&
           to->Category != TTypeCategory::tcPointer && to->Category != TTypeCategory::tcVariant;
}

} // namespace

// A procedural value can be called implicitly only if it yields a result and needs no arguments.
// Parameters with defaults don't prevent this, since BindArguments fills them in.
bool IsCallableValue(const TType* type) {
    return type->Category == TTypeCategory::tcProcedural && type->Signature->Result &&
           type->Signature->RequiredCount() == 0;
}

// Replaces a callable value by a call of it, unless the other side is procedural, nil or a
// pointer, where the value itself is meant. A null other means that the result is wanted in any
// case.
TBoundExprPtr TBinder::ValueOf(TBoundExprPtr expr, const TType* other) {
    if (!IsCallableValue(expr->Type)) return expr;
    if (other && (other->Category == TTypeCategory::tcProcedural || other->Category == TTypeCategory::tcNil ||
                  other->Category == TTypeCategory::tcPointer))
        return expr;
    // The position is copied first because expr is moved from in the same call.
    const TSourcePos pos = expr->Pos;
    return BindProcCall(std::move(expr), {}, pos);
}

// Cuts a value down to the storage size of an integer or Char type, as a typecast does. 300 in an
// unsigned type of one byte becomes 44, and 200 in a signed one becomes -56. Other ordinals, such
// as enumerations, are returned unchanged.
int64_t WrapToType(int64_t value, const TType* type) {
    const TType* base = type->Base();
    if (!base->IsInteger() && base->Category != TTypeCategory::tcChar) return value;
    switch (base->Size) {
    case 1: return base->Low < 0 ? static_cast<int64_t>(static_cast<int8_t>(value)) : static_cast<uint8_t>(value);
    case 2: return base->Low < 0 ? static_cast<int64_t>(static_cast<int16_t>(value)) : static_cast<uint16_t>(value);
    case 4: return base->Low < 0 ? static_cast<int64_t>(static_cast<int32_t>(value)) : static_cast<uint32_t>(value);
    default: return value;
    }
}

void TBinder::ReportMismatch(TSourcePos pos, const TType* expected, const TType* found) {
    Error(pos, "Type mismatch: expected " + TypeName(expected) + ", found " + TypeName(found));
}

// Rates the implicit conversion from an expression to a type; frNone means that there is none. It
// reports nothing and changes nothing, so BindRoutineCall can try it on many candidates. Coerce
// uses it as its gate, so a conversion admitted here also needs a branch there.
int TBinder::FitRank(const TBoundExpr& from, const TType* to) const {
    using C = TTypeCategory;
    const TType* f = from.Type;
    // The Error type fits everything, which keeps one mistake from causing a chain of follow-up
    // messages.
    if (f == to || f == BuiltinTypes().Error || to == BuiltinTypes().Error) return frExact;
    if (f == BuiltinTypes().Untyped) return frNone;
    if (f->Category == C::tcVariant) return ConvSimpleForVariant(to) ? frOther : frNone;
    // The call isn't built here. A temporary node that carries only the result type is ranked in
    // its place, and since it is not a constant, it is judged by type alone.
    if (ConvCallsWithoutArguments(f, to)) {
        // A function value where its result is wanted: it is called.
        TBoundExpr result;
        result.Kind = TBoundExprKind::beProcCall;
        result.Type = f->Signature->Result;
        return FitRank(result, to);
    }
    if (to->IsInteger()) {
        if (!f->IsInteger()) return frNone;
        // A constant is ranked by its value, not by its type: the Integer constant 200 fits a Byte
        // like a widening, whereas 300 gets frOther. The latter still counts as a fit, and Coerce
        // then reports the range error.
        if (const auto* v = std::get_if<int64_t>(&from.Value); v && from.IsConst())
            return *v >= to->Low && *v <= to->High ? frIntegerWidening : frOther;
        return f->Low >= to->Low && f->High <= to->High ? frIntegerWidening : frOther;
    }
    if (to->IsOrdinal()) {
        if (to->Category == C::tcChar && ConvIsCharConst(from)) return frIntegerWidening;
        // Types with the same base match, such as a subrange and its enumeration. An enumeration
        // doesn't fit another one, nor an integer type.
        return f->IsOrdinal() && f->Base() == to->Base() ? frIntegerWidening : frNone;
    }
    switch (to->Category) {
    case C::tcFloat:
        if (f->IsInteger()) return frIntegerToFloat;
        if (f->IsFloat()) return f->Float <= to->Float ? frIntegerWidening : frOther;
        break;
    case C::tcString:
        if (f->IsString()) return f->String == to->String ? frExact : frStringKind;
        if (f->Category == C::tcChar) return frStringKind;
        break;
    case C::tcInterface:
        if (f->Interface && InheritsFrom(f, to)) return frOther;
        break;
    case C::tcClass:
        if (f->Class && InheritsFrom(f, to)) return frOther;
        break;
    case C::tcDynArray:
        if (f->Category == C::tcDynArray && f->Element == to->Element) return frOther;
        break;
    case C::tcProcedural:
        if (f->Category == C::tcProcedural && SameSignature(*f->Signature, *to->Signature)) return frOther;
        break;
    case C::tcSet:
        if (f->Category == C::tcSet) {
            // A set type without an Element is that of the empty set constructor, which fits any
            // set type.
            if (!f->Element) return frIntegerWidening;
            if (f->Element == to->Element) return frExact;
            if (f->Element->IsOrdinal() && to->Element &&
                (f->Element->Base() == to->Element->Base() || (f->Element->IsInteger() && to->Element->IsInteger())))
                return frIntegerWidening;
        }
        // The unit's LongInt mask registered for exactly this set type.
        if (from.IsConst() && from.Symbol && from.Symbol->MaskOf == to) return frOther;
        break;
    case C::tcVariant:
        if (ConvSimpleForVariant(f)) return frOther;
        break;
    case C::tcPointer:
        // An untyped pointer takes any reference, a routine's address among them.
        if (f->IsReference()) return frOther;
        break;
    default: break;
    }
    if (f->Category == C::tcNil && to->IsReference()) return frOther;
    return frNone;
}

// Wraps a node in an explicit conversion without checking whether it is possible; the caller must
// have settled that. The new node takes over the position of its operand.
TBoundExprPtr TBinder::Convert(TBoundExprPtr from, const TType* to, TConversion conversion) {
    auto node = std::make_unique<TBoundExpr>();
    node->Kind = TBoundExprKind::beConvert;
    node->Pos = from->Pos;
    node->Type = to;
    node->Conversion = conversion;
    node->Operands.push_back(std::move(from));
    return node;
}

// Makes an expression have the type to, or reports why it can't. Constants are recomputed in the
// target type where possible, and other values are wrapped by Convert. It always returns a node,
// so callers detect failure by the Error type. A null to means that no type is required.
TBoundExprPtr TBinder::Coerce(TBoundExprPtr from, const TType* to, TSourcePos pos) {
    using C = TTypeCategory;
    const TBuiltinTypes& builtin = BuiltinTypes();
    const TType* f = from->Type;
    if (!to || f == to || f == builtin.Error || to == builtin.Error) return from;
    if (f == builtin.Untyped) {
        Error(pos, "Expression has no value");
        return ErrorExpr(pos);
    }
    if (FitRank(*from, to) == frNone) {
        ReportMismatch(pos, to, f);
        return ErrorExpr(pos);
    }
    // The function value is replaced by its call, and the result goes through the same steps
    // again, since it may need a conversion of its own.
    if (ConvCallsWithoutArguments(f, to)) return Coerce(ValueOf(std::move(from), nullptr), to, pos);
    if (f->Category == C::tcVariant) return Convert(std::move(from), to, TConversion::cvFromVariant);
    // A constant without a stored value, such as nil, has nothing to recompute and takes the path
    // of run-time conversions.
    const bool constant = from->IsConst() && !std::holds_alternative<std::monostate>(from->Value);
    if (to->IsOrdinal()) {
        // The cast to unsigned char gives characters above 127 the values 128 to 255; a plain char
        // may be signed and would give negative ordinals.
        if (to->Category == C::tcChar && ConvIsCharConst(*from))
            return MakeConst(from->Pos, to, int64_t{static_cast<unsigned char>(std::get<std::string>(from->Value)[0])});
        if (constant) {
            const int64_t v = std::get<int64_t>(from->Value);
            // FitRank lets integer constants through whatever their value, so the range is
            // enforced here. The constant 300 for a Byte ends with this message.
            if (v < to->Low || v > to->High) {
                Error(pos, "Constant expression violates subrange bounds");
                return ErrorExpr(pos);
            }
            return MakeConst(from->Pos, to, v);
        }
        if (to->IsInteger()) return Convert(std::move(from), to, TConversion::cvIntegerResize);
        return from; // a subrange and its enumeration share their values
    }
    switch (to->Category) {
    case C::tcFloat:
        if (constant) {
            double v = f->IsInteger() ? static_cast<double>(std::get<int64_t>(from->Value)) : std::get<double>(from->Value);
            // The constant is rounded to single precision at once, so it equals what a Single can
            // actually hold.
            if (to->Float == TFloatKind::fkSingle) v = static_cast<float>(v);
            return MakeConst(from->Pos, to, v);
        }
        return Convert(std::move(from), to,
                       f->IsInteger() ? TConversion::cvIntegerToFloat : TConversion::cvFloatResize);
    case C::tcString:
        if (constant) {
            if (f->Category == C::tcChar)
                return MakeConst(from->Pos, to, std::string(1, static_cast<char>(std::get<int64_t>(from->Value))));
            return MakeConst(from->Pos, to, std::get<std::string>(from->Value));
        }
        return Convert(std::move(from), to,
                       f->Category == C::tcChar ? TConversion::cvCharToString : TConversion::cvStringKind);
    case C::tcSet:
        // The only source other than a set that FitRank admits is a constant whose symbol has this
        // type as its MaskOf, so an int64_t can be read here.
        if (f->Category != C::tcSet) {
            return MakeConst(from->Pos, to, ConvMaskBits(std::get<int64_t>(from->Value)));
        }
        if (constant) return MakeConst(from->Pos, to, std::get<TSetBits>(from->Value));
        return Convert(std::move(from), to, TConversion::cvSetBase);
    case C::tcVariant: return Convert(std::move(from), to, TConversion::cvToVariant);
    default: break;
    }
    if (f->Category == C::tcNil) return Convert(std::move(from), to, TConversion::cvNilToReference);
    if (to->Category == C::tcPointer) return Convert(std::move(from), to, TConversion::cvToPointer);
    if (f->Category == C::tcVariant) return Convert(std::move(from), to, TConversion::cvFromVariant);
    if (to->Category == C::tcInterface) return Convert(std::move(from), to, TConversion::cvInterfaceUpcast);
    if (to->Category == C::tcClass) return Convert(std::move(from), to, TConversion::cvClassUpcast);
    return from; // the same array or routine under another name
}

// Computes a typecast of a constant that BindTypecast has already found valid. Unlike Coerce it
// doesn't check ranges but reinterprets the value, so Byte(300) becomes 44.
TBoundExprPtr TBinder::FoldTypecast(TBoundExprPtr from, const TType* to) {
    using C = TTypeCategory;
    const TSourcePos pos = from->Pos;
    const TType* f = from->Type;
    if (std::holds_alternative<std::monostate>(from->Value)) return MakeConst(pos, to, std::monostate{});
    if (f->IsOrdinal() && to->IsOrdinal()) return MakeConst(pos, to, WrapToType(std::get<int64_t>(from->Value), to));
    if (f->IsInteger() && to->Category == C::tcSet) {
        return MakeConst(pos, to, ConvMaskBits(std::get<int64_t>(from->Value)));
    }
    if (f->Category == C::tcSet && to->IsInteger()) {
        const TSetBits& bits = std::get<TSetBits>(from->Value);
        // The reverse of ConvMaskBits: the members 0 and 2 give 5. Member 31 sets the highest bit,
        // which WrapToType turns into a negative number for a signed type of four bytes and leaves
        // positive for Int64.
        uint32_t mask = 0;
        for (int i = 0; i < 32; ++i)
            if (bits.test(static_cast<size_t>(i))) mask |= 1u << i;
        return MakeConst(pos, to, WrapToType(static_cast<int64_t>(mask), to));
    }
    // The stored value already has the right form here, for instance between two set types, and
    // only the type changes.
    return MakeConst(pos, to, from->Value);
}

} // namespace kestrova::pascal::internal
