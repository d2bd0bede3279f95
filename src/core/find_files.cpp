/*
 * Finds files by mask, breadth first, and copies single files. FindFiles splits the pattern into
 * start folder and mask, then works through a queue of indexes into a list of folders; each node
 * keeps its parent's index, so the chain up to the start can be checked for loops. A folder's own
 * matches come before those of its subfolders.
 */
#include "core/find_files.h"

#include "core/ascii_text.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <sys/stat.h>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// The start folder has depth 0, so folders at depth 64 are still searched and one at 65 raises.
constexpr int kMaxFolderDepth = 64;

// Goes back to the latest star on a mismatch and lets it take one more byte. For "a.b.c" and "*.c"
// the star grows from nothing to "a.b", after which ".c" fits. Letters compare without ASCII case,
// and '?' stands for one byte.
bool MatchFrom(std::string_view name, std::string_view mask) {
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

struct TFolderNode {
    fs::path Path;
    dev_t Device;
    ino_t Inode;
    int Parent; // index in the node list, -1 for the start folder
    int Depth;
};

// Compares only the chain of parents, so two links to one folder in separate branches are no loop.
// Device and inode go together because inode numbers repeat across file systems.
bool SameFolderAsAncestor(const std::vector<TFolderNode>& nodes, int parent,
                          const struct stat& st) {
    for (int i = parent; i >= 0; i = nodes[static_cast<size_t>(i)].Parent)
        if (nodes[static_cast<size_t>(i)].Device == st.st_dev &&
            nodes[static_cast<size_t>(i)].Inode == st.st_ino)
            return true;
    return false;
}

// The entries of a folder in name order; an unreadable folder has none.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

} // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    // "*.*" also takes names without a dot, such as "README", which MatchFrom would refuse.
    if (mask == "*.*" || mask == "*")
        return true;
    return MatchFrom(name, mask);
}

std::vector<std::string> FindFiles(std::string_view pattern, bool recursive) {
    fs::path patternPath{std::string(pattern)};
    // A pattern ending in "/" has an empty mask, which matches no file name.
    std::string mask = patternPath.filename().string();
    fs::path start = patternPath.parent_path();
    if (start.empty())
        start = ".";

    std::vector<std::string> result;
    std::vector<TFolderNode> nodes;
    struct stat st {};
    if (::stat(start.c_str(), &st) != 0)
        return result;
    nodes.push_back({start, st.st_dev, st.st_ino, -1, 0});
    std::deque<int> queue{0};
    while (!queue.empty()) {
        const int current = queue.front();
        queue.pop_front();
        // Copied, since the push_back below may reallocate nodes.
        const fs::path folder = nodes[static_cast<size_t>(current)].Path;
        const int depth = nodes[static_cast<size_t>(current)].Depth;
        for (const auto& entry : SortedEntries(folder)) {
            std::error_code ec;
            const std::string name = entry.path().filename().string();
            // Links are followed, so a link to a folder counts as a folder, and one with a missing
            // target counts as a file.
            if (!entry.is_directory(ec)) {
                if (MatchesFileMask(name, mask))
                    result.push_back(entry.path().string());
                continue;
            }
            if (!recursive || ::stat(entry.path().c_str(), &st) != 0)
                continue;
            if (SameFolderAsAncestor(nodes, current, st))
                throw EInOutError(Format(_("Folder loop at %s"), entry.path().string()));
            if (depth + 1 > kMaxFolderDepth)
                throw EInOutError(
                    Format(_("Folders nested too deeply at %s"), entry.path().string()));
            nodes.push_back({entry.path(), st.st_dev, st.st_ino, current, depth + 1});
            queue.push_back(static_cast<int>(nodes.size() - 1));
        }
    }
    return result;
}

void CopyFileOrRaise(const std::string& source, const std::string& dest, bool overwrite) {
    std::error_code ec;
    auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    // Without overwrite an existing dest sets ec and so raises.
    fs::copy_file(source, dest, options, ec);
    if (ec)
        throw EInOutError(ec.message());
}

} // namespace kestrova
