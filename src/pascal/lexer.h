#pragma once
// Turns one file's text into tokens. Line ends are CR, LF or CR LF. Errors go to the message
// list at the place they start (an unterminated string at its opening quote, an unterminated
// comment at its opener) and the lexer carries on.

#include "pascal/pascal_message.h"
#include "pascal/token.h"

#include <string_view>

namespace kestrova::pascal {

class TLexer {
public:
    // text must outlive the lexer.
    TLexer(std::string_view text, TFileId file, TPascalMessages& messages);

    TToken Next();
    // While the preprocessor skips a branch, only comments and directives matter: strings and
    // stray characters raise no errors there.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    char Peek(size_t ahead = 0) const;
    void Advance();
    bool AtLineEnd() const;
    TSourcePos Here() const { return {m_file, m_row, m_column}; }
    void Error(TSourcePos pos, std::string text);

    bool SkipSpaceAndComments(TToken& oDirective);
    void LexIdentifier(TToken& token);
    void LexNumber(TToken& token);
    void LexHexNumber(TToken& token);
    void LexString(TToken& token);
    void AppendLiteral(TToken& token, std::string_view piece, bool& tooLong);
    bool LexSymbol(TToken& token);
    void SkipIllegalCharacter(TSourcePos pos);

    std::string_view m_text;
    TFileId m_file;
    TPascalMessages& m_messages;
    size_t m_pos = 0;
    int m_row = 1;
    int m_column = 1;
    bool m_quiet = false;
};

} // namespace kestrova::pascal
