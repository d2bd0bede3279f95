#pragma once
// TTimeToolWindowForm ("Time"): the instance's corrected clock as a date or time text.

#include "window/toolwindows/base_time_tool_window_form.h"

namespace kestrova {

class TTimeToolWindowForm : public TBaseTimeToolWindowForm {
    KESTROVA_FORM(TTimeToolWindowForm)
public:
    // TimeFormat starts as the long time format.
    TTimeToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "Time"; }
    static std::string GetClassDescription() { return _("Date or time"); }

    std::string GetCaption() override;
    TDateTime CalcTime() override { return Instance()->FakeNow(); }
};

} // namespace kestrova
