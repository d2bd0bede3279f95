#include "audio/encoder/encoder_command_text.h"

#include <cctype>
#include <cmath>
#include <charconv>

namespace kestrova {

namespace {

bool IsUrlSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Where the authority of a URL ends: a path, a query, a blank or a quote.
bool EndsUrlAuthority(char c) {
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string MaskUrlPasswords(std::string_view iText) {
    std::string out;
    size_t copied = 0;
    size_t at = 0;
    while ((at = iText.find("://", at)) != std::string_view::npos) {
        // A scheme of at least one letter stands before "://".
        size_t schemeStart = at;
        while (schemeStart > 0 && IsUrlSchemeChar(iText[schemeStart - 1])) --schemeStart;
        const size_t authority = at + 3;
        if (schemeStart == at || std::isalpha(static_cast<unsigned char>(iText[schemeStart])) == 0) {
            at = authority;
            continue;
        }
        size_t end = authority;
        while (end < iText.size() && !EndsUrlAuthority(iText[end])) ++end;
        // The last "@" ends the user part: a password may hold one unencoded.
        const size_t atSign = iText.substr(authority, end - authority).rfind('@');
        if (atSign != std::string_view::npos) {
            const size_t userEnd = authority + atSign;
            const size_t colon = iText.substr(authority, atSign).find(':');
            if (colon != std::string_view::npos) {
                const size_t passwordStart = authority + colon + 1;
                out.append(iText.substr(copied, passwordStart - copied));
                out += "***";
                copied = userEnd;
            }
        }
        at = end;
    }
    out.append(iText.substr(copied));
    return out;
}

std::string EncoderDecimalText(double iValue) {
    // Independent of the locale, which may use a decimal comma.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, iValue, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace kestrova
