#pragma once
// TEventCountdownToolWindowForm ("EventCountdown"): the time left to the earliest next event of
// the engine's playout playlists, "----" when none is scheduled (and hidden then with AutoHide).
// It shows only once the main window has placed it.

#include "window/toolwindows/base_time_tool_window_form.h"

namespace kestrova {

class TEventCountdownToolWindowForm : public TBaseTimeToolWindowForm {
    KESTROVA_FORM(TEventCountdownToolWindowForm)
public:
    // TimeFormat "nn:ss", TextFormat "- %s".
    TEventCountdownToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "EventCountdown"; }
    static std::string GetClassDescription() { return _("Countdown to next event"); }
    static int32_t GetToolWindowOptions() { return kToolWindowAutoHide; }

    void GetDisplayText(std::string& text) override;
};

} // namespace kestrova
