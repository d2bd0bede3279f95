#pragma once
// The rules of a playlist window's control bar: which buttons show for the playlist's mode and
// the bar's options, how AUTO flashes, what the count and next-event boxes read, and the look
// each button starts from before the skin file has its say.

#include "core/contracts/configuration.h"
#include "core/date_time.h"
#include "gui/options/option_enums.h"

#include <array>
#include <memory>
#include <string>

namespace kestrova {

class TALButtonSkin;
class TPNGImageList;

enum TControlBarButton : uint8_t {
    cbbAssistAuto,
    cbbAssist,
    cbbAuto,
    cbbStop,
    cbbPlay,
    cbbNext,
    cbbEvent,
    cbbEndTime,
    cbbHidePlayedItems,
    cbbEditBar,
    cbbEditTiming,
    cbbEditHourlyFixTime,
    cbbEditUp,
    cbbEditDown
};
inline constexpr int kControlBarButtonCount = 14;

// "AssistAuto", "EndTime", ...: the button's part of its skin keys.
std::string ControlBarButtonName(TControlBarButton button);

// The skin of one button: its start colours, then category "skin", sections "Playlist" + index
// and "Playlist" (the common section read last, so its keys win), first with the prefix
// "Button" and then with the button's own prefix (name + "Button").
void LoadControlBarButtonSkin(TALButtonSkin& skin, TControlBarButton button,
                              IConfiguration* config, int32_t playlistIndex);

// Which of the mode-dependent buttons show.
struct TControlBarVisibility {
    bool assistAuto = false;
    bool assist = false;
    bool automation = false; // AUTO
    bool stop = false;
    bool play = false;
    bool next = false;
    bool event = false;
    bool endTime = false;
};
TControlBarVisibility ControlBarVisibility(TControlBarOptions options, bool allowAutomation,
                                           bool automation, bool hasEventList);

// AUTO's active look: on in automation; flashing while automation plays, lit in the even half
// seconds of the program's time of day.
bool AutoButtonActive(TControlBarOptions options, bool automation, bool automationPlaying,
                      TDateTime now);

// What the count and duration box reads in display mode 0, 1 or 2.
struct TDurationFacts {
    int32_t remainingCount = 0;
    int32_t count = 0;
    TDateTime endTime{-1.0}; // -1: unknown
    TDateTime now;
    TTimeValue effectiveDuration = 0;
};
void DurationButtonText(int mode, const TDurationFacts& facts, std::string& text,
                        std::string& hint);
// What the next-event box reads; next is -1 when no event is due.
void EventButtonText(TDateTime next, std::string& text, std::string& hint);

// The set with member switched: what the bar's on/off buttons do to an option set.
template <class E> EnumSet<E> WithToggled(EnumSet<E> set, E member) {
    return set.Contains(member) ? set.Exclude(member) : set.Include(member);
}

// The 22-pixel glyphs of the bar; the index of each name is its image index.
enum TControlBarImage : uint8_t {
    cbiAutomationStop,
    cbiAutomationPlay,
    cbiAutomationNext,
    cbiEdit,
    cbiReload,
    cbiUp,
    cbiDown,
    cbiTrash
};
inline constexpr int kControlBarImageSize = 22;
const std::array<const char*, 8>& ControlBarImageNames();
// Built from the icon store on first use (GUI thread).
const TPNGImageList& ControlBarImages();
const TPNGImageList& ControlBarDisabledImages();
// The timing button's greyed glyphs (22 pixels), beside the timing image list.
const TPNGImageList& DisabledTimingImages();

} // namespace kestrova
