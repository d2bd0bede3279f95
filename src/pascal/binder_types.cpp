// Types from their syntax: names, enumerations, subranges, sets, arrays, records, procedural
// types, and routine headings.

#include "pascal/internal/binder_engine.h"

#include <unordered_set>

namespace kestrova::pascal::internal {

namespace {

uint64_t OrdinalSize(int64_t low, int64_t high) {
    if (low >= 0 && high <= 255) return 1;
    if (low >= -32768 && high <= 65535) return 2;
    if (low >= INT32_MIN && high <= static_cast<int64_t>(UINT32_MAX)) return 4;
    return 8;
}

} // namespace

// Dispatches on the syntax kind. Failures come back as the built-in Error type rather than null,
// and callers compare against that pointer. The declaring symbol matters just to records, which
// may refer to themselves.
const TType* TBinder::ResolveType(const TTypeExpr& expr, TSymbol* declaring) {
    const bool allowIncomplete = m_allowIncomplete;
    // The flag is a one-shot permission set by ResolveArray for the type directly beneath it. It
    // is cleared before going deeper, so in "array of record X: T end" it does not reach the field
    // X.
    m_allowIncomplete = false;
    switch (expr.Kind) {
    case TTypeKind::tkNamed: return ResolveNamedType(static_cast<const TNamedType&>(expr), allowIncomplete);
    case TTypeKind::tkEnum: return ResolveEnum(static_cast<const TEnumType&>(expr));
    case TTypeKind::tkSubrange: return ResolveSubrange(static_cast<const TSubrangeType&>(expr));
    case TTypeKind::tkSet: return ResolveSet(static_cast<const TSetType&>(expr));
    case TTypeKind::tkArray: return ResolveArray(static_cast<const TArrayType&>(expr));
    case TTypeKind::tkRecord: return ResolveRecord(static_cast<const TRecordType&>(expr), declaring);
    case TTypeKind::tkProcedural: return ResolveProcedural(static_cast<const TProceduralType&>(expr));
    }
    return BuiltinTypes().Error;
}

const TType* TBinder::ResolveNamedType(const TNamedType& named, bool allowIncomplete) {
    // "array of const": the open array of mixed values.
    if (named.Name == "const") return BuiltinTypes().Variant;
    const TSymbol* symbol = LookupName(named.Name);
    if (!symbol) {
        Error(named.Pos, "Unknown identifier: " + named.Name);
        return BuiltinTypes().Error;
    }
    if (symbol->Kind != TSymbolKind::skType) {
        Error(named.Pos, "Type identifier expected: " + named.Name);
        return BuiltinTypes().Error;
    }
    // Incomplete marks a name whose declaration is still being resolved. A record with a field of
    // its own type would have no finite size, so it ends in the error below. Even with permission,
    // the symbol must already hold its type object, which ResolveRecord puts there early.
    if (symbol->Incomplete) {
        // A dynamic array holds a reference, so a record may hold an array of itself.
        if (allowIncomplete && symbol->Type) return symbol->Type;
        Error(named.Pos, "Recursive type: " + symbol->Name);
        return BuiltinTypes().Error;
    }
    return symbol->Type;
}

// Members count up from 0 in source order: three names give the range 0..2 and a size of 1 byte. A
// duplicate name is reported, but the type is still returned.
const TType* TBinder::ResolveEnum(const TEnumType& expr) {
    if (static_cast<int64_t>(expr.Values.size()) > kMaxEnumMembers) {
        Error(expr.Pos, "Enumeration too large");
        return BuiltinTypes().Error;
    }
    TType* type = m_types.Make(TTypeCategory::tcEnum);
    type->Low = 0;
    type->High = static_cast<int64_t>(expr.Values.size()) - 1;
    type->Size = OrdinalSize(type->Low, type->High);
    for (size_t i = 0; i < expr.Values.size(); ++i) {
        const TName& value = expr.Values[i];
        type->EnumNames.push_back(value.Text);
        // Members become constants in the scope that holds the declaration, not names inside the
        // type. With no such scope, just the type's own name list is filled.
        if (!m_declScope) continue;
        auto member = std::make_unique<TSymbol>();
        member->Kind = TSymbolKind::skConstant;
        member->Name = value.Text;
        member->Pos = value.Pos;
        member->Type = type;
        member->Value = static_cast<int64_t>(i);
        if (!m_declScope->Add(std::move(member))) Error(value.Pos, "Duplicate identifier: " + value.Text);
    }
    return type;
}

// Gives the constant's ordinal value and, if asked, its type. An empty result means there was no
// usable constant, and the type pointer is then left untouched.
std::optional<int64_t> TBinder::OrdinalConstant(const TExpr& expr, const TType** type) {
    TBoundExprPtr value = BindConstant(expr, nullptr);
    if (!value) return std::nullopt;
    if (value->Type->IsString()) {
        const auto& text = std::get<std::string>(value->Value);
        // A string constant of one character counts as a Char, so the bounds of 'a'..'z' become 97
        // and 122. The unsigned cast keeps codes above 127 positive. Other lengths go on to the
        // ordinal test.
        if (text.size() == 1) {
            if (type) *type = BuiltinTypes().Char;
            return static_cast<unsigned char>(text[0]);
        }
    }
    if (!value->Type->IsOrdinal()) {
        Error(ExprStart(expr), "Ordinal type required");
        return std::nullopt;
    }
    if (type) *type = value->Type;
    return std::get<int64_t>(value->Value);
}

const TType* TBinder::ResolveSubrange(const TSubrangeType& expr) {
    const TType* lowType = nullptr;
    const TType* highType = nullptr;
    // Both bounds are evaluated before either is tested, so errors in both get reported in one
    // pass.
    auto low = OrdinalConstant(*expr.Low, &lowType);
    auto high = OrdinalConstant(*expr.High, &highType);
    if (!low || !high) return BuiltinTypes().Error;
    const TType* base = lowType->Base();
    // Both ends need the same category. Integer ends may differ in exact type, but others must
    // share one base type, since two distinct enumerations have the same category and still do not
    // mix.
    if (base->Category != highType->Base()->Category || (!base->IsInteger() && base != highType->Base())) {
        ReportMismatch(ExprStart(*expr.High), lowType, highType);
        return BuiltinTypes().Error;
    }
    if (*low > *high) {
        Error(ExprStart(*expr.High), "Low bound exceeds high bound");
        return BuiltinTypes().Error;
    }
    TType* type = m_types.Make(base->Category);
    // Integer subranges count as Integer (or Int64) in arithmetic, like the literals they hold.
    const bool wide = *low < INT32_MIN || *high > INT32_MAX;
    // Storage and arithmetic type are chosen apart: 1..10 is stored in 1 byte but computes as
    // Integer, and 0..3000000000 is stored in 4 bytes but computes as Int64, as its high bound
    // exceeds INT32_MAX.
    type->OrdinalBase = !base->IsInteger() ? base : wide ? BuiltinTypes().Int64 : BuiltinTypes().Integer;
    type->Low = *low;
    type->High = *high;
    type->Size = OrdinalSize(*low, *high);
    return type;
}

const TType* TBinder::SetOf(const TType* element) {
    TType* type = m_types.Make(TTypeCategory::tcSet);
    type->Element = element;
    ComputeLayout(*type);
    return type;
}

const TType* TBinder::ResolveSet(const TSetType& expr) {
    const TType* element = ResolveType(*expr.Element);
    if (element == BuiltinTypes().Error) return element;
    if (!element->IsOrdinal()) {
        Error(expr.Element->Pos, "Ordinal type required");
        return BuiltinTypes().Error;
    }
    // Members are numbered by their ordinal value with no shift, so the bounds themselves must lie
    // in 0..kMaxSetMembers - 1. A base of -1..5 is refused although it has just seven values.
    if (element->Low < 0 || element->High >= kMaxSetMembers) {
        Error(expr.Element->Pos, "Set base type out of range");
        return BuiltinTypes().Error;
    }
    return SetOf(element);
}

// Lays the type out first, because the Depth and Size tested below come from ComputeLayout.
// Callers must use the returned pointer, which is Error when a limit is passed.
const TType* TBinder::CheckComposite(TType* type, TSourcePos pos) {
    ComputeLayout(*type);
    if (type->Depth > kMaxNesting) {
        Error(pos, "Nesting too deep");
        return BuiltinTypes().Error;
    }
    // The size limit concerns types that hold their data in place. A dynamic array holds a
    // reference, so it is tested for nesting alone.
    const bool inline_ = type->Category == TTypeCategory::tcStaticArray || type->Category == TTypeCategory::tcRecord;
    if (inline_ && type->Size > m_memoryLimit) {
        Error(pos, "Data too large");
        return BuiltinTypes().Error;
    }
    return type;
}

const TType* TBinder::ResolveArray(const TArrayType& expr) {
    const TType* error = BuiltinTypes().Error;
    if (expr.IndexTypes.empty()) {
        // Set right before the call that consumes it; any other ResolveType in between would use
        // up the permission.
        m_allowIncomplete = true;
        const TType* element = ResolveType(*expr.Element);
        if (element == error) return error;
        TType* type = m_types.Make(TTypeCategory::tcDynArray);
        type->Element = element;
        return CheckComposite(type, expr.Pos);
    }
    std::vector<const TType*> indices;
    for (const auto& indexExpr : expr.IndexTypes) {
        const TType* index = ResolveType(*indexExpr);
        if (index == error) return error;
        if (!index->IsOrdinal()) {
            Error(indexExpr->Pos, "Ordinal type required");
            return error;
        }
        indices.push_back(index);
    }
    const TType* element = ResolveType(*expr.Element);
    if (element == error) return error;
    // array[a, b] of T is array[a] of array[b] of T.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        // Built from the last index outwards: array[0..1, 0..2] first makes the array over 0..2,
        // which then becomes the element of the array over 0..1. Each level is checked, so an
        // oversized inner array stops the loop at once.
        TType* type = m_types.Make(TTypeCategory::tcStaticArray);
        type->Index = *it;
        type->Element = element;
        element = CheckComposite(type, expr.Pos);
        if (element == error) return error;
    }
    return element;
}

