#pragma once
// IActivePlaylist: a playout playlist, which knows where each entry stands in playback. Its other
// operations come with the playout library.

#include "core/contracts/playlist.h"
#include "core/player_enums.h"

namespace kestrova {

class IActivePlaylist : public virtual IPlaylist {
public:
    KESTROVA_INTERFACE("{FC4D1F31-82FF-4C43-8618-853C06B6886E}");
    // The entry's playback state, the player that holds it (below 0 when none) and its position
    // in seconds (below 0 when no player holds it). Read under the playlist's read lock.
    virtual void GetItemPlaybackState(int32_t iIndex, TPlaybackState& oState, int32_t& oPlayerIndex,
                                      TTimeValue& oPosition) = 0;
};

} // namespace kestrova
