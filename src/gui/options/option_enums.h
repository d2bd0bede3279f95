/*
 * Declares each group of options as a list macro and hands the list to KESTROVA_ENUM, which makes
 * the enumeration from it. A list names every entry once, as prefix, name and caption, so the
 * enumerator, the stored name and the caption cannot drift apart. Groups of independent switches
 * also get an EnumSet alias that holds any combination; the display modes and the font categories
 * at the end get none. Window code works with these sets, as TPeakmeter does when it asks
 * m_options.Contains(pmoOverloadIndicator).
 */
#pragma once
// The on/off display options of the playout windows, as enumerations whose stored names are
// their configuration keys and whose captions the configuration program lists.

#include "core/enum_table.h"

namespace kestrova {

// X is a macro supplied by whoever expands the list, and it is applied to each entry in turn.
// Prefix and name join into the enumerator, as pmo and OverloadIndicator do in
// pmoOverloadIndicator. A new entry needs a backslash on every line but the last, and a // comment
// inside the list would swallow the entries after it, because the lines are joined before comments
// are removed. N_ follows the gettext custom of marking a text for translation without translating
// it here.
#define KESTROVA_MAIN_FORM_OPTIONS(X)                                                              \
    X(mfo, RememberPosition, N_("Remember window size and position"))                              \
    X(mfo, StatusBar, N_("Show status bar"))                                                       \
    X(mfo, SaveConfirmation, N_("Show save confirmation"))                                         \
    X(mfo, CloseConfirmation, N_("Show close confirmation if there are active players"))           \
    X(mfo, MinimizeToTray, N_("Minimize to tray"))                                                 \
    X(mfo, OpenSavePlaylist, N_("Open and Save buttons apply to first playlist"))                  \
    X(mfo, SmallIcons, N_("Use small icons"))
// Passes the name of the list without arguments, so it is not expanded yet and KESTROVA_ENUM can
// apply it with an X of its own. The list must be defined above this line.
KESTROVA_ENUM(TMainFormOption, KESTROVA_MAIN_FORM_OPTIONS);
using TMainFormOptions = EnumSet<TMainFormOption>;

// Names are stored, so renaming an entry loses the setting that users saved under the old name,
// while a caption can be reworded without touching the configuration. The set type keeps no two
// entries apart: EscapeAutomationBreak and EscapeAutomationStop can both be present, as can
// HidePlayedItems and its narrower form HidePlayedItemsTop. Code that reads the set has to cope
// with such pairs.
#define KESTROVA_PLAYLIST_GUI_OPTIONS(X)                                                           \
    X(plgo, ColumnHeaders, N_("Show column headers"))                                              \
    X(plgo, Extended, N_("Extended display mode"))                                                 \
    X(plgo, SwapArtistTitle, N_("Swap artist and title in extended display mode"))                 \
    X(plgo, Backtiming, N_("Backtiming display"))                                                  \
    X(plgo, ShowPosition, N_("Display remaining time and ramp for playing items"))                 \
    X(plgo, RampOverlay, N_("Show ramp countdown overlay"))                                        \
    X(plgo, NearestRamp, N_("Show only nearest ramp"))                                             \
    X(plgo, EOFWarningOverlay, N_("Show EOF warning countdown overlay"))                           \
    X(plgo, CommentButtons, N_("Show comment expand/collapse buttons"))                            \
    X(plgo, ExpandComments, N_("Always expand comments"))                                          \
    X(plgo, HidePlayedItems, N_("Hide played items"))                                              \
    X(plgo, HidePlayedItemsTop, N_("Hide played items only if item is at top of playlist"))        \
    X(plgo, Icons, N_("Use playlist icons"))                                                       \
    X(plgo, IconClickPFL, N_("Click on playlist icon toggles Extra PFL"))                          \
    X(plgo, PlayerColors, N_("Use player colors"))                                                 \
    X(plgo, PlayerName, N_("Show player name in any state"))                                       \
    X(plgo, AlwaysShowDuration, N_("Always show duration"))                                        \
    X(plgo, AlwaysShowRamp, N_("Always show ramp"))                                                \
    X(plgo, TruncateTime, N_("Auto-truncate time"))                                                \
    X(plgo, ScrollIntoView, N_("Automatically scroll to playing item"))                            \
    X(plgo, SpacebarAutomationNext, N_("Spacebar triggers AUTOMATION NEXT"))                       \
    X(plgo, EscapeAutomationBreak, N_("Escape triggers AUTOMATION BREAK"))                         \
    X(plgo, EscapeAutomationStop, N_("Escape triggers AUTOMATION STOP"))                           \
    X(plgo, FixedItemColors, N_("Item-specific colors have priority over skin.ini"))               \
    X(plgo, BreakDuration, N_("Show break duration"))                                              \
    X(plgo, Underruns, N_("Show underruns as separate rows"))                                      \
    X(plgo, ExpandContainers, N_("Expandable containers"))
KESTROVA_ENUM(TPlaylistGUIOption, KESTROVA_PLAYLIST_GUI_OPTIONS);
using TPlaylistGUIOptions = EnumSet<TPlaylistGUIOption>;

// An absent entry has a meaning too: without Bottom the bar is at the top, as the caption tells
// the user. Visible is an entry like the others, so the remaining choices stay in the set while
// the bar is switched off.
#define KESTROVA_CONTROL_BAR_OPTIONS(X)                                                            \
    X(cbo, Visible, N_("Show control bar"))                                                        \
    X(cbo, Bottom, N_("Position at bottom (default is at top)"))                                   \
    X(cbo, SeparateAutomationButtons, N_("Separate ASSIST/AUTO buttons"))                          \
    X(cbo, AssistNextButton, N_("Show NEXT button in assist mode"))                                \
    X(cbo, AutomationFlash, N_("AUTO button flashes while playing"))                               \
    X(cbo, ShowEvents, N_("Show next event time box"))                                             \
    X(cbo, ShowDuration, N_("Show item count and duration boxes"))
KESTROVA_ENUM(TControlBarOption, KESTROVA_CONTROL_BAR_OPTIONS);
using TControlBarOptions = EnumSet<TControlBarOption>;

// The cartwall has three separate lists with the prefixes cweo, cwwo and cwo. Take care which one
// an entry goes into, since each makes a type of its own and a set of one does not accept entries
// of another.
#define KESTROVA_CARTWALL_EMBEDDED_OPTIONS(X)                                                      \
    X(cweo, VisibleAtStartup, N_("Visible at startup"))                                            \
    X(cweo, AlwaysShowButton, N_("Show Cartwall button in toolbar"))                               \
    X(cweo, StandaloneStretch, N_("Automatically stretch if no playlists are configured"))
KESTROVA_ENUM(TCartwallEmbeddedOption, KESTROVA_CARTWALL_EMBEDDED_OPTIONS);
using TCartwallEmbeddedOptions = EnumSet<TCartwallEmbeddedOption>;

// OpenAtStartup shares its caption with cweoVisibleAtStartup but has a name of its own.
// RememberPosition is the opposite case: the name also occurs in the main form's list, under a
// caption with another word order, which translators therefore see as a second text.
#define KESTROVA_CARTWALL_WINDOW_OPTIONS(X)                                                        \
    X(cwwo, OpenAtStartup, N_("Visible at startup"))                                               \
    X(cwwo, AlwaysOnTop, N_("Always on top"))                                                      \
    X(cwwo, RememberPosition, N_("Remember window position and size"))
KESTROVA_ENUM(TCartwallWindowOption, KESTROVA_CARTWALL_WINDOW_OPTIONS);
using TCartwallWindowOptions = EnumSet<TCartwallWindowOption>;

// The three ways to show favorites are switches, not one choice, so a set may hold none of them or
// several at once. Compare TPlayerDisplayMode, where exactly one value applies.
#define KESTROVA_CARTWALL_OPTIONS(X)                                                               \
    X(cwo, Toolbar, N_("Show toolbar"))                                                            \
    X(cwo, FavoritesDropDown, N_("Show favorites as a drop-down"))                                 \
    X(cwo, FavoritesTabs, N_("Show favorites as tabs"))                                            \
    X(cwo, FavoritesButtons, N_("Show favorites as buttons"))
KESTROVA_ENUM(TCartwallOption, KESTROVA_CARTWALL_OPTIONS);
using TCartwallOptions = EnumSet<TCartwallOption>;

// Several names also occur in the playlist list, such as TruncateTime, NearestRamp and
// SwapArtistTitle. The enumerators are used without their type's name, so the prefix is what
// separates poNearestRamp from plgoNearestRamp. Setting one has no effect on the other. Quotes
// inside a caption need the backslash, as in CueMode.
#define KESTROVA_PLAYER_OPTIONS(X)                                                                 \
    X(po, TruncateTime, N_("Auto-truncate time"))                                                  \
    X(po, CueEditor, N_("Show cue editor during PFL"))                                             \
    X(po, PFLSaveButtons, N_("Show save buttons in PFL cue dialog"))                               \
    X(po, FlashEOFWarning, N_("Flash during EOF warning"))                                         \
    X(po, ShowRampWhenIdle, N_("Show ramp when idle"))                                             \
    X(po, NearestRamp, N_("Show only nearest ramp"))                                               \
    X(po, SwapArtistTitle, N_("Swap artist and title"))                                            \
    X(po, ItemColor, N_("Use item color when idle"))                                               \
    X(po, CueMode, N_("Use \"stutter\" mode while cueing"))                                        \
    X(po, Dragging, N_("Allow dragging"))                                                          \
    X(po, VolumeSlider, N_("Show volume slider"))                                                  \
    X(po, TransparentButtons, N_("Transparent buttons"))
KESTROVA_ENUM(TPlayerOption, KESTROVA_PLAYER_OPTIONS);
using TPlayerOptions = EnumSet<TPlayerOption>;

// One switch per button, so the set describes which buttons appear and says nothing of their
// order. The prefix matters here because bare names such as Start, Close or Next would easily
// clash at namespace scope.
#define KESTROVA_PLAYER_BUTTONS(X)                                                                 \
    X(btn, Start, N_("Show Start button"))                                                         \
    X(btn, Stop, N_("Show Stop button"))                                                           \
    X(btn, Pause, N_("Show Pause button"))                                                         \
    X(btn, Close, N_("Show Close button"))                                                         \
    X(btn, PFL, N_("Show PFL button"))                                                             \
    X(btn, Jump, N_("Show Next button"))                                                           \
    X(btn, Loop, N_("Show Loop button"))                                                           \
    X(btn, Hook, N_("Show Hook button"))                                                           \
    X(btn, FadeOut, N_("Show Fade Out button"))                                                    \
    X(btn, Previous, N_("Show Previous button"))                                                   \
    X(btn, Next, N_("Show Next button"))                                                           \
    X(btn, Reset, N_("Show Reset button"))
KESTROVA_ENUM(TPlayerButton, KESTROVA_PLAYER_BUTTONS);
using TPlayerButtons = EnumSet<TPlayerButton>;

// Not every entry adds something to the display: AutoHide and IgnoreCartwall take the bar away in
// certain cases. Adding all entries to a set is therefore not the same as showing the most.
#define KESTROVA_PROGRESS_BAR_OPTIONS(X)                                                           \
    X(pbo, Enabled, N_("Enable progress bar"))                                                     \
    X(pbo, Ramp, N_("Show ramp in progress bar"))                                                  \
    X(pbo, Split, N_("Split progress bar during ramp"))                                            \
    X(pbo, NearestRamp, N_("Show only nearest ramp"))                                              \
    X(pbo, AutoHide, N_("Auto-hide when inactive"))                                                \
    X(pbo, IgnoreCartwall, N_("Ignore cartwall"))
KESTROVA_ENUM(TProgressBarOption, KESTROVA_PROGRESS_BAR_OPTIONS);
using TProgressBarOptions = EnumSet<TProgressBarOption>;

// CueDataLabel, CueDataPosition and CueDataTest refine what CueData shows, but each is stored by
// itself and none switches another on. CurrentPositionLine and CurrentPositionColor likewise mark
// the same position in two ways that can be combined. ReadOnly restricts, so a set without it is
// the more permissive one.
#define KESTROVA_WAVEFORM_OPTIONS(X)                                                               \
    X(wo, Visible, N_("Enable waveform display"))                                                  \
    X(wo, LiveUpdate, N_("Live update"))                                                           \
    X(wo, CurrentPositionLine, N_("Show current position as line"))                                \
    X(wo, CurrentPositionColor, N_("Show segment before current position using a different color")) \
    X(wo, CueData, N_("Show cue markers"))                                                         \
    X(wo, CueDataLabel, N_("Show cue marker labels"))                                              \
    X(wo, CueDataPosition, N_("Show cue marker position"))                                         \
    X(wo, CueDataTest, N_("Immediately test cue markers after modification"))                      \
    X(wo, FadeEnvelope, N_("Show fade envelope"))                                                  \
    X(wo, VolumeEnvelope, N_("Show volume envelope"))                                              \
    X(wo, Timeline, N_("Show timeline"))                                                           \
    X(wo, Titles, N_("Show item titles"))                                                          \
    X(wo, Scrollbar, N_("Show scrollbar"))                                                         \
    X(wo, MouseNavigation, N_("Mouse navigation"))                                                 \
    X(wo, ReadOnly, N_("Read only"))
KESTROVA_ENUM(TWaveformOption, KESTROVA_WAVEFORM_OPTIONS);
using TWaveformOptions = EnumSet<TWaveformOption>;

// A single entry still goes through a list, which gives it the same kind of type and set as the
// other groups. A second entry would need the backslash form used above. The caption equals that
// of poCueMode, yet the two are different options with different names.
#define KESTROVA_CUE_EDITOR_OPTIONS(X) X(ceo, Stutter, N_("Use \"stutter\" mode while cueing"))
KESTROVA_ENUM(TCueEditorOption, KESTROVA_CUE_EDITOR_OPTIONS);
using TCueEditorOptions = EnumSet<TCueEditorOption>;

// TPeakmeter starts with both entries set. Its Render tests OverloadIndicator, which draws the box
// and also shortens the room for segments: with the default skin a bar of 100 pixels has 47
// segments with the box and 50 without. Render does not look at Visible, so removing that entry
// does not blank the meter by itself.
#define KESTROVA_PEAKMETER_OPTIONS(X)                                                              \
    X(pmo, Visible, N_("Enable peakmeter"))                                                        \
    X(pmo, OverloadIndicator, N_("Show overload indicator"))
KESTROVA_ENUM(TPeakmeterOption, KESTROVA_PEAKMETER_OPTIONS);
using TPeakmeterOptions = EnumSet<TPeakmeterOption>;

// The file extensions are plain caption text, so a change of extension elsewhere has to be
// repeated here and in the translations. SearchAutoComplete draws on the history that
// SearchHistory keeps, but the set allows either without the other.
#define KESTROVA_BROWSER_OPTIONS(X)                                                                \
    X(bo, SaveWithDesktop, N_("Save within desktop files (.kvd)"))                                 \
    X(bo, SaveWithTemplate, N_("Save within desktop templates (.kvt)"))                            \
    X(bo, KeepOpen, N_("Keep open when starting a new desktop"))                                   \
    X(bo, AlwaysShowRecycleBin, N_("Always show Recycle Bin"))                                     \
    X(bo, OldStyle, N_("Show panes as tabs"))                                                      \
    X(bo, ResizablePanes, N_("Allow stack of panes to be minimized"))                              \
    X(bo, FileDuration, N_("Show file durations (may be slow)"))                                   \
    X(bo, DirectoryAutoUpdate, N_("Auto update folder contents"))                                  \
    X(bo, SearchHistory, N_("Keep search history"))                                                \
    X(bo, SearchAutoComplete, N_("Enable autocompletion for search history"))
KESTROVA_ENUM(TBrowserOption, KESTROVA_BROWSER_OPTIONS);
using TBrowserOptions = EnumSet<TBrowserOption>;

// A player shows one mode at a time, so this enumeration has no set alias. That is why Both is a
// value of its own and not Elapsed combined with Remain.
#define KESTROVA_PLAYER_DISPLAY_MODES(X)                                                           \
    X(dm, Elapsed, N_("Elapsed time"))                                                             \
    X(dm, Remain, N_("Remaining time"))                                                            \
    X(dm, Both, N_("Elapsed and remaining time"))                                                  \
    X(dm, Backtime, N_("Backtiming mode"))
KESTROVA_ENUM(TPlayerDisplayMode, KESTROVA_PLAYER_DISPLAY_MODES);

// Font IDs of player windows and playlist views (the iFontID of ReadFont / WriteFont).
#define KESTROVA_PLAYER_FONT_CATEGORIES(X)                                                         \
    X(pfc, Name, nullptr) X(pfc, Time, nullptr) X(pfc, Title, nullptr) X(pfc, Artist, nullptr)     \
        X(pfc, State, nullptr)
// The captions are nullptr, so code that walks these entries must expect a missing text. Without a
// literal there is nothing for N_ to mark.
KESTROVA_ENUM(TPlayerFontCategory, KESTROVA_PLAYER_FONT_CATEGORIES);

// These IDs are separate from those of the player windows even where names agree. Title and Artist
// stand third and fourth in both lists, but the fifth entry is Duration here and State there, so
// an ID is meaningful only together with the kind of window it was made for. Inserting an entry in
// the middle moves the later ones; adding at the end leaves their places alone.
#define KESTROVA_PLAYLIST_FONT_CATEGORIES(X)                                                       \
    X(plfc, PlayerName, nullptr) X(plfc, Backtiming, nullptr) X(plfc, Title, nullptr)              \
        X(plfc, Artist, nullptr) X(plfc, Duration, nullptr) X(plfc, Ramp, nullptr)                 \
            X(plfc, Ending, nullptr) X(plfc, Comment, nullptr) X(plfc, Warning, nullptr)
KESTROVA_ENUM(TPlaylistFontCategory, KESTROVA_PLAYLIST_FONT_CATEGORIES);

} // namespace kestrova
