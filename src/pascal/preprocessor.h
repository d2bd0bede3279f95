#pragma once
// Sits between the lexers and the parser: honours {$I name} / {$INCLUDE name} and the
// conditional directives {$DEFINE}, {$UNDEF}, {$IFDEF}, {$IFNDEF}, {$ELSE}, {$ENDIF}, with no
// symbol defined at the start, and hands on every other token. Other directives ({$mode delphi},
// {$H+}) are accepted and ignored, so scripts written for other Pascal compilers load.
//
// Include files come from the host's callback only: the preprocessor opens no file and never
// touches the process's current directory, so compiles on two threads cannot disturb each other.

#include "pascal/lexer.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pascal {

// The bytes of the include file name, as written in the directive of the file includer; nullopt
// when there is no such file.
using TIncludeHook = std::function<std::optional<std::string>(std::string_view name, TFileId includer)>;

inline constexpr int kMaxIncludeDepth = 64;

class TPreprocessor {
public:
    TPreprocessor(TSourceFiles& files, TPascalMessages& messages, TIncludeHook includeHook);
    ~TPreprocessor();

    // Starts on an added file; its text must stay in files while tokens are read.
    void Start(TFileId mainFile);
    // The next token of the compile; never a directive. At the end of the main file: EndOfFile.
    TToken Next();

private:
    struct TConditional {
        TSourcePos Pos;
        bool ParentActive;
        bool Condition;
        bool SeenElse = false;
        bool Active() const { return ParentActive && (SeenElse ? !Condition : Condition); }
    };
    struct TFrame {
        std::unique_ptr<TLexer> Lexer;
        TFileId File;
        std::vector<TConditional> Conditionals;
    };

    bool Active() const;
    void Directive(const TToken& token);
    void Include(const TToken& token, std::string name);
    void EndOfFrame();
    void PushFile(TFileId file);

    TSourceFiles& m_files;
    TPascalMessages& m_messages;
    TIncludeHook m_includeHook;
    std::vector<TFrame> m_frames;
    std::set<std::string> m_defines; // upper-case
};

} // namespace kestrova::pascal
