#pragma once
// IPlaybackControl: one playout playlist with its players, as the engine hands it out by index.
// Its own operations come with the playout playlist; actions and the REST renderers reach it
// through what it is as an active playlist.

#include "core/contracts/active_playlist.h"

namespace kestrova {

class IPlaybackControl : public virtual IActivePlaylist {
public:
    KESTROVA_INTERFACE("{321C3BC2-1FBC-4326-B55A-51BA6E04B136}");
    // Some player plays and has not yet reached its start-next point. Under the lock.
    virtual bool IsPlaying() = 0;
    // Where an item that is to play next is inserted: after the history and what the players hold.
    virtual int32_t GetNextIndex() = 0;
    // Outside automation both do nothing.
    virtual void AutomationPlay() = 0;
    virtual void AutomationNext() = 0;
};

} // namespace kestrova
