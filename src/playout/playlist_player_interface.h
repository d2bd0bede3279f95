#pragma once
// IPlaylistPlayerControl: a player that belongs to a playout playlist. Beyond any player it knows
// which item types loading on demand may put into it.

#include "core/item_enums.h"
#include "playout/player_interface.h"

namespace kestrova {

class IPlaylistPlayerControl : public virtual IPlayerControl {
public:
    KESTROVA_INTERFACE("{437343B3-F61A-47B2-BDB0-0F3B42F2D985}");
    virtual TPlaylistItemTypes GetAutoLoadItemTypes() = 0;
    virtual void SetAutoLoadItemTypes(TPlaylistItemTypes iValue) = 0;
};

} // namespace kestrova
