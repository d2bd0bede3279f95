/*
 * Turns Pascal source text into tokens, one per call of Next. Next first skips blanks and
 * comments, then picks a scanner by the character it stands on; a directive comment comes back as
 * a token of its own. The scanners share one cursor (offset, row and column) that moves forward
 * through Advance, which keeps the reported positions right. Malformed input is reported as a
 * message and scanning goes on, so a caller still gets tokens up to EndOfFile.
 */
#include "pascal/lexer.h"

#include "core/utf8.h"
#include "pascal/token_table.h"

#include <charconv>

namespace kestrova::pascal {

namespace {

// ASCII only and independent of the locale; a byte of a multi-byte UTF-8 character never starts or
// continues an identifier.
bool IsLexIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsLexDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLexHexDigit(char c) {
    return IsLexDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Valid only for a character IsLexHexDigit accepts. Setting bit 0x20 lowers a letter's case: 'B'
// becomes 'b', giving 1 + 10 = 11.
int LexHexValue(char c) {
    return IsLexDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

TLexer::TLexer(std::string_view text, TFileId file, TPascalMessages& messages)
    : m_text(text), m_file(file), m_messages(messages) {}

// Past the end this answers '\0', so lookahead needs no bounds check. A NUL byte in the text looks
// the same, which is why the end itself is tested by m_pos.
char TLexer::Peek(size_t ahead) const {
    return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
}

// The end of the text counts as a line end, so loops that run up to a line end also stop there.
bool TLexer::AtLineEnd() const {
    return m_pos >= m_text.size() || m_text[m_pos] == '\r' || m_text[m_pos] == '\n';
}

// Moves one byte on; a column is a character, so only the first byte of a UTF-8 sequence counts.
void TLexer::Advance() {
    if (m_pos >= m_text.size()) return;
    char c = m_text[m_pos++];
    if (c == '\r' || c == '\n') {
        // CR LF is taken in one step; otherwise it would count as two rows.
        if (c == '\r' && Peek() == '\n') ++m_pos;
        ++m_row;
        m_column = 1;
        return;
    }
    // The column grows only once the next byte is no continuation byte (10xxxxxx). For the two
    // bytes C3 A9 it stays put after C3 and moves by one after A9.
    if (m_pos >= m_text.size() || (static_cast<unsigned char>(m_text[m_pos]) & 0xC0) != 0x80)
        ++m_column;
}

// While m_quiet is set the message is dropped, but the scanners consume the same text and build
// the same tokens.
void TLexer::Error(TSourcePos pos, std::string text) {
    if (!m_quiet) m_messages.Error(pos, std::move(text));
}

// Skips blanks and comments; a directive comment ends the skip and fills oDirective.
bool TLexer::SkipSpaceAndComments(TToken& oDirective) {
    // True means oDirective was filled; false means the cursor stands on the start of a token, or
    // at the end of the text.
    for (;;) {
        char c = Peek();
        if (m_pos >= m_text.size()) return false;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            Advance();
        } else if (c == '/' && Peek(1) == '/') {
            while (!AtLineEnd()) Advance();
        } else if (c == '{' || (c == '(' && Peek(1) == '*')) {
            // Comments do not nest: "{ { }" ends at the first "}", "(* } *)" at "*)".
            TSourcePos start = Here();
            bool brace = c == '{';
            Advance();
            // Both characters of the opener are passed before the search for the end, so the star
            // in "(*)" cannot also serve as part of the closer.
            if (!brace) Advance();
            // The '$' must follow the opener directly: "{$X}" is a directive, "{ $X}" a plain
            // comment.
            bool directive = Peek() == '$';
            size_t contentStart = m_pos + (directive ? 1 : 0);
            // npos marks a comment that was never closed; an empty one, "{}", still gets a real
            // offset.
            size_t contentEnd = std::string_view::npos;
            while (m_pos < m_text.size()) {
                if (brace && Peek() == '}') {
                    contentEnd = m_pos;
                    Advance();
                    break;
                }
                if (!brace && Peek() == '*' && Peek(1) == ')') {
                    contentEnd = m_pos;
                    Advance();
                    Advance();
                    break;
                }
                Advance();
            }
            if (contentEnd == std::string_view::npos) {
                // Reported even in a skipped branch: the rest of the file went into it.
                m_messages.Error(start, "Unterminated comment");
                // The search has run to the end of the text, so Next answers EndOfFile after this.
                return false;
            }
            if (directive) {
                oDirective.Kind = TTok::Directive;
                oDirective.Pos = start;
                oDirective.Text = std::string(m_text.substr(contentStart, contentEnd - contentStart));
                return true;
            }
        } else {
            return false;
        }
    }
}

TToken TLexer::Next() {
    for (;;) {
        TToken token;
        if (SkipSpaceAndComments(token)) return token;
        token.Pos = Here();
        if (m_pos >= m_text.size()) {
            token.Kind = TTok::EndOfFile;
            return token;
        }
        char c = Peek();
        if (IsLexIdentStart(c)) {
            LexIdentifier(token);
        } else if (IsLexDigit(c)) {
            LexNumber(token);
        } else if (c == '$') {
            LexHexNumber(token);
        } else if (c == '\'' || c == '#') {
            LexString(token);
        } else if (!LexSymbol(token)) {
            // An illegal character gives no token; the loop starts over with a fresh one behind
            // it.
            SkipIllegalCharacter(token.Pos);
            continue;
        }
        return token;
    }
}

// Steps over the whole decoded character, so one bad character gives one message rather than one
// per byte. Control characters are left out of the message text. DecodeUtf8 has to move the offset
// on, or Next would meet the same byte again.
void TLexer::SkipIllegalCharacter(TSourcePos pos) {
    size_t after = m_pos;
    char32_t codePoint = 0;
    DecodeUtf8(m_text, after, codePoint);
    std::string shown;
    if (codePoint >= 0x20 && codePoint != 0x7F) AppendUtf8(shown, codePoint);
    Error(pos, shown.empty() ? "Illegal character" : "Illegal character '" + shown + "'");
    while (m_pos < after) Advance();
}

void TLexer::LexIdentifier(TToken& token) {
    size_t start = m_pos;
    while (IsLexIdentStart(Peek()) || IsLexDigit(Peek())) Advance();
    token.Text = std::string(m_text.substr(start, m_pos - start));
    // Keywords match in any letter case, while Text keeps the spelling of the source.
    auto keyword = FindKeyword(UpperAscii(token.Text));
    token.Kind = keyword ? *keyword : TTok::Identifier;
}

void TLexer::LexNumber(TToken& token) {
    size_t start = m_pos;
    while (IsLexDigit(Peek())) Advance();
    bool real = false;
    // "1..3" is a range, not the real "1." followed by ".3".
    if (Peek() == '.' && IsLexDigit(Peek(1))) {
        real = true;
        Advance();
        while (IsLexDigit(Peek())) Advance();
    }
    // The exponent is taken only when a digit follows, after an optional sign. "2else" therefore
    // reads as the integer 2 and then the word "else".
    if ((Peek() == 'e' || Peek() == 'E') &&
        (IsLexDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsLexDigit(Peek(2))))) {
        real = true;
        Advance();
        if (Peek() == '+' || Peek() == '-') Advance();
        while (IsLexDigit(Peek())) Advance();
    }
    std::string_view digits = m_text.substr(start, m_pos - start);
    token.Text = std::string(digits);
    if (real) {
        token.Kind = TTok::RealLiteral;
        auto result = std::from_chars(digits.data(), digits.data() + digits.size(), token.RealValue);
        if (result.ec != std::errc()) Error(token.Pos, "Real constant out of range");
        return;
    }
    token.Kind = TTok::IntegerLiteral;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), token.IntValue);
    // The token is still returned as an integer literal, so the parser sees a number in its place.
    if (result.ec != std::errc()) Error(token.Pos, "Integer constant out of range");
}

