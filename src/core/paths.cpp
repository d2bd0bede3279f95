/*
 * Works on paths as text, classifies locations and finds the standard folders. The prefix
 * functions compare against a folder that ends in a delimiter, so that a sibling whose name merely
 * starts the same does not match. IsUNCPath resolves a file name and looks up its mount in the
 * kernel's mount table to learn whether it lies on a network file system. The folder getters read
 * the environment on each call and fall back to fixed places, except GetProgramFolder, which asks
 * the kernel.
 */
#include "core/paths.h"

#include "core/ascii_text.h"
#include "core/contracts/instance_data.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

// Mount points escape blanks, tabs, line feeds and backslashes as octal "\ooo".
std::string UnescapeMountPath(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Three more characters must follow, or the backslash is copied as it is.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = s[i + k];
                // Once false, octal stays false, and the value computed from other characters is
                // discarded. For "\040" the value is 4 * 8 = 32, a blank.
                octal = octal && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The file system type of the mount holding path (the longest matching mount point).
std::string MountTypeOf(const std::string& path, std::string_view mountInfo) {
    std::string bestType;
    size_t bestLength = 0;
    std::istringstream lines{std::string(mountInfo)};
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        size_t dash = 0;
        // The number of optional fields varies from line to line, so the type can only be found
        // relative to the lone "-".
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (f.size() < 5 || dash + 1 >= f.size())
            continue;
        std::string mountPoint = UnescapeMountPath(f[4]);
        // The character after the mount point must be a slash: "/mnt/a" holds "/mnt/a/x" but not
        // "/mnt/ab". The root needs its own case, since its slash is already part of the prefix.
        bool inside = path == mountPoint || mountPoint == "/" ||
                      (path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                       path.size() > mountPoint.size() && path[mountPoint.size()] == '/');
        // On equal length the later line wins, because a newer mount on the same point covers the
        // older one.
        if (inside && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            bestType = f[dash + 1];
        }
    }
    return bestType;
}

bool IsNetworkFileSystem(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"nfs", "nfs4", "cifs", "smb3",      "smbfs",
                                                  "9p",  "ceph", "afs",  "fuse.sshfs"};
    for (auto t : kTypes)
        if (type == t)
            return true;
    return false;
}

std::string HomeFolder() {
    // An empty HOME counts as unset; the user database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

} // namespace

// An empty folder gives "/", the root, not an empty text.
std::string IncludeTrailingPathDelimiter(std::string_view folder) {
    std::string s(folder);
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// Replaces the root folder at the start of the path with the token; a path outside it comes back
// unchanged, as does the root itself without its trailing slash.
std::string AbbreviateDataFolder(const TRef<IInstanceData>& instance, std::string_view path) {
    std::string root = IncludeTrailingPathDelimiter(instance->GetRootFolder());
    if (path.substr(0, root.size()) != root)
        return std::string(path);
    return std::string(kDataFolderToken) + std::string(path.substr(root.size()));
}

std::string ExpandDataFolder(const TRef<IInstanceData>& instance, std::string_view path) {
    // The token without its last character, so that the delimiter can be checked separately and
    // either slash is accepted.
    std::string_view name = kDataFolderToken.substr(0, kDataFolderToken.size() - 1);
    if (path.substr(0, name.size()) != name || path.size() == name.size() ||
        (path[name.size()] != '/' && path[name.size()] != '\\'))
        return std::string(path);
    // Only the part behind the token has its backslashes converted; a path without the token is
    // returned untouched.
    std::string rest(path.substr(name.size() + 1));
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    return IncludeTrailingPathDelimiter(instance->GetRootFolder()) + rest;
}

// With "/a/b" and "/c", "/a/b/x" becomes "/c/x", while "/a/bc" stays as it is.
std::string ReplacePathPrefix(std::string_view oldFolder, std::string_view newFolder,
                              std::string_view path) {
    std::string oldPrefix = IncludeTrailingPathDelimiter(oldFolder);
    if (path.substr(0, oldPrefix.size()) != oldPrefix)
        return std::string(path);
    return IncludeTrailingPathDelimiter(newFolder) + std::string(path.substr(oldPrefix.size()));
}

// Cuts at the last dot of the last path element: "/x.d/a.tar.gz" gives "a.tar", and the dot in the
// folder does not count. A name such as ".profile" gives an empty text.
std::string ExtractFileBaseName(std::string_view fileName) {
    size_t slash = fileName.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string ExtractFileExt(std::string_view fileName) {
    size_t slash = fileName.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The dot is included, so base name and extension joined give the file name again.
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

int GetLocationKind(std::string_view location) {
    if (location.empty())
        return lkEmpty;
    if (StartsTextAscii(location, "http:") || StartsTextAscii(location, "https:") ||
        StartsTextAscii(location, "ftp:"))
        return lkNetwork;
    if (StartsTextAscii(location, "db:"))
        return lkDatabase;
    if (StartsTextAscii(location, "ram:"))
        return lkMemory;
    // Anything with no prefix listed above is a file, including names with other schemes.
    return lkFile;
}

bool IsUNCPath(std::string_view fileName, std::string_view mountInfo) {
    // Two equal leading slashes or backslashes are enough, whatever the mount table says; a mixed
    // pair is not.
    if (fileName.size() >= 2 && (fileName[0] == '\\' || fileName[0] == '/') &&
        fileName[1] == fileName[0])
        return true;
    if (fileName.empty())
        return false;
    std::error_code ec;
    // Symbolic links in the existing part are resolved, so a local link into a network mount is
    // recognised; the file itself need not exist.
    fs::path absolute = fs::weakly_canonical(fs::absolute(fs::path(fileName), ec), ec);
    if (ec)
        return false;
    return IsNetworkFileSystem(MountTypeOf(absolute.string(), mountInfo));
}

bool IsUNCPath(std::string_view fileName) {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    // If the table cannot be read the text stays empty, no mount matches, and only the
    // leading-slash test can answer true.
    text << file.rdbuf();
    return IsUNCPath(fileName, text.str());
}

std::string ResolveShellLink(std::string_view fileName) {
    return std::string(fileName);
}

std::string GetProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Callers must expect an empty text when the link cannot be read.
    return ec ? std::string() : IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string GetTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return IncludeTrailingPathDelimiter(tmp && *tmp ? tmp : "/tmp");
}

std::string GetCommonAppDataFolder() {
    // A folder every user may write needs root here, so the user's own data folder serves.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return xdg;
    // No trailing delimiter is added here, unlike in the two functions above.
    return HomeFolder() + "/.local/share";
}

} // namespace kestrova
