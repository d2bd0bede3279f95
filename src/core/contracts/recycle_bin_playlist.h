#pragma once
// IRecycleBinPlaylist: the instance's recycle bin, the playlist into which the playback control
// puts the items it removes from playout playlists, newest first.

#include "core/contracts/playlist.h"

namespace kestrova {

class IRecycleBinPlaylist : public virtual IPlaylist {
public:
    KESTROVA_INTERFACE("{8EE0CE0F-1778-4F73-ADE4-F09D34FF9CF2}");
    // The most items kept; 0 or less keeps every item.
    virtual int32_t GetMaxSize() = 0;
    // Lowering it below the count trims the oldest items at once.
    virtual void SetMaxSize(int32_t iValue) = 0;
};

} // namespace kestrova
