#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) and the "base64:" values of text settings.

#include <string>
#include <string_view>

namespace kestrova {

// One line without line breaks.
std::string EncodeBase64(std::string_view bytes);
// Skips CR, LF, blanks and tabs; any other character outside the alphabet, "=" before the end or
// a dangling last character raises EConvertError.
std::string DecodeBase64(std::string_view text);

// "base64:" and the encoding with CR LF after every 76 characters (MIME line length).
std::string EncodeBase64Value(std::string_view data);
// The decoded rest when the text begins with exactly "base64:"; any other text unchanged, so
// plain values written by older versions stay readable.
std::string DecodeBase64Value(std::string_view text);

} // namespace kestrova
