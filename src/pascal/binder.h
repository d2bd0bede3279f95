#pragma once
// The checker: a parsed script and the units of a script object become the checked tree
// (bound_tree.h) and the table of the script's global routines, or the list of every error with
// its place. CompileScript runs the front end and the checker together.

#include "pascal/bound_tree.h"
#include "pascal/parser.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kestrova::pascal {

inline constexpr uint64_t kDefaultScriptMemoryLimit = 256ull * 1024 * 1024;
inline constexpr int64_t kMaxEnumMembers = 65536;

struct TBindEnvironment {
    // The units of the script object, in registration order; the system unit precedes them.
    std::vector<TUnitPtr> Units;
    // What this compile registered for itself (plug-in routines); may be null.
    TUnitPtr CompileLayer;
    // A static array or record larger than this is refused ("Data too large").
    uint64_t MemoryLimit = kDefaultScriptMemoryLimit;
};

// The script's global routines by name, for the host's calls into the script.
class TRoutineTable {
public:
    struct TEntry {
        std::string Name; // as declared
        const TRoutine* Routine = nullptr;
    };
    // Names are not case-sensitive; hosts ask in upper case. Null when the script has none.
    const TEntry* Find(std::string_view name) const;
    void Add(const TRoutine* routine);
    size_t Count() const { return m_entries.size(); }

private:
    std::unordered_map<std::string, TEntry, TNameHash, TNameEqual> m_entries;
};

// Program points into Parsed (the routines' declarations): the two live together.
struct TCompileResult {
    TParseResult Parsed;                   // files, syntax tree, and with it the front end's messages
    std::unique_ptr<TBoundProgram> Program; // null when the script has errors
    TRoutineTable Routines;
    std::vector<TPascalMessage> Messages; // the front end's and the checker's, in text order

    bool HasErrors() const;
};

// Checks a parsed script. Nothing is checked when the parse failed: its messages are the result.
void BindProgram(TCompileResult& result, const TBindEnvironment& environment);

TCompileResult CompileScript(std::string_view bytes, const TParseOptions& options,
                             const TBindEnvironment& environment);

} // namespace kestrova::pascal
