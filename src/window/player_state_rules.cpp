/*
 * Derives what a panel shows from a snapshot of facts about its player: state, text, colour, flash
 * and buttons. The functions keep no state and do not call the player, so equal facts give equal
 * answers. PFL overrides the display state and colour, while in the text it is only a prefix.
 */
#include "window/player_state_rules.h"

#include <cmath>
#include <initializer_list>

namespace kestrova {
namespace {

bool StateIsOneOf(TPlayerState state, std::initializer_list<TPlayerState> states) {
    for (TPlayerState one : states)
        if (one == state)
            return true;
    return false;
}

} // namespace

TPlayerState PlayerDisplayState(const TPlayerStateFacts& facts) {
    if (facts.pfl)
        return psPFL;
    if (facts.state == psLoaded && facts.isNext)
        return psNext;
    return facts.state;
}

// The loaded state builds its text from parts, and HOOK takes the place of CUE. A next item with a
// Cue In of 2 gives "NEXT CUE ", in PFL "PFL NEXT CUE "; a loaded item with none of these gives an
// empty text.
std::string PlayerStateText(const TPlayerStateFacts& facts) {
    std::string text;
    switch (facts.state) {
    case psLoading: text = "LOADING"; break;
    case psLoaded:
        if (facts.isNext)
            text = "NEXT ";
        if (facts.hookMode)
            text += "HOOK ";
        else if (facts.cueable && facts.cueIn > 0)
            text += "CUE ";
        break;
    case psPlaying: text = facts.hookMode ? "HOOK ON AIR" : "ON AIR"; break;
    case psFading: text = "FADE"; break;
    case psEOF: text = "EOF"; break;
    case psError: text = "ERROR"; break;
    case psPaused: text = "PAUSE"; break;
    default: break;
    }
    return facts.pfl ? "PFL " + text : text;
}

TColor PlayerStateColor(const TPlayerStateColors& colors, TPlayerOptions options,
                        const TPlayerStateFacts& facts) {
    // Later choices win: the item's own colour goes before the next colour, and PFL replaces both.
    TColor color = colors[facts.state];
    if (options.Contains(poItemColor) && StateIsOneOf(facts.state, {psLoaded, psPaused}) &&
        facts.itemColored)
        color = facts.itemColor;
    else if (facts.state == psLoaded && facts.isNext)
        color = colors[psNext];
    if (facts.pfl)
        color = colors[psPFL];
    return color;
}

// With an end of 100 and a warning of 10, position 90 is still outside. At 90.2 the doubled
// position is 180, even, so the flash shows; at 90.5 it is 181 and the flash is off.
bool PlayerFlashPhase(TTimeValue position, TTimeValue playbackEnd, TTimeValue eofWarning) {
    if (position <= playbackEnd - eofWarning)
        return false;
    return static_cast<int64_t>(std::floor(position * 2)) % 2 == 0;
}

TPlayerButtons PlayerActiveButtons(TPlayerState state, bool pfl, bool independentPFL,
                                   TPlayerControlOptions options) {
    TPlayerButtons active;
    if (state == psPlaying)
        active.Include(btnStart);
    if (state == psFading)
        active.Include(btnFadeOut);
    // Where PFL is not independent, Stop and Pause are not marked active during PFL.
    if (independentPFL || !pfl) {
        if (state == psLoaded)
            active.Include(btnStop);
        if (state == psPaused)
            active.Include(btnPause);
    }
    if (pfl)
        active.Include(btnPFL);
    if (state != psEmpty && state != psError) {
        if (options.Contains(poLoopAudio))
            active.Include(btnLoop);
        if (options.Contains(poHookMode))
            active.Include(btnHook);
    }
    return active;
}

TPlayerButtons PlayerEnabledButtons(TPlayerState state, bool pfl, bool independentPFL) {
    TPlayerButtons enabled;
    // Loading and EOF count as loaded here too; just the empty and error states do not.
    const bool loaded = state != psEmpty && state != psError;
    if (loaded && (independentPFL || !pfl))
        enabled = enabled | TPlayerButtons{btnStart, btnStop, btnPause, btnFadeOut};
    // Close stays enabled in the error state, so a failed item can still be removed.
    if (!StateIsOneOf(state, {psEmpty, psPlaying, psFading}))
        enabled.Include(btnClose);
    // Without independent PFL the button is limited to states in which nothing is on air.
    if (loaded && (independentPFL || StateIsOneOf(state, {psLoaded, psEOF, psPaused})))
        enabled.Include(btnPFL);
    if (loaded)
        enabled = enabled | TPlayerButtons{btnLoop, btnHook};
    if (!StateIsOneOf(state, {psEmpty, psPlaying, psFading, psError}) && (independentPFL || !pfl))
        enabled.Include(btnReset);
    return enabled;
}

TPlayerDisplayMode NextPlayerDisplayMode(TPlayerDisplayMode mode) {
    switch (mode) {
    case dmElapsed: return dmBoth;
    case dmBoth: return dmRemain;
    case dmRemain: return dmElapsed;
    case dmBacktime: return dmRemain;
    }
    return dmRemain;
}

} // namespace kestrova
