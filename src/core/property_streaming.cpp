/*
 * Copies an object's declared properties into or out of a value tree, one member per property.
 * Both public functions look up the object's table, walk its sorted entries and hand each one to
 * WriteProperty or ReadProperty, which choose the conversion by the property's kind. Getter and
 * setter exchange TVariant values, so enumerations pass through here as ordinals and become names
 * only in the tree. Writing stops with an exception at a kind it cannot store, whereas reading
 * skips that kind. The table is merged once, in its constructor.
 */
#include "core/property_streaming.h"

#include "core/enum_names.h"
#include "core/format.h"
#include "core/time_text.h"
#include "core/translate.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kestrova {

namespace {

char UpperByte(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Equal apart from case: neither name sorts before the other, so the redeclaration test and the
// sort order cannot disagree.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !PropertyNameLess(a, b) && !PropertyNameLess(b, a);
}

template <class E> std::string NameOfOrdinal(int64_t ordinal) {
    return GetEnumNameWithoutPrefix(static_cast<E>(ordinal));
}

template <class E> int64_t OrdinalOfName(const std::string& name) {
    return static_cast<int64_t>(StrToEnum(name, static_cast<E>(0)));
}

// Has to stay noreturn and throw: the pkOtherEnum case in WriteProperty has no return after it and
// would otherwise run on into the date case.
[[noreturn]] void CannotHandle(TInstanceObject& object, const TPropertyInfo& property) {
    throw EMessage(Format(_("Cannot handle %s.%s (%s)"), object.GetClass().ClassName(),
                          property.Name, property.TypeName));
}

void WriteProperty(TInstanceObject& object, const TPropertyInfo& property,
                   IPersistentObject& target) {
    const TVariant value = property.Get(object);
    switch (property.Kind) {
    // The bits are kept and only their reading changes: 3000000000 goes out as -1294967296, which
    // fits the signed 32-bit range that ReadOrdinal accepts and turns back into 3000000000.
    case TPropertyKind::pkUInt32:
        target.SetInteger(property.Name,
                          static_cast<int32_t>(static_cast<uint32_t>(value.AsInt64())));
        return;
    case TPropertyKind::pkBoolean:
        target.SetBoolean(property.Name, value.AsBoolean());
        return;
    case TPropertyKind::pkPlaylistItemType:
        target.SetString(property.Name, NameOfOrdinal<TPlaylistItemType>(value.AsInt64()));
        return;
    case TPropertyKind::pkAutoFillMethod:
        target.SetString(property.Name, NameOfOrdinal<TAutoFillMethod>(value.AsInt64()));
        return;
    case TPropertyKind::pkTiming:
        target.SetString(property.Name, NameOfOrdinal<TTiming>(value.AsInt64()));
        return;
    case TPropertyKind::pkOtherEnum:
        CannotHandle(object, property);
    case TPropertyKind::pkDateTime:
        target.SetString(property.Name, DateTimeToISO8601(true, value.AsDateTime()));
        return;
    case TPropertyKind::pkFloat:
        target.SetNumber(property.Name, value.AsDouble());
        return;
    case TPropertyKind::pkString:
        target.SetString(property.Name, value.AsString());
        return;
    // Nested objects save themselves, and their result becomes a member of this one. A value
    // without IPersistent raises here, although ReadProperty passes over it silently.
    case TPropertyKind::pkInterface: {
        auto persistent = value.AsIntf<IPersistent>();
        if (!persistent)
            CannotHandle(object, property);
        target.Add(property.Name, persistent->Save());
        return;
    }
    default: // the signed and narrow unsigned integers and Int64 keep their value
        target.SetInteger(property.Name, value.AsInt64());
        return;
    }
}

// The member of an ordinal property as an ordinal, or none when the member is missing (or, for
// integers, of another kind). A Boolean or name member of another kind raises the cast error.
std::optional<int64_t> ReadOrdinal(const TPropertyInfo& property, IPersistentObject& source) {
    TRef<IPersistentStorage> member = source.FindValue(property.Name);
    if (!member)
        return std::nullopt;
    switch (property.Kind) {
    case TPropertyKind::pkBoolean:
        return member->AsBoolean()->GetValue() ? 1 : 0;
    case TPropertyKind::pkPlaylistItemType:
        return OrdinalOfName<TPlaylistItemType>(member->AsString()->GetValue());
    case TPropertyKind::pkAutoFillMethod:
        return OrdinalOfName<TAutoFillMethod>(member->AsString()->GetValue());
    case TPropertyKind::pkTiming:
        return OrdinalOfName<TTiming>(member->AsString()->GetValue());
    default:
        break;
    }
    // A number stored as another type counts as missing, so the caller falls back to the declared
    // default instead of failing.
    if (member->GetType() != ptInteger)
        return std::nullopt;
    int64_t value = member->AsInteger()->GetValue();
    // The limits are those of a signed 32-bit integer, for pkUInt32 too: -1 passes and becomes
    // 4294967295, while a stored 4294967295 raises the error.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw ERangeError(_("Range check error"));
    // An unsigned 32-bit property gets its 32 bits back.
    if (property.Kind == TPropertyKind::pkUInt32)
        return static_cast<int64_t>(static_cast<uint32_t>(value));
    return value;
}

void ReadProperty(TInstanceObject& object, const TPropertyInfo& property,
                  IPersistentObject& source) {
    switch (property.Kind) {
    case TPropertyKind::pkOtherEnum:
        return;
    case TPropertyKind::pkInterface: {
        // Loaded in place, also without a setter: a missing member loads none.
        if (auto persistent = property.Get(object).AsIntf<IPersistent>())
            persistent->Load(source.FindValue(property.Name));
        return;
    }
    default:
        break;
    }
    // Interfaces had to be dealt with before this test, since they load through the getter. From
    // here on a value can only arrive through the setter, so read-only properties keep what they
    // have.
    if (!property.Set)
        return;
    switch (property.Kind) {
    case TPropertyKind::pkDateTime:
        property.Set(object, TVariant(ISO8601ToDateTime(source.FindString(property.Name, ""),
                                                        TDateTime(0))));
        return;
    case TPropertyKind::pkFloat:
        property.Set(object, TVariant(source.FindNumber(property.Name, 0)));
        return;
    case TPropertyKind::pkString:
        property.Set(object, TVariant(source.FindString(property.Name, "")));
        return;
    // Read apart from the other integers because ReadOrdinal would reject values beyond 32 bits.
    // Like dates, floats and strings, it ignores the declared default: a missing member passes 0
    // as the fallback.
    case TPropertyKind::pkInt64:
        property.Set(object, TVariant(source.FindInteger(property.Name, 0)));
        return;
    default:
        break;
    }
    std::optional<int64_t> value = ReadOrdinal(property, source);
    // Three outcomes for an ordinal: the stored value, else the declared default, else no call of
    // the setter, so the property keeps its current value. With a default of -1 a missing member
    // therefore sets -1.
    if (!value)
        value = property.Default;
    if (!value)
        return;
    // FromVariant reads a bool property with AsBoolean and the others with AsInt64, so the variant
    // must be built with the matching type.
    if (property.Kind == TPropertyKind::pkBoolean)
        property.Set(object, TVariant(*value != 0));
    else
        property.Set(object, TVariant(*value));
}

// Null for an object whose class does not implement TStreamable; both public functions then do
// nothing and raise no error.
const TPropertyTable* TableOf(TInstanceObject& object) {
    auto* streamable = dynamic_cast<TStreamable*>(&object);
    return streamable ? &streamable->GetPropertyTable() : nullptr;
}

} // namespace

