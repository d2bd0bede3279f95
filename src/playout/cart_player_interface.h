#pragma once
// ICartPlayerControl: one pad of the cart wall as the wall, the views and scripts see it: a
// player with a stack of items, a PFL mode in which start and stop pre-listen, and the triggers
// that name the pads it starts, stops or fades when it starts. ICartPlayerControlPlaylist: the
// stack's tie to its pad.

#include "core/contracts/playlist.h"
#include "playout/player_interface.h"

namespace kestrova {

class ICartPlayerControl : public virtual IPlayerControl {
public:
    KESTROVA_INTERFACE("{88422EDF-BEB9-4D1B-A4FE-AC5961467BCA}");
    virtual bool GetPFLMode() = 0;
    // Switching the mode off also ends a running pre-listen.
    virtual void SetPFLMode(bool iValue) = 0;
    // Entry iIndex: what happens to pad iIndex when this pad starts. Each raises the range
    // error for an index outside the wall's pads.
    virtual bool GetStartTrigger(int32_t iIndex) = 0;
    virtual bool GetStopTrigger(int32_t iIndex) = 0;
    virtual bool GetFadeTrigger(int32_t iIndex) = 0;
    virtual void SetStartTrigger(int32_t iIndex, bool iValue) = 0;
    virtual void SetStopTrigger(int32_t iIndex, bool iValue) = 0;
    virtual void SetFadeTrigger(int32_t iIndex, bool iValue) = 0;
    virtual TRef<IPlaylist> GetStack() = 0;
    // The position of the loaded item in the stack; -1 when nothing is loaded.
    virtual int32_t GetStackIndex() = 0;
    // Opens the stack item at iValue; raises the list's error outside the stack.
    virtual void SetStackIndex(int32_t iValue) = 0;
};

class ICartPlayerControlPlaylist : public virtual IPlaylist {
public:
    KESTROVA_INTERFACE("{FAA38E90-F0C2-4354-9DA6-69820F7F3608}");
    // The pad goes: the stack no longer calls it.
    virtual void DetachPlayer() = 0;
};

} // namespace kestrova
