#pragma once
// UTF-8 decoding and encoding, and the conversions at the edges where texts arrive in other
// forms (CP1252 files from older installations, UTF-16 for the clipboard).

#include <string>
#include <string_view>

namespace kestrova {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at text[ioPos] and moves ioPos past it. An invalid or incomplete
// sequence (overlong forms and surrogates included) answers false and moves ioPos by one byte.
bool DecodeUtf8(std::string_view text, size_t& ioPos, char32_t& oCodePoint);
void AppendUtf8(std::string& ioText, char32_t codePoint);
bool IsValidUtf8(std::string_view text);

// Windows-1252 bytes as UTF-8; the five bytes the code page leaves undefined map to C1 controls.
std::string Cp1252ToUtf8(std::string_view bytes);

// The bytes of a text file as UTF-8 text, the byte-order mark removed: a byte-order mark wins
// (UTF-8, UTF-16 LE or BE), else valid UTF-8, else CP1252.
std::string DecodeTextBytes(std::string_view bytes);

// Invalid UTF-8 bytes become U+FFFD; unpaired surrogates in UTF-16 likewise.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace kestrova
