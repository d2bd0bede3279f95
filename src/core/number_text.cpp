#include "core/number_text.h"

#include "core/ascii_text.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kestrova {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

template <class T> bool ParseInteger(std::string_view text, T& out) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return false;
    // Read the magnitude unsigned so that the lowest value of T converts too.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    using U = std::make_unsigned_t<T>;
    const uint64_t limit =
        static_cast<uint64_t>(static_cast<U>(std::numeric_limits<T>::max())) + (negative ? 1u : 0u);
    if (magnitude > limit)
        return false;
    out = negative ? static_cast<T>(0 - static_cast<U>(magnitude)) : static_cast<T>(magnitude);
    return true;
}

bool ParseFloat(std::string_view text, double& out) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // from_chars would also take "inf" and "nan", which are no numbers of a setting.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return false;
    std::string dotted(text);
    for (char& c : dotted)
        if (c == ',')
            c = '.';
    auto [end, ec] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), out);
    return ec == std::errc() && end == dotted.data() + dotted.size() && std::isfinite(out);
}

} // namespace

std::string BoolToOnOff(bool value) {
    return value ? "on" : "off";
}

bool OnOffToBool(std::string_view text, bool iDefault) {
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    return iDefault;
}

bool TryStrToInt(std::string_view text, int32_t& out) {
    return ParseInteger(text, out);
}
bool TryStrToInt64(std::string_view text, int64_t& out) {
    return ParseInteger(text, out);
}

int32_t SafeStrToInt(std::string_view text, int32_t iDefault) {
    int32_t value;
    return ParseInteger(text, value) ? value : iDefault;
}

int64_t SafeStrToInt64(std::string_view text) {
    int64_t value;
    return ParseInteger(text, value) ? value : 0;
}

double StrToFloatAnySeparator(std::string_view text) {
    double value;
    if (!ParseFloat(text, value))
        throw EConvertError(
            Format(_("'%s' is not a valid floating point value"), std::string(text)));
    return value;
}

double StrToFloatAnySeparatorDef(std::string_view text, double iDefault) {
    double value;
    return ParseFloat(text, value) ? value : iDefault;
}

std::string IntToStrZeroPadded(int64_t value, int minLength) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < minLength)
        s.insert(0, static_cast<size_t>(minLength) - s.size(), '0');
    return s;
}

std::string StrToHexBytes(std::string_view data) {
    std::string out;
    for (unsigned char b : data) {
        if (!out.empty())
            out += ' ';
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

std::string Int64ToHex16(int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, bits >>= 4)
        out[static_cast<size_t>(i)] = kHexDigits[bits & 15];
    return out;
}

std::string URLEncode(std::string_view text) {
    std::string out;
    for (unsigned char b : text) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += static_cast<char>(b);
        } else {
            out += '%';
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 15];
        }
    }
    return out;
}

} // namespace kestrova
