#pragma once
// The compiler's messages, and the list that collects them for one compile. The list stops the
// compile (TPascalAbort) when a text produces more errors than anyone reads.

#include "pascal/source_text.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::pascal {

enum class TMessageKind { mkError, mkWarning, mkHint };

struct TPascalMessage {
    TMessageKind Kind = TMessageKind::mkError;
    TSourcePos Pos;
    std::string FileName; // the name of Pos.File, so a message stands on its own
    std::string Text;

    // "<file>(<row>,<col>) Error: <text>"
    std::string ToString() const;
};

// Thrown where the compile cannot go on: too many errors, nesting past its cap. The message
// that says why is already in the list.
class TPascalAbort : public std::runtime_error {
public:
    TPascalAbort() : std::runtime_error("compile stopped") {}
};

class TPascalMessages {
public:
    static constexpr int kMaxErrors = 100;

    explicit TPascalMessages(const TSourceFiles& files) : m_files(files) {}

    // Adds an error; the error after the hundredth is replaced by "Too many errors" and the
    // compile stops.
    void Error(TSourcePos pos, std::string text);
    // An error after which nothing sensible can follow.
    [[noreturn]] void Fatal(TSourcePos pos, std::string text);

    int ErrorCount() const { return m_errors; }
    const std::vector<TPascalMessage>& Items() const { return m_items; }
    std::vector<TPascalMessage> Take() { return std::move(m_items); }
    // Starts counting afresh: a host's unit registers thousands of texts, each its own compile.
    void Clear() {
        m_items.clear();
        m_errors = 0;
    }

private:
    void Append(TMessageKind kind, TSourcePos pos, std::string text);

    const TSourceFiles& m_files;
    std::vector<TPascalMessage> m_items;
    int m_errors = 0;
};

} // namespace kestrova::pascal
