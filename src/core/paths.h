#pragma once
// Paths as the program stores and uses them. Stored paths are read with "\" or "/" and written
// with "/"; paths inside the data folder are stored as "$DATAFOLDER/..." so the folder can move.

#include "core/interface.h"

#include <string>
#include <string_view>

namespace kestrova {

class IInstanceData;

inline constexpr std::string_view kDataFolderToken = "$DATAFOLDER/";

std::string IncludeTrailingPathDelimiter(std::string_view folder);

// The instance's root folder at the start of path (case-sensitive) becomes "$DATAFOLDER/".
std::string AbbreviateDataFolder(const TRef<IInstanceData>& instance, std::string_view path);
// "$DATAFOLDER\" or "$DATAFOLDER/" becomes the root folder; the rest's "\" become "/".
std::string ExpandDataFolder(const TRef<IInstanceData>& instance, std::string_view path);
// Both folders get a trailing "/"; a path starting with oldFolder (case-sensitive) moves.
std::string ReplacePathPrefix(std::string_view oldFolder, std::string_view newFolder,
                              std::string_view path);
// The file name without folder ("/" or "\") and extension.
std::string ExtractFileBaseName(std::string_view fileName);
// The extension of the file name (after its folder, "/" or "\") with its dot; "" without one.
std::string ExtractFileExt(std::string_view fileName);

enum TLocationKind : int { lkFile = 0, lkNetwork = 1, lkDatabase = 2, lkMemory = 3, lkEmpty = 4 };
// By the prefix, without regard to case: "http:", "https:", "ftp:", "db:", "ram:", "".
int GetLocationKind(std::string_view location);

// True for a name beginning with two "\" or two "/", or for a path on a network file system
// (nfs, cifs, smb3, 9p, ceph, afs, sshfs ...) by the mount table (/proc/self/mountinfo text).
bool IsUNCPath(std::string_view fileName);
bool IsUNCPath(std::string_view fileName, std::string_view mountInfo);

// Linux has no shell links (symbolic links are followed by open), so the name itself.
std::string ResolveShellLink(std::string_view fileName);

std::string GetProgramFolder();       // folder of the executable, with a trailing "/"
std::string GetTempFolder();          // $TMPDIR or /tmp, with a trailing "/"
std::string GetCommonAppDataFolder(); // $XDG_DATA_HOME or ~/.local/share

} // namespace kestrova
