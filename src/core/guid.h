#pragma once
// Interface and class identifiers in their registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

struct TGUID {
    std::array<uint8_t, 16> bytes{};

    // Parses "{8-4-4-4-12}" hexadecimal text (braces optional); throws std::invalid_argument.
    static constexpr TGUID Parse(std::string_view text);
    static bool TryParse(std::string_view text, TGUID& out);

    std::string ToString() const; // upper case, braced
    bool IsNull() const;
    auto operator<=>(const TGUID&) const = default;
};

namespace detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool ParseGUID(std::string_view text, TGUID& out) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36) return false;
    int byteIndex = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.bytes[byteIndex++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return byteIndex == 16;
}
} // namespace detail

constexpr TGUID TGUID::Parse(std::string_view text) {
    TGUID g;
    if (!detail::ParseGUID(text, g)) throw std::string_view("invalid GUID text");
    return g;
}

// A new random (version 4) GUID in its text form: braced, upper case.
std::string CreateGUIDString();
// True when both identify the same GUID (their text forms are equal).
inline bool SameGUID(const TGUID& a, const TGUID& b) { return a == b; }

struct TGUIDHash {
    size_t operator()(const TGUID& g) const noexcept;
};

} // namespace kestrova
