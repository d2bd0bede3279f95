#pragma once
// The front end's entry points: a script's bytes to a syntax tree, and a host's declaration
// text (a routine heading or a type) to its part of the tree. One grammar serves both, so a
// declaration a script can write, a binding can register, and the other way round.

#include "pascal/ast.h"
#include "pascal/pascal_message.h"
#include "pascal/preprocessor.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pascal {

inline constexpr int kMaxNesting = 1000;

struct TParseOptions {
    std::string FileName;  // shown in messages of the main text; may stay empty
    TIncludeHook Include;  // answers {$I name}; without it every include is "not found"
};

struct TParseResult {
    std::unique_ptr<TProgram> Program; // as far as it could be read, also when there are errors
    TSourceFiles Files;                // the main text (id 0) and every include
    std::vector<TPascalMessage> Messages;

    bool HasErrors() const;
};

// Parses a whole script. Parsing ends at the first program-level "end."; text after it is never
// read, so a script that has its own main block still compiles after the loader appended
// " begin end.". Errors do not stop the parse: it recovers at ";" and "end" and collects them,
// up to a hundred ("Too many errors").
TParseResult ParseProgram(std::string_view bytes, const TParseOptions& options = {});

// A host's declaration text: a routine heading ("function FileAge(const FileName: string; out
// FileDateTime: TDateTime): Boolean;", the final ";" optional) or a type ("( amMono, amStereo )",
// "set of TBassOption", "Procedure ( iMessage : IBaseMessage)"). Exactly one of Routine and Type
// is set when there are no errors.
struct TDeclarationResult {
    std::unique_ptr<TRoutineHeading> Routine;
    TTypePtr Type;
    std::vector<TPascalMessage> Messages;

    bool HasErrors() const;
};
TDeclarationResult ParseDeclaration(std::string_view text);

} // namespace kestrova::pascal
