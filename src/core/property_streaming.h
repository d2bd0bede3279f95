#pragma once
// Property streaming: a class that stores plain values declares them once in a static property
// table (name, kind, getter, setter, optional default, type name), chained to its base's table.
// WriteStreamableProperties and ReadStreamableProperties walk the merged table in name order
// (upper-cased, byte by byte, a shorter prefix first) and copy each property into or out of a
// member of a value-tree object named like it. Properties without an entry (sets, records...)
// are neither written nor read.

#include "core/contracts/persistent_storage.h"
#include "core/instance_object.h"
#include "core/item_enums.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrova {

enum class TPropertyKind : uint8_t {
    pkInt8,
    pkInt16,
    pkInt32,
    pkUInt8,
    pkUInt16,
    pkUInt32, // written sign-extended: 4294967295 is stored as -1
    pkBoolean,
    pkPlaylistItemType, // the three enumerations stored by their names
    pkAutoFillMethod,
    pkTiming,
    pkOtherEnum, // cannot be written; ignored when reading
    pkDateTime,  // "yyyy-mm-ddThh:nn:ss", 0 as ""
    pkFloat,
    pkString,
    pkInterface, // streamed when the value supports IPersistent
    pkInt64,
};

// One streamable property. Values travel as TVariant: ordinals (integers, enumerations) as
// int64, Booleans, TDateTime, doubles, strings and interface references.
struct TPropertyInfo {
    std::string Name;
    TPropertyKind Kind;
    std::string TypeName; // for messages: "TPlayerState"
    std::function<TVariant(TInstanceObject&)> Get;
    std::function<void(TInstanceObject&, const TVariant&)> Set; // empty: read-only
    std::optional<int64_t> Default; // the declared default of an ordinal property

    // Declaring the entry: Property<TFoo>("Position", ...).WithDefault(-1).
    TPropertyInfo WithDefault(int64_t value) && {
        Default = value;
        return std::move(*this);
    }
    // Enumerations outside the stored three name their type for the messages.
    TPropertyInfo WithTypeName(std::string name) && {
        TypeName = std::move(name);
        return std::move(*this);
    }
};

// A class's own properties merged with those of its base, sorted once by name.
class TPropertyTable {
public:
    TPropertyTable(const TPropertyTable* base, std::vector<TPropertyInfo> own);
    const std::vector<const TPropertyInfo*>& Sorted() const { return m_sorted; }

private:
    std::vector<TPropertyInfo> m_own;
    std::vector<const TPropertyInfo*> m_sorted;
};

// The order of streamed names: upper-cased byte by byte, a name before those it begins.
bool PropertyNameLess(const std::string& a, const std::string& b);

// Implemented by every class that declares streamable properties.
class TStreamable {
public:
    virtual ~TStreamable() = default;
    virtual const TPropertyTable& GetPropertyTable() const = 0;
};

// Declares a class's table; define TFoo::Properties() in its source, chained to the base's.
#define KESTROVA_PROPERTIES()                                                                      \
public:                                                                                            \
    static const ::kestrova::TPropertyTable& Properties();                                         \
    const ::kestrova::TPropertyTable& GetPropertyTable() const override {                          \
        return Properties();                                                                       \
    }                                                                                              \
                                                                                                   \
private:

// Raises "Cannot handle %s.%s (%s)" at the first property that cannot be written; the members
// written before it stay.
void WriteStreamableProperties(TInstanceObject& iObject, const TRef<IPersistentObject>& iTarget);
// An error ends the reading; properties read before it keep their new values.
void ReadStreamableProperties(TInstanceObject& iObject, const TRef<IPersistentObject>& iSource);

