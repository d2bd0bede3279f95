#pragma once
// Importing the configuration of an older installation: finding the version folders beside the
// current root, choosing the files to take over and copying them under the root. The files come
// from a folder the user picks, so every path taken from its database list is kept inside the
// source and the root.

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class IProgressIndicator;

struct TOldVersionFolder {
    std::string Name; // the folder's own name ("4.2")
    std::string Path; // its full path with a trailing "/"
};

// The sub-folders of baseFolder whose names begin with a version number ("4.2", "0.9beta"),
// except currentRoot, sorted by name.
std::vector<TOldVersionFolder> FindOldVersionFolders(const std::string& baseFolder,
                                                     const std::string& currentRoot);

struct TUpgradeFileChoice {
    // Paths relative to the source, with "/" between levels, each once.
    std::vector<std::string> Files;
    // Database file names that would reach outside the source or the root, as written.
    std::vector<std::string> Refused;
};

// Everything below "config/", "standard.kvt", "standard<n>.kvp", "standard<n>.kve", and the
// files of the local databases that config/database.ini names below the data folder.
TUpgradeFileChoice ChooseUpgradeFiles(const std::string& sourceFolder);

// Copies each file to the same relative path under rootFolder, one progress step each. A failed
// copy asks progress whether to skip, retry or abort; answers false when aborted.
bool CopyUpgradeFiles(const std::string& sourceFolder, const std::string& rootFolder,
                      const std::vector<std::string>& files, IProgressIndicator& progress);

} // namespace kestrova