void TLexer::LexHexNumber(TToken& token) {
    Advance(); // '$'
    token.Kind = TTok::IntegerLiteral;
    size_t start = m_pos;
    bool overflow = false;
    while (IsLexHexDigit(Peek())) {
        // If the top four bits are in use, the next shift would push them out. Sixteen digits such
        // as $FFFFFFFFFFFFFFFF pass, a seventeenth overflows, and leading zeros cost nothing.
        if (token.IntValue >> 60) overflow = true;
        token.IntValue = (token.IntValue << 4) | LexHexValue(Peek());
        Advance();
    }
    token.Text = "$" + std::string(m_text.substr(start, m_pos - start));
    if (m_pos == start) Error(token.Pos, "Hexadecimal digits expected after '$'");
    else if (overflow) Error(token.Pos, "Integer constant out of range");
}

// The first piece that would exceed the limit, counted in UTF-8 bytes, is reported and empties the
// text. Later pieces are ignored through tooLong, so the literal is still read to its end with a
// single message.
void TLexer::AppendLiteral(TToken& token, std::string_view piece, bool& tooLong) {
    if (tooLong) return;
    if (token.Text.size() + piece.size() > kMaxStringLiteralBytes) {
        tooLong = true;
        Error(token.Pos, "String literal too long");
        token.Text.clear();
        return;
    }
    token.Text += piece;
}

