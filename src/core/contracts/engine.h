#pragma once
// IEngine and IEngineInfo: the playout engine as the instance finds it among its clients, and
// the counts of playlists, players and cart players that the command vocabulary is built from.
// The instance answers IEngineInfo itself from the configuration while no engine runs.

#include "core/interface.h"

#include <cstdint>

namespace kestrova {

// core/contracts/playback_control.h: a playout playlist, and so a playlist; the instance's
// contracts that name the engine stay clear of the playlist's.
class IPlaybackControl;

// The running playout engine; its further operations come with the playout library.
class IEngine : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{2CAF4D73-7981-4BFC-ADAA-026A00539379}");
    virtual int32_t GetPlaybackControlCount() = 0;
    // iIndex must be below GetPlaybackControlCount: the engine does not check it.
    virtual TRef<IPlaybackControl> GetPlaybackControl(int32_t iIndex) = 0;
};

class IEngineInfo : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{CF5E8B82-3A31-4A7A-93DB-0F2258908829}");
    virtual int32_t GetPlaybackControlCount() = 0;      // the number of playout playlists
    virtual int32_t GetPlayerCount(int32_t iIndex) = 0; // players of the playlist, 0-based index
    virtual int32_t GetCartPlayerCount() = 0;
    virtual void SetCartPlayerCount(int32_t iValue) = 0;
};

} // namespace kestrova
