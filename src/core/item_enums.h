/*
 * Defines each enumeration from a list macro, which calls the macro passed as X once per value
 * with a prefix, a name and a display text or nullptr. KESTROVA_ENUM receives the type name and
 * that list, so a value is added in one place. N_ marks a text for translation without translating
 * it there. Types whose values can be combined also get an EnumSet alias. Keep the backslashes
 * when editing a list: lines are joined before comments are removed, so a "//" comment inside
 * would swallow the entries after it.
 */
#pragma once
// Enumerations of playlist items: kinds, states, cue positions, options, timing.

#include "core/enum_table.h"

namespace kestrova {

// The text is not always the name: Voice shows "Voice Track", Effect shows "Sound Effect" and
// Unknown shows "(not set)". Custom1 to Custom4 share the text "Custom %d", so it needs a number
// filled in before display, and the bare text cannot tell the four apart.
#define KESTROVA_PLAYLIST_ITEM_TYPES(X)                                                            \
    X(pit, Unknown, N_("(not set)"))                                                               \
    X(pit, Music, N_("Music"))                                                                     \
    X(pit, Voice, N_("Voice Track"))                                                               \
    X(pit, News, N_("News"))                                                                       \
    X(pit, Weather, N_("Weather"))                                                                 \
    X(pit, Advertising, N_("Advertising"))                                                         \
    X(pit, Package, N_("Package"))                                                                 \
    X(pit, Jingle, N_("Jingle"))                                                                   \
    X(pit, Sound, N_("Sound"))                                                                     \
    X(pit, Effect, N_("Sound Effect"))                                                             \
    X(pit, Trailer, N_("Trailer"))                                                                 \
    X(pit, Promo, N_("Promo"))                                                                     \
    X(pit, Sponsorship, N_("Sponsorship"))                                                         \
    X(pit, Sweeper, N_("Sweeper"))                                                                 \
    X(pit, Drop, N_("Drop"))                                                                       \
    X(pit, StationID, N_("Station ID"))                                                            \
    X(pit, Bed, N_("Bed"))                                                                         \
    X(pit, Instrumental, N_("Instrumental"))                                                       \
    X(pit, Show, N_("Show"))                                                                       \
    X(pit, Stream, N_("Stream"))                                                                   \
    X(pit, Container, N_("Container"))                                                             \
    X(pit, Command, N_("Command"))                                                                 \
    X(pit, Break, N_("Break"))                                                                     \
    X(pit, Dummy, N_("Dummy"))                                                                     \
    X(pit, Silence, N_("Silence"))                                                                 \
    X(pit, Other, N_("Other"))                                                                     \
    X(pit, Custom1, N_("Custom %d"))                                                               \
    X(pit, Custom2, N_("Custom %d"))                                                               \
    X(pit, Custom3, N_("Custom %d"))                                                               \
    X(pit, Custom4, N_("Custom %d"))
KESTROVA_ENUM(TPlaylistItemType, KESTROVA_PLAYLIST_ITEM_TYPES);
using TPlaylistItemTypes = EnumSet<TPlaylistItemType>;

// These values have no display text, so code that shows a text for a state must cope with nullptr.
#define KESTROVA_PLAYLIST_ITEM_STATES(X)                                                           \
    X(pis, Normal, nullptr) X(pis, Playing, nullptr) X(pis, History, nullptr)
KESTROVA_ENUM(TPlaylistItemState, KESTROVA_PLAYLIST_ITEM_STATES);

// The numbered ramps have their numbers inside the texts, unlike the custom item types with their
// placeholder, so these texts can be shown without formatting. The list order is not a promise
// about the order of the positions in time: Anchor simply comes last, after CueOut.
#define KESTROVA_CUE_POSITION_TYPES(X)                                                             \
    X(pt, CueIn, N_("Cue In"))                                                                     \
    X(pt, Ramp1, N_("Ramp 1"))                                                                     \
    X(pt, Ramp2, N_("Ramp 2"))                                                                     \
    X(pt, Ramp3, N_("Ramp 3"))                                                                     \
    X(pt, HookIn, N_("Hook In"))                                                                   \
    X(pt, HookFade, N_("Hook Fade"))                                                               \
    X(pt, HookOut, N_("Hook Out"))                                                                 \
    X(pt, Outro, N_("Outro"))                                                                      \
    X(pt, StartNext, N_("Start Next"))                                                             \
    X(pt, FadeOut, N_("Fade Out"))                                                                 \
    X(pt, CueOut, N_("Cue Out"))                                                                   \
    X(pt, Anchor, N_("Anchor"))
KESTROVA_ENUM(TCuePositionType, KESTROVA_CUE_POSITION_TYPES);
using TCuePositionTypes = EnumSet<TCuePositionType>;

// A coarser grouping than the item type. Stream, Break, Command, Container, Dummy and Other appear
// in both lists and differ only in the prefix, pic here and pit there, so take care not to mix
// them up; File exists only here. None of the categories has a display text.
#define KESTROVA_PLAYLIST_ITEM_CATEGORIES(X)                                                       \
    X(pic, File, nullptr) X(pic, Stream, nullptr) X(pic, Break, nullptr) X(pic, Command, nullptr)  \
        X(pic, Container, nullptr) X(pic, Dummy, nullptr) X(pic, Other, nullptr)
KESTROVA_ENUM(TPlaylistItemCategory, KESTROVA_PLAYLIST_ITEM_CATEGORIES);

// An item can have several of these at once through the set type below. Some entries switch a
// behaviour off by being present: with NoLogging in the set the item is, by its text, excluded
// from logging. For a few the text says more than the name: Customized protects properties from
// the automatic database update, and AdjustTime sets the internal clock to the fixed time when the
// item starts.
#define KESTROVA_PLAYLIST_ITEM_OPTIONS(X)                                                          \
    X(pio, NoLogging, N_("Exclude from logging"))                                                  \
    X(pio, SkipInAutomation, N_("Skip in automation mode"))                                        \
    X(pio, FadeOutAll, N_("Fade out all other players in automation mode"))                        \
    X(pio, NoOverlap, N_("Avoid overlap with previous item"))                                      \
    X(pio, AdjustTime, N_("Set internal clock to fixed time when started"))                        \
    X(pio, FadeOnStop, N_("Always fade out on STOP"))                                              \
    X(pio, Linked, N_("Linked to next item"))                                                      \
    X(pio, DontMoveToHistory, N_("Don't move to history"))                                         \
    X(pio, HourlyFixTime, N_("Hourly fixed time"))                                                 \
    X(pio, NoPrebuffering, N_("Do not prebuffer"))                                                 \
    X(pio, NoFileManager, N_("Do not use File Manager"))                                           \
    X(pio, VBR, N_("Extra handling for VBR files"))                                                \
    X(pio, ExpandVariables, N_("Expand variables in URL/filename"))                                \
    X(pio, Customized, N_("Protect properties from automatic database update"))
KESTROVA_ENUM(TPlaylistItemOption, KESTROVA_PLAYLIST_ITEM_OPTIONS);
using TPlaylistItemOptions = EnumSet<TPlaylistItemOption>;

// A list of one value still gets a set type, so a further flag needs only another X entry here.
// This Dummy is separate from the item type and the category of the same name.
#define KESTROVA_PLAYLIST_ITEM_FLAGS(X) X(pif, Dummy, nullptr)
KESTROVA_ENUM(TPlaylistItemFlag, KESTROVA_PLAYLIST_ITEM_FLAGS);
using TPlaylistItemFlags = EnumSet<TPlaylistItemFlag>;

// An item's timing is one choice out of these, so there is no set type. Hard and Soft are both
// fixed times by their texts, and Excluded refers to backtiming only, not to the playlist as a
// whole.
#define KESTROVA_TIMINGS(X)                                                                        \
    X(tim, Normal, N_("Normal"))                                                                   \
    X(tim, Hard, N_("Hard fixed time"))                                                            \
    X(tim, Soft, N_("Soft fixed time"))                                                            \
    X(tim, Backtimed, N_("Backtimed"))                                                             \
    X(tim, Excluded, N_("Excluded from backtiming"))
KESTROVA_ENUM(TTiming, KESTROVA_TIMINGS);

// None is a real choice with its own text, not a missing value. Silence here names a way of
// filling and is distinct from the item type Silence.
#define KESTROVA_AUTO_FILL_METHODS(X) X(afm, None, N_("None")) X(afm, Silence, N_("Silence"))
KESTROVA_ENUM(TAutoFillMethod, KESTROVA_AUTO_FILL_METHODS);

} // namespace kestrova