const TType* TBinder::ResolveRecord(const TRecordType& expr, TSymbol* declaring) {
    TType* type = m_types.Make(TTypeCategory::tcRecord);
    // The unfinished record is published in its symbol before the fields are resolved; without
    // this, a field that is a dynamic array of the record would be refused as recursive. An
    // anonymous record has no symbol and cannot name itself.
    if (declaring) {
        type->Name = declaring->Name;
        declaring->Type = type;
    }
    std::unordered_set<std::string, TNameHash, TNameEqual> names;
    bool ok = true;
    for (const auto& field : expr.Fields) {
        const TType* fieldType = ResolveType(*field.Type);
        if (fieldType == BuiltinTypes().Error) ok = false;
        for (const auto& name : field.Names) {
            if (!names.insert(name.Text).second) {
                Error(name.Pos, "Duplicate identifier: " + name.Text);
                ok = false;
            }
            type->Fields.push_back(TRecordField{name.Text, fieldType, 0});
        }
    }
    // Tested after the whole field list, so one pass reports all bad fields, and no layout is
    // computed from fields of type Error.
    if (!ok) return BuiltinTypes().Error;
    return CheckComposite(type, expr.Pos);
}

const TType* TBinder::ResolveProcedural(const TProceduralType& expr) {
    auto signature = std::make_unique<TSignature>();
    // The type is made after the signature has resolved, so a failed heading leaves no procedural
    // type behind.
    if (!ResolveSignature(expr.Params, expr.Result.get(), *signature)) return BuiltinTypes().Error;
    signature->OfObject = expr.OfObject;
    TType* type = m_types.Make(TTypeCategory::tcProcedural);
    type->Signature = std::move(signature);
    type->Size = expr.OfObject ? 16 : 8;
    return type;
}

// Goes on after a failure to report further errors, so when it returns false the signature may be
// partly filled and must not be used.
bool TBinder::ResolveSignature(const std::vector<TParamGroup>& params, const TTypeExpr* result, TSignature& out) {
    bool ok = true;
    const TType* error = BuiltinTypes().Error;
    for (const auto& group : params) {
        // A parameter group without a type gets null, which differs from Error and is not a
        // failure.
        const TType* type = group.Type ? ResolveType(*group.Type) : nullptr;
        if (type == error) ok = false;
        std::optional<TConstValue> defaultValue;
        if (group.Default && type != error) {
            TBoundExprPtr value = BindConstant(*group.Default, type);
            if (value) defaultValue = value->Value;
            else ok = false;
        }
        // A group such as "a, b: Integer = 1" becomes one parameter per name, with the mode, type
        // and default repeated, so later code need not know about groups.
        for (const auto& name : group.Names) out.Params.push_back(TParam{name.Text, group.Mode, type, defaultValue});
    }
    if (result) {
        out.Result = ResolveType(*result);
        if (out.Result == error) ok = false;
    }
    return ok;
}

} // namespace kestrova::pascal::internal