// 'It''s'#13#10'x'#$41: quoted pieces and character codes, joined without blanks, make one
// string.
void TLexer::LexString(TToken& token) {
    token.Kind = TTok::StringLiteral;
    bool tooLong = false;
    for (;;) {
        if (Peek() == '\'') {
            TSourcePos quote = Here();
            Advance();
            for (;;) {
                if (AtLineEnd()) {
                    Error(quote, "Unterminated string");
                    return;
                }
                size_t start = m_pos;
                while (!AtLineEnd() && Peek() != '\'') Advance();
                AppendLiteral(token, m_text.substr(start, m_pos - start), tooLong);
                // Back to the top of the loop, where the missing quote is reported at the position
                // of the opening one.
                if (AtLineEnd()) continue;
                Advance(); // the closing quote, or the first of a doubled one
                // For 'a''b' the second quote is followed by a third, so one quote is appended and
                // the piece goes on with b. Any other character ends the piece, and the outer loop
                // looks for a piece joined to it.
                if (Peek() != '\'') break;
                Advance();
                AppendLiteral(token, "'", tooLong);
            }
        } else if (Peek() == '#') {
            TSourcePos hash = Here();
            Advance();
            uint64_t code = 0;
            size_t start = m_pos;
            if (Peek() == '$') {
                Advance();
                start = m_pos;
                while (IsLexHexDigit(Peek())) {
                    // Accumulation stops once the code is past 0x10FFFF, so a long run of digits
                    // cannot wrap round to a valid code.
                    code = code > 0x10FFFF ? code : code * 16 + LexHexValue(Peek());
                    Advance();
                }
            } else {
                while (IsLexDigit(Peek())) {
                    code = code > 0x10FFFF ? code : code * 10 + (Peek() - '0');
                    Advance();
                }
            }
            // start was moved behind the '$' of a hexadecimal code, so this catches both "#" and
            // "#$" without digits.
            if (m_pos == start) {
                Error(hash, "Character code expected after '#'");
            } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                Error(hash, "Illegal character code");
            } else {
                std::string encoded;
                AppendUtf8(encoded, static_cast<char32_t>(code));
                AppendLiteral(token, encoded, tooLong);
            }
        } else {
            return;
        }
    }
}

bool TLexer::LexSymbol(TToken& token) {
    std::string_view rest = m_text.substr(m_pos);
    // The first entry that matches wins, so a longer symbol has to stand before its own prefix in
    // the table, as ":=" before ":".
    for (const auto& symbol : SymbolTable()) {
        if (!rest.starts_with(symbol.Text)) continue;
        token.Kind = symbol.Kind;
        token.Text = std::string(symbol.Text);
        for (size_t i = 0; i < symbol.Text.size(); ++i) Advance();
        return true;
    }
    return false;
}

} // namespace kestrova::pascal
