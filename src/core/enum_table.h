#pragma once
// One X-macro table per shared enumeration generates the enum with its prefixed value names,
// the stored names (the value name without its prefix) and the caption texts, so the three can
// never disagree. A table is a macro LIST(X) whose entries are X(prefix, Name, "Caption").

#include "core/enum_set.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrova {

// Filled by KESTROVA_ENUM for each enumeration: Names[i] and Captions[i] of the value i.
template <class E> struct TEnumTable;

template <class E> constexpr size_t EnumCount() { return TEnumTable<E>::Names.size(); }

// Every value of the enumeration as a set (the "full set").
template <class E> constexpr EnumSet<E> AllEnumValues() {
    EnumSet<E> all;
    for (size_t i = 0; i < EnumCount<E>(); ++i) all.Include(static_cast<E>(i));
    return all;
}

#define KESTROVA_ENUM_VALUE(prefix, name, caption) prefix##name,
#define KESTROVA_ENUM_NAME(prefix, name, caption) std::string_view(#name),
#define KESTROVA_ENUM_CAPTION(prefix, name, caption) caption,
#define KESTROVA_ENUM_ONE(prefix, name, caption) +1

#define KESTROVA_ENUM(Type, LIST)                                                                  \
    enum Type : uint8_t { LIST(KESTROVA_ENUM_VALUE) };                                             \
    template <> struct TEnumTable<Type> {                                                          \
        static constexpr std::array<std::string_view, 0 LIST(KESTROVA_ENUM_ONE)> Names{            \
            LIST(KESTROVA_ENUM_NAME)};                                                             \
        static constexpr std::array<const char*, 0 LIST(KESTROVA_ENUM_ONE)> Captions{              \
            LIST(KESTROVA_ENUM_CAPTION)};                                                          \
    }

// Marks a caption for the catalogue extraction; the caption functions translate it.
#define N_(text) text

} // namespace kestrova
