#pragma once
// Whether a file lies on a network file system, where reading during playback may stall.

#include <functional>
#include <string>

namespace kestrova {

using TNetworkPathPredicate = std::function<bool(const std::string& fileName)>;

// By the file system type (statfs): NFS, SMB/SMB2/CIFS, AFS, Ceph, 9P, Coda or FUSE (which
// covers sshfs and the like). False when the file cannot be examined.
bool IsNetworkPath(const std::string& fileName);

} // namespace kestrova
