#pragma once
// TOnAirSwitchToolWindowForm ("OnAirSwitch"): the on-air status that also switches it: a click
// on the on-air face takes the instance off air, a click on the off-air face puts it on air.

#include "window/toolwindows/on_air_status_tool_window_form.h"

namespace kestrova {

class TOnAirSwitchToolWindowForm : public TOnAirStatusToolWindowForm {
    KESTROVA_FORM(TOnAirSwitchToolWindowForm)
public:
    using TOnAirStatusToolWindowForm::TOnAirStatusToolWindowForm;
    static std::string GetClassID() { return "OnAirSwitch"; }
    static std::string GetClassDescription() { return _("On Air Switch"); }

    void FormCreate() override;
};

} // namespace kestrova
