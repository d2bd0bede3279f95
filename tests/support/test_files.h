#pragma once
// Helpers of tests (every folder) that work on real files and run real tools: a temporary folder removed at
// the end, writing and reading bytes, and running a tool as a child process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace kestrova::test {

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TTempFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::ofstream out(fileName, std::ios::binary);
    out << bytes;
}

inline std::string ReadBytes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Single-quoted for the shell.
inline std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct TToolResult {
    int exitCode = -1;
    std::string output; // standard output
};

inline TToolResult RunTool(const std::string& commandLine) {
    TToolResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool ToolAvailable(const std::string& name) {
    return RunTool("command -v " + name + " >/dev/null 2>&1").exitCode == 0;
}

inline bool UnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// How many of this process's descriptors are open on fileName.
inline int DescriptorsOn(const std::string& fileName) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(entry.path(), readError) == std::filesystem::path(fileName))
            ++count;
    }
    return count;
}

} // namespace kestrova::test

// Skips the test when a tool is missing on a developer machine; fails under CI=true.
#define KESTROVA_REQUIRE_TOOL(name)                                                                \
    do {                                                                                           \
        if (!::kestrova::test::ToolAvailable(name)) {                                              \
            if (::kestrova::test::UnderCI()) FAIL() << "missing tool: " << (name);                 \
            GTEST_SKIP() << "missing tool " << (name) << " (scripts/install-deps.sh installs it)";  \
        }                                                                                          \
    } while (0)

// Skips the test (fails it under CI) unless every named program is installed.
#define KESTROVA_REQUIRE_TOOLS(...)                                                                \
    for (const char* tool : {__VA_ARGS__}) KESTROVA_REQUIRE_TOOL(tool)
