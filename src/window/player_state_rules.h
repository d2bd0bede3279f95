#pragma once
// What a player panel shows of its player's state: the state it is painted in, the state text,
// the panel colour with the EOF warning flash, and which buttons are active and enabled. Plain
// functions over facts read from the player in one bracket, so every rule is testable alone.

#include "core/contracts/configuration.h"
#include "core/date_time.h"
#include "core/player_enums.h"
#include "gui/options/option_enums.h"

#include <array>
#include <string>

namespace kestrova {

using TPlayerStateColors = std::array<TColor, EnumCount<TPlayerState>()>;

struct TPlayerStateFacts {
    TPlayerState state = psEmpty;
    bool pfl = false;
    bool isNext = false;
    bool hookMode = false;
    bool cueable = false;      // the loaded item can be cued
    TTimeValue cueIn = 0;      // the item's Cue In, 0 when not set
    bool itemColored = false;  // the item has a colour of its own
    TColor itemColor = 0;
};

// psPFL in PFL, psNext when loaded and next, else the player's state: the fonts' state.
TPlayerState PlayerDisplayState(const TPlayerStateFacts& facts);
// "ON AIR", "NEXT CUE ", "PFL HOOK ON AIR" ...
std::string PlayerStateText(const TPlayerStateFacts& facts);
// The panel colour without the flash.
TColor PlayerStateColor(const TPlayerStateColors& colors, TPlayerOptions options,
                        const TPlayerStateFacts& facts);
// Whether the EOF warning flash shows its colour now: inside the warning time before the
// playback end, during the even half seconds of the position.
bool PlayerFlashPhase(TTimeValue position, TTimeValue playbackEnd, TTimeValue eofWarning);

TPlayerButtons PlayerActiveButtons(TPlayerState state, bool pfl, bool independentPFL,
                                   TPlayerControlOptions options);
TPlayerButtons PlayerEnabledButtons(TPlayerState state, bool pfl, bool independentPFL);

// A click on the time: Elapsed -> Both -> Remain -> Elapsed, Backtime -> Remain.
TPlayerDisplayMode NextPlayerDisplayMode(TPlayerDisplayMode mode);

} // namespace kestrova
