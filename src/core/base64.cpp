/*
 * Converts bytes to Base64 text and back, collecting bits in an integer and moving them out six or
 * eight at a time. The value functions wrap this pair for settings, adding or recognising a prefix
 * and folding long lines, which the decoder skips as white space.
 */
#include "core/base64.h"

#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <cstdint>

namespace kestrova {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kValuePrefix = "base64:";
constexpr size_t kMimeLineLength = 76;

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

[[noreturn]] void RaiseInvalid(char c) {
    // Without the step through uint8_t a negative char would be sign-extended, and 0xE9 would
    // print as 0xFFFFFFE9.
    throw EConvertError(Format(_("Invalid character in Base64 text: 0x%02X"),
                               static_cast<unsigned>(static_cast<uint8_t>(c))));
}

} // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The one or two bytes left over are padded with zero bits: "M" (0x4D) gives sextets 19
        // and 16, hence "TQ==".
        uint32_t n = at(i) << 16;
        if (rest == 2) n |= at(i + 1) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    int sextets = 0;
    int padding = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int value = SextetOf(c);
        if (value < 0 || padding > 0) RaiseInvalid(c);
        // Older bits run off the top of the buffer unnoticed, since at most the lowest 12 bits are
        // still needed.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        ++sextets;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // One sextet over a multiple of four holds only 6 bits, too few for a byte. Missing padding is
    // accepted: "TQ" decodes like "TQ==".
    if (sextets % 4 == 1 || padding > 2)
        throw EConvertError(_("Invalid Base64 text: it ends in the middle of a byte"));
    return out;
}

std::string EncodeBase64Value(std::string_view data) {
    std::string encoded = EncodeBase64(data);
    std::string out(kValuePrefix);
    // 57 bytes fill exactly one line of 76 characters and get no break; 58 bytes make 80
    // characters and a second line.
    for (size_t pos = 0; pos < encoded.size(); pos += kMimeLineLength) {
        if (pos > 0) out += "\r\n";
        out += encoded.substr(pos, kMimeLineLength);
    }
    return out;
}

std::string DecodeBase64Value(std::string_view text) {
    if (!text.starts_with(kValuePrefix)) return std::string(text);
    return DecodeBase64(text.substr(kValuePrefix.size()));
}

} // namespace kestrova
