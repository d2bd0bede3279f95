#pragma once
// TRecycleBinPlaylist: the instance's recycle bin. Removed items come in at the top, so the
// oldest fall off at the bottom once the configured number of items is reached.

#include "core/contracts/recycle_bin_playlist.h"
#include "playlist/playlist.h"

namespace kestrova {

class TRecycleBinPlaylist : public TPlaylist, public virtual IRecycleBinPlaylist {
    KESTROVA_CLASS(TRecycleBinPlaylist)
public:
    // MaxSize from "RecycleBinSize" in [Options] of the main settings, 100 by default.
    explicit TRecycleBinPlaylist(const TInstanceRef& iInstance);

    int32_t GetMaxSize() override { return LockedGetInteger(m_maxSize); }
    void SetMaxSize(int32_t iValue) override { LockedSetInteger(m_maxSize, iValue, cdAll); }

protected:
    // After the playlist's own work, deletes from the bottom down to MaxSize items.
    void IncUpdateState() override;

private:
    int32_t m_maxSize = 100;
};

} // namespace kestrova
