/*
 * Merges the tokens of a stack of per-file lexers into one stream, following includes and dropping
 * the text of inactive branches. Start pushes the main file; Next then reads from the top frame,
 * acts on directives itself and returns other tokens while the innermost conditional is active.
 * Each frame has its own conditionals, but the defined symbols are shared, so a symbol defined in
 * an include stays defined after that file ends.
 */
#include "pascal/preprocessor.h"

#include "pascal/token_table.h"

namespace kestrova::pascal {

namespace {

std::string_view TrimDirective(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The first word of a directive argument: a symbol name.
std::string DirectiveSymbol(std::string_view argument) {
    // Stops at a blank, ':' or '=', so "debug := 1" gives "DEBUG". Upper-casing makes symbols
    // case-insensitive.
    size_t end = 0;
    while (end < argument.size() && argument[end] != ' ' && argument[end] != '\t' && argument[end] != ':' &&
           argument[end] != '=')
        ++end;
    return UpperAscii(argument.substr(0, end));
}

} // namespace

TPreprocessor::TPreprocessor(TSourceFiles& files, TPascalMessages& messages, TIncludeHook includeHook)
    : m_files(files), m_messages(messages), m_includeHook(std::move(includeHook)) {}

TPreprocessor::~TPreprocessor() = default;

void TPreprocessor::Start(TFileId mainFile) {
    PushFile(mainFile);
}

void TPreprocessor::PushFile(TFileId file) {
    m_frames.push_back(TFrame{std::make_unique<TLexer>(m_files.File(file).Text, file, m_messages), file, {}});
}

bool TPreprocessor::Active() const {
    // The innermost conditional is enough, because it stored the state around it when it was
    // opened. A frame without conditionals is active, since includes are followed from active text
    // only.
    const auto& conditionals = m_frames.back().Conditionals;
    return conditionals.empty() || conditionals.back().Active();
}

TToken TPreprocessor::Next() {
    for (;;) {
        if (m_frames.empty()) return TToken{};
        TToken token = m_frames.back().Lexer->Next();
        if (token.Kind == TTok::Directive) {
            Directive(token);
        } else if (token.Kind == TTok::EndOfFile) {
            if (m_frames.size() == 1) {
                // The main frame stays on the stack, so a later call can ask its lexer again.
                // Clearing the conditionals keeps a missing $ENDIF from being reported twice.
                EndOfFrame();
                m_frames.back().Conditionals.clear();
                return token;
            }
            EndOfFrame();
            m_frames.pop_back();
        } else if (Active()) {
            return token;
        }
        // The directive may have switched the branch, or the top lexer may be a different one now,
        // so the quiet flag is set again before the next read.
        m_frames.back().Lexer->SetQuiet(!Active());
    }
}

// Conditionals do not reach across files: each must close in the file that opened it.
void TPreprocessor::EndOfFrame() {
    for (const auto& conditional : m_frames.back().Conditionals)
        m_messages.Error(conditional.Pos, "$ENDIF missing for this conditional directive");
}

void TPreprocessor::Directive(const TToken& token) {
    std::string_view text = TrimDirective(token.Text);
    size_t nameEnd = 0;
    while (nameEnd < text.size() && ((text[nameEnd] >= 'A' && text[nameEnd] <= 'Z') ||
                                     (text[nameEnd] >= 'a' && text[nameEnd] <= 'z')))
        ++nameEnd;
    std::string name = UpperAscii(text.substr(0, nameEnd));
    std::string_view argument = TrimDirective(text.substr(nameEnd));
    // Refers into m_frames, which Include can grow, so it must not be used after that call.
    auto& conditionals = m_frames.back().Conditionals;
    bool active = Active();

    // Conditional directives are handled in inactive text too; otherwise a nested $ENDIF would
    // close the outer conditional.
    if (name == "IFDEF" || name == "IFNDEF") {
        bool defined = m_defines.count(DirectiveSymbol(argument)) > 0;
        conditionals.push_back(TConditional{token.Pos, active, name == "IFDEF" ? defined : !defined});
    } else if (name == "IF" || name == "IFOPT" || name == "ELSEIF") {
        // Expressions in conditions are not part of the dialect. The branch is dropped so the
        // directives that follow still pair up.
        if (active) m_messages.Error(token.Pos, "Unsupported directive: $" + name);
        // With the condition false, a later $ELSE still turns its branch on.
        if (name != "ELSEIF") conditionals.push_back(TConditional{token.Pos, active, false});
    } else if (name == "ELSE") {
        if (conditionals.empty()) m_messages.Error(token.Pos, "$ELSE without $IFDEF");
        else if (conditionals.back().SeenElse) m_messages.Error(token.Pos, "$ELSE after $ELSE");
        else conditionals.back().SeenElse = true;
    } else if (name == "ENDIF" || name == "IFEND") {
        if (conditionals.empty()) m_messages.Error(token.Pos, "$ENDIF without $IFDEF");
        else conditionals.pop_back();
    } else if (!active) {
        return;
    } else if (name == "DEFINE") {
        m_defines.insert(DirectiveSymbol(argument));
    } else if (name == "UNDEF") {
        m_defines.erase(DirectiveSymbol(argument));
    } else if ((name == "I" || name == "INCLUDE") && !argument.empty() && argument[0] != '+' &&
               argument[0] != '-') {
        // {$I+} and {$I-} are the I/O-check switch of other compilers, not includes.
        if (argument.size() >= 2 && argument.front() == '\'' && argument.back() == '\'')
            argument = argument.substr(1, argument.size() - 2);
        Include(token, std::string(argument));
    }
}

void TPreprocessor::Include(const TToken& token, std::string name) {
    // The main file counts as a frame: with it and 64 includes open the size is 65, and the next
    // include is refused.
    if (static_cast<int>(m_frames.size()) > kMaxIncludeDepth) {
        m_messages.Error(token.Pos, "Include nesting too deep");
        return;
    }
    // Only files still open are compared, so the same name may be included twice in succession.
    // The main file is left out of the test.
    for (const auto& frame : m_frames)
        if (frame.File != m_frames.front().File && m_files.Name(frame.File) == name) {
            m_messages.Error(token.Pos, "Recursive include: " + name);
            return;
        }
    std::optional<std::string> bytes;
    if (m_includeHook) bytes = m_includeHook(name, m_frames.back().File);
    if (!bytes) {
        m_messages.Error(token.Pos, "Include file not found: " + name);
        return;
    }
    // The limit applies to the raw bytes, before decoding.
    if (bytes->size() > kMaxSourceBytes) {
        m_messages.Error(token.Pos, "Source too large: " + name);
        return;
    }
    PushFile(m_files.Add(name, DecodeSourceBytes(*bytes)));
}

} // namespace kestrova::pascal
