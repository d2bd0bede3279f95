#pragma once
// The playlist files an importer on this thread is reading, outermost first. A list that
// includes other lists (M3U "INCLUDE") would otherwise follow a cycle, or a very long chain,
// until the stack runs out.

#include <cstddef>
#include <string>

namespace kestrova {

class TImportNesting {
public:
    static constexpr size_t kMaxDepth = 16;

    // Checks iFilename as CheckInclude does, then keeps it on this thread's stack until the
    // object ends.
    explicit TImportNesting(const std::string& iFilename);
    ~TImportNesting();
    TImportNesting(const TImportNesting&) = delete;
    TImportNesting& operator=(const TImportNesting&) = delete;

    // Raises EMessage "Include cycle: %s" when the file is being read on this thread, or
    // "Include nesting too deep: %s" when kMaxDepth files are.
    static void CheckInclude(const std::string& iFilename);
    // The name the stack compares: absolute, with links and "." / ".." resolved as far as
    // the path exists.
    static std::string CanonicalName(const std::string& iFilename);
};

} // namespace kestrova
