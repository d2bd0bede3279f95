/*
 * Formats messages and collects them in order, counting errors so that too many of them end the
 * compile by exception.
 */
#include "pascal/pascal_message.h"

namespace kestrova::pascal {

std::string TPascalMessage::ToString() const {
    // Indexed by the enum's value, so the order must match TMessageKind.
    static constexpr const char* kKindNames[] = {"Error", "Warning", "Hint"};
    return FileName + "(" + std::to_string(Pos.Row) + "," + std::to_string(Pos.Column) + ") " +
           kKindNames[static_cast<int>(Kind)] + ": " + Text;
}

void TPascalMessages::Append(TMessageKind kind, TSourcePos pos, std::string text) {
    std::string name = pos.File < m_files.Count() ? m_files.Name(pos.File) : std::string();
    m_items.push_back(TPascalMessage{kind, pos, std::move(name), std::move(text)});
}

void TPascalMessages::Error(TSourcePos pos, std::string text) {
    // The count stays at 100 here, so each further error adds the notice and throws again.
    if (m_errors == kMaxErrors) {
        Append(TMessageKind::mkError, pos, "Too many errors");
        throw TPascalAbort();
    }
    ++m_errors;
    Append(TMessageKind::mkError, pos, std::move(text));
}

void TPascalMessages::Fatal(TSourcePos pos, std::string text) {
    Error(pos, std::move(text));
    throw TPascalAbort();
}

} // namespace kestrova::pascal
