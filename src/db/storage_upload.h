#pragma once
// Copying an uploaded audio file into a storage folder, for the connections whose storages are
// folders this computer reaches.

#include <string>

namespace kestrova {

// Copies iSource to iFolder (a trailing "/" is added when missing) followed by iRelativePath.
// The folder must be a local or network path: anything else raises "Invalid location for storage
// %s: %s" (iStorage, iFolder) before anything is copied. The target is created exclusively, so a
// file that is there already, or appears meanwhile, is never overwritten ("Cannot copy to %s: file
// exists."). A copy that fails half-way is removed and raises the system's text. The source stays.
void CopyFileToStorageFolder(const std::string& iSource, const std::string& iStorage,
                             const std::string& iFolder, const std::string& iRelativePath);

// True when iRelativePath, joined to iFolder with every "." and ".." resolved, names something
// below iFolder (not iFolder itself).
bool StorageTargetInside(const std::string& iFolder, const std::string& iRelativePath);

// Creates the folders of iRelativePath below iFolder that are missing. Nothing is created for a
// folder that is no file path or a target outside it.
void CreateStorageSubfolders(const std::string& iFolder, const std::string& iRelativePath);

} // namespace kestrova
