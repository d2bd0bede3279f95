/*
 * Converts the value held by a TVariant into the type the caller asks for. Most numeric
 * conversions go through Numeric, which visits the stored alternative and passes it to a
 * converter, with texts read by ParseNumber first. The narrower integers build on AsInt64, and
 * dates and most booleans on AsDouble. AsString and AsInterface look at the storage themselves; a
 * value that does not fit raises an exception.
 */
#include "core/variant.h"

#include "core/exceptions.h"
#include "core/translate.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kestrova {

namespace {

// Comma and point both serve as the decimal sign, whatever the locale: "1,5" and "1.5" give 1.5.
// There are no thousands separators, so "1,234.5" becomes "1.234.5" and is refused.
double ParseNumber(const std::string& text) {
    std::string t = text;
    for (auto& c : t)
        if (c == ',') c = '.';
    // std::from_chars accepts a leading "-" but no "+", so a plus sign is stepped over.
    size_t start = (!t.empty() && t[0] == '+') ? 1 : 0;
    double value = 0;
    auto [ptr, ec] = std::from_chars(t.data() + start, t.data() + t.size(), value);
    // The whole text must be used up, which also refuses blanks before or after the number.
    if (ec != std::errc() || ptr != t.data() + t.size() || start == t.size())
        throw EConvertError(_("Could not convert variant of type (String) into type (Double)"));
    return value;
}

// An empty variant counts as 0 while Null raises an error, and true counts as -1. convert must
// return the same type for every argument type, since TResult is taken from its call with a
// double.
template <class F> auto Numeric(const TVariant& v, F convert) {
    // Named outside the visitor: clang 14 crashes on a capture in a lambda's return type.
    using TResult = decltype(convert(0.0));
    return std::visit(
        [&](const auto& x) -> TResult {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate>) return convert(0.0);
            else if constexpr (std::is_same_v<X, TVarNull> || std::is_same_v<X, TRef<IInterface>>)
                throw EConvertError(_("Could not convert variant to a number"));
            else if constexpr (std::is_same_v<X, TVarCurrency> || std::is_same_v<X, TDateTime>)
                return convert(x.Value);
            else if constexpr (std::is_same_v<X, std::string>) return convert(ParseNumber(x));
            else if constexpr (std::is_same_v<X, bool>) return convert(x ? -1.0 : 0.0);
            else return convert(x);
        },
        v.Raw());
}

} // namespace

int64_t TVariant::AsInt64() const {
    // Read directly, because a double holds integers exactly only up to 2^53 and larger IDs would
    // change on the way.
    if (auto* p = std::get_if<int64_t>(&m_value)) return *p;
    if (auto* p = std::get_if<uint32_t>(&m_value)) return *p;
    // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return Numeric(*this, [](auto d) { return static_cast<int64_t>(std::llround(static_cast<double>(d))); });
}

int32_t TVariant::AsInteger() const { return static_cast<int32_t>(AsInt64()); }
// The cast keeps the low 32 bits, so -1 becomes 4294967295.
uint32_t TVariant::AsLongWord() const { return static_cast<uint32_t>(AsInt64()); }

double TVariant::AsDouble() const {
    if (auto* p = std::get_if<int64_t>(&m_value)) return static_cast<double>(*p);
    return Numeric(*this, [](auto d) { return static_cast<double>(d); });
}

TDateTime TVariant::AsDateTime() const { return TDateTime(AsDouble()); }

bool TVariant::AsBoolean() const {
    if (auto* p = std::get_if<bool>(&m_value)) return *p;
    // Other texts must be numbers: "0" is false and "2" is true, while "yes" or an empty text
    // raises EConvertError.
    if (auto* s = std::get_if<std::string>(&m_value)) {
        std::string lower;
        for (char c : *s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "true") return true;
        if (lower == "false") return false;
    }
    return AsDouble() != 0.0;
}

std::string TVariant::AsString() const {
    return std::visit(
        [](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate> || std::is_same_v<X, TVarNull>) return {};
            else if constexpr (std::is_same_v<X, std::string>) return x;
            else if constexpr (std::is_same_v<X, bool>) return x ? "True" : "False";
            else if constexpr (std::is_same_v<X, TRef<IInterface>>)
                throw EConvertError(_("Could not convert variant of type (Unknown) into type (String)"));
            else if constexpr (std::is_same_v<X, TVarCurrency> || std::is_same_v<X, TDateTime>) {
                char buf[64];
                // Fifteen digits hide binary rounding, so 0.1 + 0.2 reads "0.3". A date comes out
                // as its plain number, not as a date text.
                std::snprintf(buf, sizeof buf, "%.15g", x.Value);
                return buf;
            } else if constexpr (std::is_floating_point_v<X>) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.15g", static_cast<double>(x));
                return buf;
            } else return std::to_string(x);
        },
        m_value);
}

TRef<IInterface> TVariant::AsInterface() const {
    if (auto* p = std::get_if<TRef<IInterface>>(&m_value)) return *p;
    // An empty or Null variant stands for no reference; other types, even the number 0, raise an
    // error.
    if (IsEmptyOrNull()) return nullptr;
    throw EIntfCastError(_("Interface not supported"));
}

} // namespace kestrova
