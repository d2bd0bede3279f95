#pragma once
// TPlayerCountdownToolWindowConfigForm: the time dialog plus the countdown type
// (cbCountdownType) and the two options "Show only nearest ramp" and "Show EOF warning after
// effective end" (clbCountdownOptions).

#include "window/toolwindows/base_time_tool_window_config_form.h"
#include "window/toolwindows/player_countdown_tool_window_form.h"

class QListWidget;

namespace kestrova {

class TPlayerCountdownToolWindowConfigForm : public TBaseTimeToolWindowConfigForm {
    KESTROVA_FORM(TPlayerCountdownToolWindowConfigForm)
public:
    TPlayerCountdownToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                         TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TPlayerCountdownToolWindowForm>(configObject, 4);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    QComboBox* cbCountdownType = nullptr;
    QListWidget* clbCountdownOptions = nullptr;
};

} // namespace kestrova
