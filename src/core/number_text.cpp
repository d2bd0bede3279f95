/*
 * Converts numbers and flags to and from text and writes bytes as hexadecimal or percent-encoded
 * text. The Try functions do the parsing and report failure by their result; the variants that
 * raise or take a default are thin wrappers around them, so a change in accepted syntax belongs in
 * the Try functions. The 32-bit integer parser itself builds on the 64-bit one and only narrows
 * its result. No state is kept between calls.
 */
#include "core/number_text.h"

#include "core/ascii_text.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

// Strips sign and base prefix by hand, then parses the rest as an unsigned magnitude, so that the
// full negative range can be checked before the sign is applied. The sign comes before the prefix:
// "-$FF" gives -255. oValue is written only on success.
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
    // Rejects a lone sign, a lone prefix and a second sign, as in "--5" or "$-1".
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // from_chars stops at the first character it cannot use, so the end must be compared too;
    // otherwise "12a" would pass as 12.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Hexadecimal texts may spell the bit pattern of a negative number ($FFFFFFFFFFFFFFFF).
    if (base == 16 && !negative) {
        oValue = static_cast<int64_t>(magnitude);
        return true;
    }
    constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
    // The negative side reaches one further: magnitude 9223372036854775808 is accepted with "-"
    // and refused without it.
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
    // Negating in unsigned arithmetic avoids the signed overflow that the lowest value would
    // cause.
    oValue = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool TryStrToInt(std::string_view text, int32_t& oValue) {
    int64_t wide = 0;
    if (!TryStrToInt64(text, wide)) return false;
    std::string_view digits = TrimBlanks(text);
    // The text has already parsed as an integer, so one of these characters can only come from a
    // hexadecimal prefix.
    bool hex = digits.find_first_of("xX$") != std::string_view::npos;
    // Hexadecimal texts may spell a 32-bit pattern: "$FFFFFFFF" gives -1, whereas the decimal
    // "4294967295" falls through to the range check and fails.
    if (hex && wide >= 0 && wide <= 0xFFFFFFFFLL) {
        oValue = static_cast<int32_t>(static_cast<uint32_t>(wide));
        return true;
    }
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    oValue = static_cast<int32_t>(wide);
    return true;
}

// Every comma becomes a point, so there are no thousands separators: "1,5" gives 1.5, and
// "1,234.5" fails at its second point. oValue may have been changed even when the result is false;
// the callers below use it only on true.
bool TryStrToFloatAnySeparator(std::string_view text, double& oValue) {
    std::string normal(TrimBlanks(text));
    for (char& c : normal)
        if (c == ',') c = '.';
    std::string_view digits = normal;
    // from_chars accepts a leading minus but no plus.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '-' && digits.size() == 1)) return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), oValue);
    // from_chars also reads "inf" and "nan"; the finite check turns them away.
    return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(oValue);
}

std::string SingleToStr(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminating zero, so the length comes from the returned end pointer.
    return std::string(buffer, result.ptr);
}

// Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". Large values get an upper-case
// exponent, as in "1E+20".
std::string FloatToStrGeneral(double value) { return fmt::format("{:.15G}", value); }

std::string BoolToOnOff(bool value) { return value ? "on" : "off"; }

bool OnOffToBool(std::string_view text, bool iDefault) {
    if (text == "on") return true;
    if (text == "off") return false;
    return iDefault;
}

int32_t SafeStrToInt(std::string_view text, int32_t iDefault) {
    // Left uninitialised because it is read only after a successful parse.
    int32_t value;
    return TryStrToInt(text, value) ? value : iDefault;
}

int32_t StrToInt(std::string_view text) {
    int32_t value;
    if (!TryStrToInt(text, value))
        throw EConvertError(Format(_("'%s' is not a valid integer value"), std::string(text)));
    return value;
}

int64_t SafeStrToInt64(std::string_view text) {
    int64_t value;
    return TryStrToInt64(text, value) ? value : 0;
}

double StrToFloatAnySeparator(std::string_view text) {
    double value;
    if (!TryStrToFloatAnySeparator(text, value))
        throw EConvertError(
            Format(_("'%s' is not a valid floating point value"), std::string(text)));
    return value;
}

double StrToFloatAnySeparatorDef(std::string_view text, double iDefault) {
    double value;
    return TryStrToFloatAnySeparator(text, value) ? value : iDefault;
}

// Pads on the left: 42 with minLength 5 gives "00042". Longer numbers are never cut.
std::string IntToStrZeroPadded(int64_t value, int minLength) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < minLength)
        s.insert(0, static_cast<size_t>(minLength) - s.size(), '0');
    return s;
}

std::string StrToHexBytes(std::string_view data) {
    std::string out;
    for (unsigned char b : data) {
        if (!out.empty()) out += ' ';
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

std::string Int64ToHex16(int64_t value) {
    // Shifting an unsigned copy brings in zeros from the left; -1 gives sixteen "F".
    auto bits = static_cast<uint64_t>(value);
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, bits >>= 4) out[static_cast<size_t>(i)] = kHexDigits[bits & 15];
    return out;
}

// Works byte by byte, so a UTF-8 character yields one group per byte. A blank becomes "%20", not
// the "+" of FormEncode.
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
