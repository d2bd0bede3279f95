#pragma once
// IActivePlaylist: a playout playlist, which knows where each entry stands in playback, runs in
// assist or automation mode and keeps the next entries' sources built ahead.

#include "core/contracts/playlist.h"
#include "core/player_enums.h"

namespace kestrova {

// playout/source_control.h and playout/playback_control_item_metadata.h: the playout's own
// types, named here only as results.
class ISourceControl;
class IActivePlaylistItemMetadata;

class IActivePlaylist : public virtual IPlaylist {
public:
    KESTROVA_INTERFACE("{FC4D1F31-82FF-4C43-8618-853C06B6886E}");
    // The entry's playback state, the player that holds it (below 0 when none) and its position
    // in seconds (below 0 when no player holds it). Read under the playlist's read lock.
    virtual void GetItemPlaybackState(int32_t iIndex, TPlaybackState& oState, int32_t& oPlayerIndex,
                                      TTimeValue& oPosition) = 0;
    virtual bool GetAutomation() = 0;
    // Does nothing unless the playlist allows automation.
    virtual void SetAutomation(bool iValue) = 0;
    virtual bool GetAutomationPlaying() = 0;
    // The four do nothing outside automation, except that AutomationForceNext still marks the
    // next start to ignore a fixed-time wait.
    virtual void AutomationPlay() = 0;
    virtual void AutomationStop() = 0;
    virtual void AutomationNext() = 0;
    virtual void AutomationForceNext() = 0;
    // The entry's prebuffered source control (none when not built yet), under the lock.
    virtual TRef<ISourceControl> GetSourceControl(int32_t iIndex) = 0;
    virtual TRef<IActivePlaylistItemMetadata> GetActivePlaylistItemMetadata(int32_t iIndex) = 0;
};

} // namespace kestrova
