#pragma once
// Files by name pattern, and copying a file.

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The name-pattern rules stored patterns were written for: "*" and "?" without regard to case,
// and "*.*" matches every name, also one without a dot.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Full names of the files (not folders) in pattern's folder whose names match its name part,
// in name order. With recursive, the subfolders follow level by level (breadth first), each
// folder's files before those of its subfolders. A folder link back to one of its own parents,
// or nesting deeper than 64 levels, raises EInOutError naming the folder.
std::vector<std::string> FindFiles(std::string_view pattern, bool recursive);

// Raises EInOutError with the system's error text; without overwrite an existing dest is one.
void CopyFileOrRaise(const std::string& source, const std::string& dest, bool overwrite);

} // namespace kestrova
