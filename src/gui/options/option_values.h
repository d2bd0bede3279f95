#pragma once
// The value types that go with the option sets: the player display mode, font categories,
// progress bar and list colours, list navigation words, selectable time formats, and the
// defaults the windows pass when they read their option sets.

#include "core/contracts/configuration.h"
#include "core/contracts/strings.h"
#include "gui/options/option_enums.h"

#include <cstdint>
#include <string>

class QPalette;

namespace kestrova {

std::string PlayerDisplayModeToStr(TPlayerDisplayMode value);
// An unknown value answers iResult as given.
std::string PlayerDisplayModeCaption(TPlayerDisplayMode value, std::string iResult = {});
// The mode whose stored name equals the text of Key exactly; else iDefault.
TPlayerDisplayMode ReadPlayerDisplayMode(IConfiguration& config, const std::string& category,
                                         const std::string& section, TPlayerDisplayMode iDefault,
                                         const std::string& key);
void WritePlayerDisplayMode(IConfiguration& config, const std::string& category,
                            const std::string& section, const std::string& key,
                            TPlayerDisplayMode value);

std::string PlayerFontCategoryToStr(TPlayerFontCategory value);
std::string PlaylistFontCategoryToStr(TPlaylistFontCategory value);

struct TProgressBarColors {
    TColor Idle = 0;
    TColor Border = 0;
    TColor IdleBorder = 0;
    TColor Elapsed = 0;
    TColor Remain = 0;
    TColor Outro = 0;
    TColor Ramp1 = 0;
    TColor Ramp2 = 0;
    TColor Ramp3 = 0;
    TColor ElapsedRamp = 0;
};
// The colours a progress bar has before any skin: the idle face from the palette's button
// colour, grey elapsed, green remaining and outro, red to yellow ramps.
TProgressBarColors DefaultProgressBarColors(const QPalette& palette);
// Colors := iDefault, then each of the ten keys ("ProgressBarIdleColor" ...) over it.
void ReadProgressBarColors(IConfiguration& config, const std::string& category,
                           const std::string& section, const TProgressBarColors& iDefault,
                           TProgressBarColors& colors);
// Starts from iDefault and reads every section in order: a later section overrides key by key.
void ReadProgressBarColorsEx(IConfiguration& config, const std::string& category,
                             const TStringArray& sections, const TProgressBarColors& iDefault,
                             TProgressBarColors& colors);

// The colours of a list view, under the keys of the list control's colour properties.
struct TTreeColors {
    TColor BorderColor = 0;
    TColor DisabledColor = 0;
    TColor DropMarkColor = 0;
    TColor DropTargetBorderColor = 0;
    TColor DropTargetColor = 0;
    TColor FocusedSelectionBorderColor = 0;
    TColor FocusedSelectionColor = 0;
    TColor GridLineColor = 0;
    TColor HeaderHotColor = 0;
    TColor HotColor = 0;
    TColor SelectionRectangleBlendColor = 0;
    TColor SelectionRectangleBorderColor = 0;
    TColor TreeLineColor = 0;
    TColor UnfocusedSelectionBorderColor = 0;
    TColor UnfocusedSelectionColor = 0;
};
// Each key over the sections in order, the current colour as default.
void ReadTreeColors(IConfiguration& config, const std::string& category,
                    const TStringArray& sections, TTreeColors& colors);
// The colours a Qt view has roles for: selection (focused and not), hot item, disabled text.
void ApplyTreeColors(const TTreeColors& colors, QPalette& palette);

// "FOCUS", "PREVIOUS", ... "TOGGLE SELECT" for 0 to 9; any other number answers iResult.
std::string TreeNavigationCommandToStr(uint8_t command, std::string iResult = {});

// Clears the list and adds the selectable time formats.
void FillTimeFormatList(IStrings& strings);

// The defaults the windows and the configuration program pass (category "gui").
inline constexpr TMainFormOptions kMainFormOptionsDefault{
    mfoRememberPosition, mfoStatusBar, mfoSaveConfirmation, mfoCloseConfirmation};
inline constexpr TPlaylistGUIOptions kPlaylistGUIOptionsDefault{
    plgoColumnHeaders, plgoExtended,      plgoBacktiming,      plgoShowPosition,
    plgoRampOverlay,   plgoCommentButtons, plgoHidePlayedItems, plgoHidePlayedItemsTop,
    plgoIcons,         plgoIconClickPFL,  plgoPlayerColors,    plgoPlayerName,
    plgoTruncateTime,  plgoScrollIntoView, plgoBreakDuration,  plgoUnderruns,
    plgoExpandContainers};
inline constexpr TControlBarOptions kControlBarOptionsDefault =
    AllEnumValues<TControlBarOption>() - TControlBarOptions{cboBottom};
// Playlists, players and the cart wall (prefix "ProgressBar"), the voice-track recorder and
// the main window's reading of the global bar.
inline constexpr TProgressBarOptions kProgressBarOptionsDefault{pboEnabled, pboRamp, pboSplit};
// The global progress bar and its configuration page (section "ProgressBar", no prefix).
inline constexpr TProgressBarOptions kGlobalProgressBarOptionsDefault{pboEnabled, pboRamp, pboSplit,
                                                                      pboIgnoreCartwall};
inline constexpr TPlayerOptions kPlayerOptionsDefault{poTruncateTime, poCueEditor,
                                                      poFlashEOFWarning, poCueMode, poVolumeSlider};
inline constexpr TPlayerOptions kCartwallPlayerOptionsDefault{
    poTruncateTime, poFlashEOFWarning, poItemColor, poCueMode, poDragging, poVolumeSlider};
inline constexpr TPlayerButtons kPlayerButtonsDefault{btnStart, btnStop,  btnPause,
                                                      btnClose, btnPFL,   btnLoop,
                                                      btnHook,  btnFadeOut, btnReset};
inline constexpr TPlayerButtons kCartwallPlayerButtonsDefault =
    AllEnumValues<TPlayerButton>() - TPlayerButtons{btnJump};
inline constexpr TWaveformOptions kPlayerWaveformOptionsDefault{
    woVisible, woCurrentPositionLine, woCurrentPositionColor, woCueData, woMouseNavigation};
inline constexpr TWaveformOptions kCueEditorWaveformOptionsDefault{
    woCurrentPositionLine, woCueData,  woCueDataLabel, woCueDataPosition, woFadeEnvelope,
    woVolumeEnvelope,      woTimeline, woScrollbar,    woMouseNavigation};
inline constexpr TPeakmeterOptions kPeakmeterOptionsDefault{pmoVisible, pmoOverloadIndicator};
inline constexpr TCueEditorOptions kCueEditorOptionsDefault{};
inline constexpr TCartwallOptions kCartwallOptionsDefault{cwoToolbar, cwoFavoritesTabs};
inline constexpr TCartwallWindowOptions kCartwallWindowOptionsDefault{cwwoOpenAtStartup,
                                                                      cwwoRememberPosition};
inline constexpr TCartwallEmbeddedOptions kCartwallEmbeddedOptionsDefault{cweoVisibleAtStartup,
                                                                          cweoAlwaysShowButton};
inline constexpr TBrowserOptions kBrowserOptionsDefault =
    AllEnumValues<TBrowserOption>() - TBrowserOptions{boOldStyle, boResizablePanes};
inline constexpr TPlayerDisplayMode kPlayerDisplayModeDefault = dmRemain;

} // namespace kestrova
