#include "core/number_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

} // namespace

bool TryStrToInt64(std::string_view text, int64_t& oValue) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Hexadecimal texts may spell the bit pattern of a negative number ($FFFFFFFFFFFFFFFF).
    if (base == 16 && !negative) {
        oValue = static_cast<int64_t>(magnitude);
        return true;
    }
    constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
    oValue = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool TryStrToInt(std::string_view text, int32_t& oValue) {
    int64_t wide = 0;
    if (!TryStrToInt64(text, wide)) return false;
    std::string_view digits = TrimBlanks(text);
    bool hex = digits.find_first_of("xX$") != std::string_view::npos;
    if (hex && wide >= 0 && wide <= 0xFFFFFFFFLL) {
        oValue = static_cast<int32_t>(static_cast<uint32_t>(wide));
        return true;
    }
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    oValue = static_cast<int32_t>(wide);
    return true;
}

bool TryStrToFloatAnySeparator(std::string_view text, double& oValue) {
    std::string normal(TrimBlanks(text));
    for (char& c : normal)
        if (c == ',') c = '.';
    std::string_view digits = normal;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '-' && digits.size() == 1)) return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), oValue);
    return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(oValue);
}

std::string FloatToStrGeneral(double value) { return fmt::format("{:.15G}", value); }

} // namespace kestrova