bool PropertyNameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(UpperByte(x)) < static_cast<unsigned char>(UpperByte(y));
    });
}

// Merges by pointer, without copying the inherited entries, so the base table must outlive this
// one. Its list is already merged with its own base's, which covers the whole chain in one pass.
TPropertyTable::TPropertyTable(const TPropertyTable* base, std::vector<TPropertyInfo> own)
    : m_own(std::move(own)) {
    if (base)
        for (const TPropertyInfo* inherited : base->Sorted()) {
            // A redeclared property replaces the inherited one, ignoring case: a base with "Name"
            // and "Position" and an own "position" give two entries, "Name" from the base and
            // "position" from here.
            bool redeclared = std::any_of(m_own.begin(), m_own.end(), [&](const TPropertyInfo& p) {
                return SameName(p.Name, inherited->Name);
            });
            if (!redeclared)
                m_sorted.push_back(inherited);
        }
    // These pointers lead into m_own, so that vector must not change after this loop.
    for (const TPropertyInfo& property : m_own)
        m_sorted.push_back(&property);
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](const TPropertyInfo* a, const TPropertyInfo* b) {
                         return PropertyNameLess(a->Name, b->Name);
                     });
}

void WriteStreamableProperties(TInstanceObject& iObject, const TRef<IPersistentObject>& iTarget) {
    if (const TPropertyTable* table = TableOf(iObject))
        for (const TPropertyInfo* property : table->Sorted())
            WriteProperty(iObject, *property, *iTarget);
}

void ReadStreamableProperties(TInstanceObject& iObject, const TRef<IPersistentObject>& iSource) {
    if (const TPropertyTable* table = TableOf(iObject))
        for (const TPropertyInfo* property : table->Sorted())
            ReadProperty(iObject, *property, *iSource);
}

} // namespace kestrova
