#pragma once
// TVariant: the one value type of messages, parameters and scripts. It keeps the distinctions
// the system relies on: unsigned 32-bit change flags apart from signed integers, 64-bit IDs,
// date-times apart from doubles, and counted interface references.

#include "core/date_time.h"
#include "core/interface.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrova {

enum class TVarType : uint8_t {
    vtEmpty,
    vtNull,
    vtSmallint, // int16
    vtInteger,  // int32
    vtSingle,   // float
    vtDouble,
    vtCurrency, // fixed point, 4 decimals, held as double
    vtDate,
    vtBoolean,
    vtByte,     // uint8
    vtWord,     // uint16
    vtLongWord, // uint32
    vtInt64,
    vtString,
    vtUnknown,  // interface reference
};

struct TVarNull {
    bool operator==(const TVarNull&) const = default;
};
struct TVarCurrency {
    double Value = 0;
    bool operator==(const TVarCurrency&) const = default;
};

class TVariant {
public:
    TVariant() = default;
    static TVariant Null() { return TVariant(TVarNull{}); }
    TVariant(TVarNull) : m_value(TVarNull{}) {}
    TVariant(int16_t v) : m_value(v) {}
    TVariant(int32_t v) : m_value(v) {}
    TVariant(float v) : m_value(v) {}
    TVariant(double v) : m_value(v) {}
    TVariant(TVarCurrency v) : m_value(v) {}
    TVariant(TDateTime v) : m_value(v) {}
    TVariant(bool v) : m_value(v) {}
    TVariant(uint8_t v) : m_value(v) {}
    TVariant(uint16_t v) : m_value(v) {}
    TVariant(uint32_t v) : m_value(v) {}
    TVariant(int64_t v) : m_value(v) {}
    TVariant(std::string v) : m_value(std::move(v)) {}
    TVariant(const char* v) : m_value(std::string(v)) {}
    TVariant(TRef<IInterface> v) : m_value(std::move(v)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<IInterface, T> &&
                                                !std::is_same_v<T, IInterface>>>
    TVariant(const TRef<T>& v) : m_value(TRef<IInterface>(v.get())) {}

    TVarType VarType() const { return static_cast<TVarType>(m_value.index()); }
    bool IsEmpty() const { return VarType() == TVarType::vtEmpty; }
    bool IsNull() const { return VarType() == TVarType::vtNull; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }

    // Conversions follow the usual variant rules; a text that is no number raises EConvertError.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    uint32_t AsLongWord() const;
    double AsDouble() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;
    TRef<IInterface> AsInterface() const;
    template <class T> TRef<T> AsIntf() const { return Supports<T>(AsInterface()); }

    bool operator==(const TVariant& other) const { return m_value == other.m_value; }

private:
    using Storage = std::variant<std::monostate, TVarNull, int16_t, int32_t, float, double,
                                 TVarCurrency, TDateTime, bool, uint8_t, uint16_t, uint32_t,
                                 int64_t, std::string, TRef<IInterface>>;
    Storage m_value;

public:
    const Storage& Raw() const { return m_value; }
};

using TVariantArray = std::vector<TVariant>;

} // namespace kestrova
