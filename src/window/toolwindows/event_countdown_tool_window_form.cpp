/*
 * Builds the countdown text itself instead of supplying a time through CalcTime: it finds the
 * earliest next event over the engine's playback controls and formats the seconds left. The same
 * call sets whether the window is visible, so a hidden window can come back at a later timer tick.
 */
#include "window/toolwindows/event_countdown_tool_window_form.h"

#include "core/contracts/engine.h"
#include "core/contracts/event_list.h"
#include "core/contracts/playback_control.h"
#include "core/format_date_time.h"

#include <optional>

namespace kestrova {

namespace {

constexpr const char* kEventCountdownNone = "----";

// The earliest next execution of the engine's playlists' event lists.
std::optional<TDateTime> EarliestNextEvent(IEngine& engine) {
    std::optional<TDateTime> earliest;
    for (int32_t i = 0; i < engine.GetPlaybackControlCount(); ++i) {
        TRef<IPlaybackControl> control = engine.GetPlaybackControl(i);
        TRef<IEventList> events = control ? control->GetEventList() : nullptr;
        if (!events)
            continue;
        const TDateTime next = events->GetNextExecution();
        // A value of -1 or less counts as no event; if kept, it would win as the earliest.
        if (next.Value <= -1)
            continue;
        if (!earliest || next < *earliest)
            earliest = next;
    }
    return earliest;
}

} // namespace

TEventCountdownToolWindowForm::TEventCountdownToolWindowForm(QWidget* owner,
                                                             const TInstanceRef& instance)
    : TBaseTimeToolWindowForm(owner, instance) {
    TimeFormat = "nn:ss";
    TextFormat = "- %s";
}

void TEventCountdownToolWindowForm::GetDisplayText(std::string& text) {
    TRef<IEngine> engine = Instance()->GetEngine();
    if (!engine) {
        text = kEventCountdownNone;
        return;
    }
    const std::optional<TDateTime> next = EarliestNextEvent(*engine);
    if (next) {
        // Rounded up, so 90.4 seconds left count as 91 and the display reaches zero only when the
        // event is due.
        const int64_t seconds = CeilSecondsBetween(Instance()->FakeNow(), *next);
        text = Format(TextFormat,
                      FormatDateTimeEx(TimeFormat,
                                       TDateTime(static_cast<double>(seconds) / kSecondsPerDay),
                                       TFractionLetters::Keep));
        setVisible(WindowShown);
    } else {
        text = kEventCountdownNone;
        // AutoHide matters only here, with no event found; a false WindowShown hides the window in
        // both cases.
        setVisible(WindowShown && !AutoHide);
    }
}

} // namespace kestrova
