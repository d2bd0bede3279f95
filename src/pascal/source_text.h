#pragma once
// Where a piece of script text came from: the files of one compile (the main text and every
// include) and positions inside them. Rows and columns count from 1; a column counts the
// characters (code points) of the decoded line, a tab counting one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pascal {

using TFileId = uint32_t;

struct TSourcePos {
    TFileId File = 0;
    int Row = 1;
    int Column = 1;
    friend bool operator==(const TSourcePos&, const TSourcePos&) = default;
};

// Caps that keep a runaway text from exhausting memory.
inline constexpr size_t kMaxSourceBytes = 16 * 1024 * 1024;
inline constexpr size_t kMaxStringLiteralBytes = 1024 * 1024;

struct TSourceFile {
    std::string Name; // as the host named it; empty for a main text without a name
    std::string Text; // UTF-8, the byte-order mark removed; line ends as they were
};

// The files of one compile; a file's id is its index.
class TSourceFiles {
public:
    TFileId Add(std::string name, std::string text);
    const TSourceFile& File(TFileId id) const { return m_files.at(id); }
    const std::string& Name(TFileId id) const { return File(id).Name; }
    size_t Count() const { return m_files.size(); }

private:
    std::vector<TSourceFile> m_files;
};

// A file's bytes as text: a byte-order mark wins, else valid UTF-8, else CP1252.
std::string DecodeSourceBytes(std::string_view bytes);

} // namespace kestrova::pascal
