/*
 * Converts text between UTF-8, UTF-16 and Windows-1252. One strict decoder and one encoder work on
 * single code points, and the string conversions loop over them. The decoder moves forward even on
 * failure, so those loops end on any input. Text file bytes are sorted by their mark first and by
 * UTF-8 validity second.
 */
#include "core/utf8.h"

#include <array>
#include <cstdint>

namespace kestrova {

// The caller must pass a position inside the text, since the lead byte is read unchecked. On
// failure oCodePoint keeps its old value.
bool DecodeUtf8(std::string_view text, size_t& ioPos, char32_t& oCodePoint) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(ioPos);
    if (lead < 0x80) {
        oCodePoint = lead;
        ++ioPos;
        return true;
    }
    // The lead byte gives the length, the top bits and the smallest value that needs this length.
    // E2 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the third.
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF), or 0xF8 and above.
        ++ioPos;
        return false;
    }
    if (ioPos + length > text.size()) {
        ++ioPos;
        return false;
    }
    for (int i = 1; i < length; ++i) {
        uint8_t next = byte(ioPos + i);
        if ((next & 0xC0) != 0x80) {
            // Skipping only the lead lets the byte that broke the sequence be decoded by itself:
            // C3 41 gives one failure, then "A".
            ++ioPos;
            return false;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below its minimum of 0x80, and F4 90 80 80 to 0x110000, so both are
    // refused.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++ioPos;
        return false;
    }
    oCodePoint = cp;
    ioPos += length;
    return true;
}

// Does not check the code point: a surrogate would be written as three bytes that DecodeUtf8
// refuses, so Utf16ToUtf8 replaces lone ones beforehand.
void AppendUtf8(std::string& ioText, char32_t cp) {
    if (cp < 0x80) {
        ioText += static_cast<char>(cp);
    } else if (cp < 0x800) {
        ioText += static_cast<char>(0xC0 | (cp >> 6));
        ioText += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        ioText += static_cast<char>(0xE0 | (cp >> 12));
        ioText += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        ioText += static_cast<char>(0xF0 | (cp >> 18));
        ioText += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        ioText += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    char32_t cp;
    for (size_t pos = 0; pos < text.size();)
        if (!DecodeUtf8(text, pos, cp)) return false;
    return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    // 0x80..0x9F; the rest of the upper half equals Latin-1.
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        // Byte 0x80 takes entry 0, U+20AC, and becomes E2 82 AC; 0xE9 lies outside the table and
        // becomes C3 A9.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp;
        // One replacement per failed byte: a text cut off after E2 82 gives two.
        if (!DecodeUtf8(text, pos, cp)) cp = kReplacementCharacter;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200
            // give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The increment consumes the low surrogate too, so the loop does not meet it again as
            // an unpaired one.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

namespace {

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // An odd byte at the end is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return Utf16ToUtf8(units);
}

} // namespace

// A UTF-8 mark in front of text that is no UTF-8 (an editor that added the mark to an old
// file) is not believed: the text is read like any other that is not UTF-8, so what is read is
// what is written back.
std::string DecodeTextBytes(std::string_view bytes) {
    // Only the UTF-8 mark falls through to the validity test; the UTF-16 marks decide at once.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE")) return Utf16BytesToUtf8(bytes.substr(2), false);
    else if (bytes.starts_with("\xFE\xFF")) return Utf16BytesToUtf8(bytes.substr(2), true);
    if (IsValidUtf8(bytes)) return std::string(bytes);
    // Cannot fail, as every byte value has a mapping.
    return Cp1252ToUtf8(bytes);
}

} // namespace kestrova
