#include "core/files/network_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <sys/vfs.h>

namespace kestrova {

namespace {

// Magic numbers of <linux/magic.h> and the file systems' own headers.
constexpr std::array<uint32_t, 10> kNetworkFileSystems = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFE534D42, // SMB2
    0xFF534D42, // CIFS
    0x5346414F, // AFS (OpenAFS)
    0x6B414653, // AFS (kernel kAFS)
    0x00C36400, // Ceph
    0x01021997, // 9P
    0x73757245, // Coda
    0x65735546, // FUSE
};

} // namespace

bool IsNetworkPath(const std::string& fileName) {
    struct statfs info {};
    if (::statfs(fileName.c_str(), &info) != 0) return false;
    auto type = static_cast<uint32_t>(info.f_type);
    return std::find(kNetworkFileSystems.begin(), kNetworkFileSystems.end(), type) !=
           kNetworkFileSystems.end();
}

} // namespace kestrova
