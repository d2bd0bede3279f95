/*
 * Works out what a playlist's control bar shows from values passed in: button visibility, the AUTO
 * flash, the box texts and the starting skin colours. These functions keep no state, so the caller
 * has to ask again when the mode, the options or the time change. The only thing kept between
 * calls is one set of image lists, built on first use and shared by all callers.
 */
#include "window/playback_control_bar.h"

#include "core/ascii_text.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/translate.h"
#include "gui/icons/png_image_list.h"
#include "gui/widgets/button_skin.h"

#include <cmath>
#include <vector>

namespace kestrova {

namespace {

// Indexed by TControlBarButton, so the order must match the enum. A name left out would still
// compile and leave a null pointer at the end of the array.
constexpr std::array<const char*, kControlBarButtonCount> kControlBarButtonNames = {
    "AssistAuto", "Assist", "Auto",    "Stop",         "Play",               "Next",   "Event",
    "EndTime",    "HidePlayedItems", "EditBar", "EditTiming", "EditHourlyFixTime", "EditUp",
    "EditDown"};

// In the order of TControlBarImage, since the position here becomes the image index: cbiEdit is 3
// and finds "controlbar_edit".
constexpr std::array<const char*, 8> kControlBarImageNames = {
    "automation_stop", "automation_play", "automation_next", "controlbar_edit",
    "controlbar_reload", "controlbar_up",  "controlbar_down", "controlbar_trash"};

// The low byte is red and the high byte blue, so yellow, which is red plus green, is 0x00FFFF.
constexpr TColor kControlBarRed = 0x0000FF;
constexpr TColor kControlBarLime = 0x00FF00;
constexpr TColor kControlBarYellow = 0x00FFFF;
constexpr TColor kControlBarHighlight = 0xF0CAA6;

constexpr const char* kControlBarUnknownTime = "--:--:--";

std::string ControlBarClock(TDateTime time) { return FormatDateTimeEx("hh:nn:ss", time); }

struct TControlBarImageLists {
    std::unique_ptr<TPNGImageList> normal;
    std::unique_ptr<TPNGImageList> disabled;
    std::unique_ptr<TPNGImageList> disabledTiming;
};

// The normal and disabled lists are made together, so testing one is enough. The greyed timing
// glyphs are left to DisabledTimingImages.
TControlBarImageLists& ControlBarLists() {
    static TControlBarImageLists lists;
    if (!lists.normal) {
        const std::vector<std::string> names(kControlBarImageNames.begin(),
                                             kControlBarImageNames.end());
        CreatePNGImageLists(kControlBarImageSize, nullptr, names, lists.normal, lists.disabled);
    }
    return lists;
}

} // namespace

std::string ControlBarButtonName(TControlBarButton button) {
    return button < kControlBarButtonCount ? kControlBarButtonNames[button] : "";
}

void LoadControlBarButtonSkin(TALButtonSkin& skin, TControlBarButton button,
                              IConfiguration* config, int32_t playlistIndex) {
    // AssistAuto serves both modes with one button: active it has the red of an active Auto,
    // inactive the lime of an active Assist.
    skin.SetColor(bsActive, button == cbbAssistAuto || button == cbbAuto ? kControlBarRed
                            : button == cbbAssist                       ? kControlBarLime
                                                                        : kControlBarHighlight);
    if (button == cbbAssistAuto)
        skin.SetColor(bsInactive, kControlBarLime);
    else if (button == cbbEvent)
        skin.SetColor(bsInactive, kControlBarYellow);
    // Without a configuration the colours set above remain. They have to be set before loading, or
    // they would overwrite the stored skin.
    if (!config)
        return;
    // Stored skins read the common section last; kept so existing skin files look the same.
    const TStringArray sections{Format("Playlist%d", playlistIndex), "Playlist"};
    skin.LoadConfig(*config, "skin", sections, "Button");
    skin.LoadConfig(*config, "skin", sections, ControlBarButtonName(button) + "Button");
}

// With automation allowed, either the combined button or the separate pair shows, not both. Stop
// and Play depend on the current mode instead, while Next can also show in assist mode through its
// option.
TControlBarVisibility ControlBarVisibility(TControlBarOptions options, bool allowAutomation,
                                           bool automation, bool hasEventList) {
    TControlBarVisibility result;
    const bool separate = options.Contains(cboSeparateAutomationButtons);
    result.assistAuto = allowAutomation && !separate;
    result.assist = allowAutomation && separate;
    result.automation = allowAutomation && separate;
    result.stop = automation;
    result.play = automation;
    result.next = automation || options.Contains(cboAssistNextButton);
    result.event = hasEventList && options.Contains(cboShowEvents);
    result.endTime = options.Contains(cboShowDuration);
    return result;
}

bool AutoButtonActive(TControlBarOptions options, bool automation, bool automationPlaying,
                      TDateTime now) {
    if (!automation)
        return false;
    if (!automationPlaying || !options.Contains(cboAutomationFlash))
        return true;
    const double timeOfDay = now.Value - std::floor(now.Value);
    // The state comes from the clock and not from a counter, so bars given the same time flash
    // together. At 12:00:00.2 the count is 86400, even and lit; at 12:00:00.7 it is 86401 and
    // dark. The small addend keeps a half second that falls just short through rounding from
    // counting as the one before.
    const auto halfSeconds = static_cast<int64_t>(std::floor(timeOfDay * kSecondsPerDay * 2 + 1e-6));
    return halfSeconds % 2 == 0;
}

// Mode 1 shows the time left, mode 2 the whole list, and other values the end time. With 12 items
// left, an end at 15:30:00 and now at 14:50:00, mode 1 reads "12 / 00:40:00". Mode 2 uses the full
// count and needs no end time, so it has no unknown case.
void DurationButtonText(int mode, const TDurationFacts& facts, std::string& text,
                        std::string& hint) {
    const bool known = facts.endTime.Value != -1.0;
    switch (mode) {
    case 1:
        if (known) {
            const std::string remaining = ControlBarClock(facts.endTime - facts.now);
            text = Format("%d / %s", facts.remainingCount, remaining);
            hint = Format(_("%d items remaining, remaining duration %s"), facts.remainingCount,
                          remaining);
        } else {
            text = Format("%d / %s", facts.remainingCount, kControlBarUnknownTime);
            hint = Format(_("%d items remaining, remaining duration unknown"),
                          facts.remainingCount);
        }
        return;
    case 2: {
        const std::string total =
            ControlBarClock(TimeValueToDateTime(facts.effectiveDuration));
        text = Format("%d / %s", facts.count, total);
        hint = Format(_("%d items, total duration %s"), facts.count, total);
        return;
    }
    default:
        if (known) {
            const std::string end = ControlBarClock(facts.endTime);
            text = Format("%d / %s", facts.remainingCount, end);
            hint = Format(_("%d items remaining, playing until %s"), facts.remainingCount, end);
        } else {
            text = Format("%d / %s", facts.remainingCount, kControlBarUnknownTime);
            hint = Format(_("%d items remaining, end of playback unknown"),
                          facts.remainingCount);
        }
    }
}

// The hour is formatted with h here, where ControlBarClock uses hh.
void EventButtonText(TDateTime next, std::string& text, std::string& hint) {
    if (next.Value == -1.0) {
        text = std::string("E  ") + kControlBarUnknownTime;
        hint = _("No event");
        return;
    }
    const std::string time = FormatDateTimeEx("h:nn:ss", next);
    text = "E  " + time;
    hint = Format(_("Next event: %s"), time);
}

const std::array<const char*, 8>& ControlBarImageNames() { return kControlBarImageNames; }

// The reference stays valid after the call because the lists are static and are not rebuilt.
const TPNGImageList& ControlBarImages() { return *ControlBarLists().normal; }

const TPNGImageList& ControlBarDisabledImages() { return *ControlBarLists().disabled; }

const TPNGImageList& DisabledTimingImages() {
    TControlBarImageLists& lists = ControlBarLists();
    if (!lists.disabledTiming) {
        std::vector<std::string> names;
        for (size_t i = 0; i < EnumCount<TTiming>(); ++i) {
            // Icon names are derived from the enum's name table in enum order, so a timing's value
            // is also its image index. A new TTiming value needs an icon named to match.
            std::string name(TEnumTable<TTiming>::Names[i]);
            for (char& c : name)
                c = AsciiLower(c);
            names.push_back("timing_" + name);
        }
        lists.disabledTiming = CreatePNGImageList(kControlBarImageSize, nullptr, names, true, true);
    }
    return *lists.disabledTiming;
}

} // namespace kestrova
