#pragma once
// THourCountdownToolWindowForm ("HourCountdown"): the time left to the next full hour of the
// corrected clock, in whole seconds rounded up.

#include "window/toolwindows/base_time_tool_window_form.h"

namespace kestrova {

class THourCountdownToolWindowForm : public TBaseTimeToolWindowForm {
    KESTROVA_FORM(THourCountdownToolWindowForm)
public:
    // TimeFormat "nn:ss", TextFormat "- %s".
    THourCountdownToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "HourCountdown"; }
    static std::string GetClassDescription() { return _("Countdown to top of the hour"); }

    TDateTime CalcTime() override { return TimeToNextHour(Instance()->FakeNow()); }
};

} // namespace kestrova
