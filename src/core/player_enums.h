/*
 * Declares enumerations as lists of entries, each entry giving a prefix, a name and a caption or
 * nullptr. A list is a macro that applies whatever X it is handed to its entries, and
 * KESTROVA_ENUM receives that macro together with the type name, so names and captions are written
 * down once. The option enumerations also get an EnumSet type, since several options can be on
 * together. Entries carry no explicit numbers, so inserting or moving one may shift the values
 * after it; keep the order wherever numbers are stored.
 */
#pragma once
// Enumerations of players, playback controls, the cart wall and the engine.

#include "core/enum_table.h"

namespace kestrova {

// EOF is also a macro of <cstdio>. An X that pastes or stringizes its argument directly keeps the
// name, but one that first passes it on to another macro would see the macro's number instead.
#define KESTROVA_PLAYER_STATES(X)                                                                  \
    X(ps, Empty, nullptr) X(ps, Loading, nullptr) X(ps, Loaded, nullptr) X(ps, Playing, nullptr)   \
        X(ps, Fading, nullptr) X(ps, EOF, nullptr) X(ps, Error, nullptr) X(ps, Paused, nullptr)    \
            X(ps, Stopped, nullptr) X(ps, PFL, nullptr) X(ps, FlashEOF, nullptr)                   \
                X(ps, Next, nullptr) X(ps, History, nullptr) X(ps, Overflow, nullptr)              \
                    X(ps, Underrun, nullptr) X(ps, Region, nullptr)
// The list goes in by name, without parentheses, so it is not expanded here and KESTROVA_ENUM can
// apply it to an X of its own.
KESTROVA_ENUM(TPlayerState, KESTROVA_PLAYER_STATES);

// All captions are nullptr, so there is no text here to show to a user; the same holds for the
// player and playback states.
#define KESTROVA_PLAYER_TYPES(X)                                                                   \
    X(pt, OrdinaryPlayer, nullptr) X(pt, CartPlayer, nullptr) X(pt, PFLPlayer, nullptr)            \
        X(pt, ErrorCheck, nullptr)
KESTROVA_ENUM(TPlayerType, KESTROVA_PLAYER_TYPES);

// Shares names such as Playing, Paused and EOF with TPlayerState, and only the prefix keeps them
// apart. The positions differ: Playing is fourth in that list and third in this one, so convert by
// name and never by casting the number.
#define KESTROVA_PLAYBACK_STATES(X)                                                                \
    X(pbs, None, nullptr) X(pbs, Buffered, nullptr) X(pbs, Playing, nullptr)                       \
        X(pbs, Paused, nullptr) X(pbs, Fading, nullptr) X(pbs, EOF, nullptr) X(pbs, Error, nullptr)
KESTROVA_ENUM(TPlaybackState, KESTROVA_PLAYBACK_STATES);

// Only "(none)" is translated; the command captions are the words on the console keys.
#define KESTROVA_PLAYER_COMMANDS(X)                                                                \
    X(pc, None, N_("(none)"))                                                                      \
    X(pc, Start, "START")                                                                          \
    X(pc, Pause, "PAUSE")                                                                          \
    X(pc, Stop, "STOP")                                                                            \
    X(pc, FadeOut, "FADEOUT")                                                                      \
    X(pc, StartPause, "START/PAUSE")                                                               \
    X(pc, PauseStop, "PAUSE/STOP")                                                                 \
    X(pc, StartPauseStop, "START/PAUSE/STOP")                                                      \
    X(pc, StartStop, "START/STOP")                                                                 \
    X(pc, StartFadeOut, "START/FADEOUT")                                                           \
    X(pc, PFLOn, "PFL ON")                                                                         \
    X(pc, PFLOff, "PFL OFF")                                                                       \
    X(pc, PFLOnOff, "PFL ON/OFF")                                                                  \
    X(pc, Reset, "RESET")                                                                          \
    X(pc, Close, "CLOSE")                                                                          \
    X(pc, Next, "NEXT")                                                                            \
    X(pc, Previous, "PREVIOUS")
// A command with slashes in its caption is a value of its own and not a set: StartPauseStop equals
// none of Start, Pause and Stop, so code that switches over commands has to treat it separately.
// Captions without N_ are not marked for translation; a new console key word should follow that
// pattern.
KESTROVA_ENUM(TPlayerCommand, KESTROVA_PLAYER_COMMANDS);

#define KESTROVA_ENGINE_OPTIONS(X) X(eo, Dummy, nullptr)
// With a single entry in the list, a TEngineOptions set is either empty or holds just Dummy.
KESTROVA_ENUM(TEngineOption, KESTROVA_ENGINE_OPTIONS);
using TEngineOptions = EnumSet<TEngineOption>;

// N_ only marks a caption for translation, in the gettext manner, and the English text serves as
// the lookup key. Rewording a caption therefore means updating its translations as well. Some
// names and captions use different words: AutoStopOnEOF is shown as "Auto rewind at EOF in assist
// mode", so search for both when tracing an option.
#define KESTROVA_PLAYER_CONTROL_OPTIONS(X)                                                         \
    X(po, AutoLoad, N_("Auto load in assist mode"))                                                \
    X(po, AutoLoadOnDemand, N_("Auto load on demand"))                                             \
    X(po, AutoLoadSingle, N_("Only auto-load if all other players are empty"))                     \
    X(po, AutoUnloadSTOP, N_("Auto close on STOP in assist mode"))                                 \
    X(po, AutoUnloadEOF, N_("Auto close at EOF in assist mode"))                                   \
    X(po, AutoStopOnEOF, N_("Auto rewind at EOF in assist mode"))                                  \
    X(po, AutoReleasePause, N_("Auto release PAUSE when other player is playing or started"))      \
    X(po, AutoPFLOff, N_("Auto PFL OFF on START"))                                                 \
    X(po, AutoStopPFL, N_("Auto close PFL at EOF"))                                                \
    X(po, AutoFadeOut, N_("Auto fadeout at Fade Out marker in assist mode"))                       \
    X(po, UseInAutomation, N_("Use in automation mode"))                                           \
    X(po, HistoryOnClose, N_("Move item to history when closing paused/EOF player"))               \
    X(po, HistoryOnCloseLoaded, N_("Move item to history when closing loaded player"))             \
    X(po, Logging, N_("Include in logging"))                                                       \
    X(po, IndependentPFL, N_("Allow simultaneous playback and PFL"))                               \
    X(po, PFLOutputPlayback, N_("Only use PFL audio device while player is playing"))              \
    X(po, IndependentPFLEndMon, N_("PFL during playback starts End Mon"))                          \
    X(po, LoopAudio, N_("Loop audio"))                                                             \
    X(po, HookMode, N_("Hook mode"))                                                               \
    X(po, ResetLoop, N_("Switch off loop mode when player is closed"))                             \
    X(po, ResetHook, N_("Switch off hook mode when player is closed"))
// The set type accepts every combination. AutoUnloadEOF and AutoStopOnEOF, for example, both speak
// of EOF in assist mode and can be on together, so code reading the set has to decide which goes
// first.
KESTROVA_ENUM(TPlayerControlOption, KESTROVA_PLAYER_CONTROL_OPTIONS);
using TPlayerControlOptions = EnumSet<TPlayerControlOption>;

// Some options narrow or complement others without being tied to them here: CleanUpHistoryTop
// limits what CleanUpHistory describes to the top of the playlist, while UseRecycleBin speaks of
// deleted items and not of played ones. Switching one on leaves the others as they were.
#define KESTROVA_PLAYBACK_CONTROL_OPTIONS(X)                                                       \
    X(plco, AllowAutomation, N_("Allow automation mode"))                                          \
    X(plco, AutomationSinglePlayer, N_("Use only a single player in automation mode"))             \
    X(plco, CleanUpHistory, N_("Move played items to Recycle Bin"))                                \
    X(plco, CleanUpHistoryTop, N_("Only move played items at the top of the playlist to Recycle Bin")) \
    X(plco, CleanUpNonPlayables, N_("Automatically mark non-playable items as played in assist mode")) \
    X(plco, SaveEvents, N_("Save event list contents in desktop files and templates (.kvd/.kvt)"))  \
    X(plco, AutoSaveEvents, N_("Automatically save event list at shutdown"))                       \
    X(plco, UseRecycleBin, N_("Move deleted items into Recycle Bin"))                              \
    X(plco, HandleFixedTime, N_("Automatically jump to fixed time items in automation mode"))      \
    X(plco, FixedTimeWaitHard, N_("Wait for hard fixed time items"))                               \
    X(plco, FixedTimeWaitSoft, N_("Wait for soft fixed time items"))                               \
    X(plco, LiveBacktiming, N_("Update backtiming with current time when idle"))
KESTROVA_ENUM(TPlaybackControlOption, KESTROVA_PLAYBACK_CONTROL_OPTIONS);
using TPlaybackControlOptions = EnumSet<TPlaybackControlOption>;

// Seven names, from Logging to ResetHook, also occur among the player control options, at other
// positions: Logging is fourth here and fourteenth there. Test a cart wall set with the cwco
// values only. Apart from AutoFadeOut, which lacks "in assist mode" here, the shared names have
// the same captions, so reword them in both lists.
#define KESTROVA_CARTWALL_CONTROL_OPTIONS(X)                                                       \
    X(cwco, SaveWithDesktop, N_("Save cartwall content in desktop files (.kvd)"))                  \
    X(cwco, SaveWithTemplate, N_("Save cartwall content in desktop templates (.kvt)"))             \
    X(cwco, KeepOpen, N_("Keep open when starting a new desktop"))                                 \
    X(cwco, Logging, N_("Include in logging"))                                                     \
    X(cwco, IndependentPFL, N_("Allow simultaneous playback and PFL"))                             \
    X(cwco, IndependentPFLEndMon, N_("PFL during playback starts End Mon"))                        \
    X(cwco, AutoPFLOff, N_("Auto PFL OFF on START"))                                               \
    X(cwco, AutoFadeOut, N_("Auto fadeout at Fade Out marker"))                                    \
    X(cwco, ResetLoop, N_("Switch off loop mode when player is closed"))                           \
    X(cwco, ResetHook, N_("Switch off hook mode when player is closed"))
// Saving is split in two for the cart wall, one option for desktop files and one for templates,
// whereas SaveEvents of the playback control covers both kinds at once.
KESTROVA_ENUM(TCartwallControlOption, KESTROVA_CARTWALL_CONTROL_OPTIONS);
using TCartwallControlOptions = EnumSet<TCartwallControlOption>;

} // namespace kestrova