namespace detail {

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<TRef<T>> : std::true_type { using Target = T; };

template <class V> constexpr TPropertyKind PropertyKindOf() {
    if constexpr (std::is_same_v<V, bool>)
        return TPropertyKind::pkBoolean;
    else if constexpr (std::is_same_v<V, int8_t>)
        return TPropertyKind::pkInt8;
    else if constexpr (std::is_same_v<V, int16_t>)
        return TPropertyKind::pkInt16;
    else if constexpr (std::is_same_v<V, int32_t>)
        return TPropertyKind::pkInt32;
    else if constexpr (std::is_same_v<V, uint8_t>)
        return TPropertyKind::pkUInt8;
    else if constexpr (std::is_same_v<V, uint16_t>)
        return TPropertyKind::pkUInt16;
    else if constexpr (std::is_same_v<V, uint32_t>)
        return TPropertyKind::pkUInt32;
    else if constexpr (std::is_same_v<V, int64_t>)
        return TPropertyKind::pkInt64;
    else if constexpr (std::is_same_v<V, TPlaylistItemType>)
        return TPropertyKind::pkPlaylistItemType;
    else if constexpr (std::is_same_v<V, TAutoFillMethod>)
        return TPropertyKind::pkAutoFillMethod;
    else if constexpr (std::is_same_v<V, TTiming>)
        return TPropertyKind::pkTiming;
    else if constexpr (std::is_enum_v<V>)
        return TPropertyKind::pkOtherEnum;
    else if constexpr (std::is_same_v<V, TDateTime>)
        return TPropertyKind::pkDateTime;
    else if constexpr (std::is_floating_point_v<V>)
        return TPropertyKind::pkFloat;
    else if constexpr (std::is_same_v<V, std::string>)
        return TPropertyKind::pkString;
    else if constexpr (IsRef<V>::value)
        return TPropertyKind::pkInterface;
    else
        static_assert(!sizeof(V), "this property type is not streamed: give it no table entry");
}

template <class V> constexpr const char* DefaultTypeName() {
    if constexpr (std::is_same_v<V, bool>)
        return "Boolean";
    else if constexpr (std::is_same_v<V, int8_t>)
        return "ShortInt";
    else if constexpr (std::is_same_v<V, int16_t>)
        return "SmallInt";
    else if constexpr (std::is_same_v<V, int32_t>)
        return "Integer";
    else if constexpr (std::is_same_v<V, uint8_t>)
        return "Byte";
    else if constexpr (std::is_same_v<V, uint16_t>)
        return "Word";
    else if constexpr (std::is_same_v<V, uint32_t>)
        return "Cardinal";
    else if constexpr (std::is_same_v<V, int64_t>)
        return "Int64";
    else if constexpr (std::is_same_v<V, TPlaylistItemType>)
        return "TPlaylistItemType";
    else if constexpr (std::is_same_v<V, TAutoFillMethod>)
        return "TAutoFillMethod";
    else if constexpr (std::is_same_v<V, TTiming>)
        return "TTiming";
    else if constexpr (std::is_same_v<V, TDateTime>)
        return "TDateTime";
    else if constexpr (std::is_same_v<V, float>)
        return "Single";
    else if constexpr (std::is_floating_point_v<V>)
        return "Double";
    else if constexpr (std::is_same_v<V, std::string>)
        return "string";
    else if constexpr (IsRef<V>::value)
        return "IInterface";
    else
        return "enumeration";
}

template <class V> TVariant ToVariant(const V& value) {
    if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, TDateTime> ||
                  std::is_same_v<V, std::string>)
        return TVariant(value);
    else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>)
        return TVariant(static_cast<int64_t>(value));
    else if constexpr (std::is_floating_point_v<V>)
        return TVariant(static_cast<double>(value));
    else
        return TVariant(TRef<IInterface>(value.get()));
}

template <class V> V FromVariant(const TVariant& value) {
    if constexpr (std::is_same_v<V, bool>)
        return value.AsBoolean();
    else if constexpr (std::is_same_v<V, TDateTime>)
        return value.AsDateTime();
    else if constexpr (std::is_same_v<V, std::string>)
        return value.AsString();
    else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>)
        return static_cast<V>(value.AsInt64());
    else if constexpr (std::is_floating_point_v<V>)
        return static_cast<V>(value.AsDouble());
    else
        return Supports<typename IsRef<V>::Target>(value.AsInterface());
}

} // namespace detail

// A table entry from the class's getter and (optional) setter member functions.
template <class TObject, class TGetter, class TSetter = std::nullptr_t>
TPropertyInfo Property(std::string name, TGetter getter, TSetter setter = nullptr) {
    using V = std::decay_t<std::invoke_result_t<TGetter, TObject&>>;
    TPropertyInfo info;
    info.Name = std::move(name);
    info.Kind = detail::PropertyKindOf<V>();
    info.TypeName = detail::DefaultTypeName<V>();
    info.Get = [getter](TInstanceObject& object) {
        return detail::ToVariant<V>(std::invoke(getter, static_cast<TObject&>(object)));
    };
    if constexpr (!std::is_same_v<TSetter, std::nullptr_t>) {
        info.Set = [setter](TInstanceObject& object, const TVariant& value) {
            std::invoke(setter, static_cast<TObject&>(object), detail::FromVariant<V>(value));
        };
    }
    return info;
}

} // namespace kestrova
