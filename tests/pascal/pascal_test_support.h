#pragma once
// What the Pascal front end's tests share: reading fixtures and messages in the corpus's
// "row,col: text" form.

#include "pascal/parser.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestrova::pascal::test {

inline std::filesystem::path PascalTestDir() {
    return KESTROVA_PASCAL_TEST_DIR;
}

inline std::string ReadPascalFixture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WritePascalActual(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One line per message: "row,col: text".
inline std::string MessageLines(const std::vector<TPascalMessage>& messages) {
    std::string out;
    for (const auto& message : messages)
        out += std::to_string(message.Pos.Row) + "," + std::to_string(message.Pos.Column) + ": " + message.Text + "\n";
    return out;
}

} // namespace kestrova::pascal::test
