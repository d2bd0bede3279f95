#pragma once
// TOnAirStatusToolWindowConfigForm: the text dialog for the on-air face plus its text
// (edOnAirText) and a second group for the off-air face (text edOffAirText, font, background
// colour, alignment), both previewed live.

#include "window/toolwindows/base_text_tool_window_config_form.h"
#include "window/toolwindows/on_air_status_tool_window_form.h"

class QLineEdit;

namespace kestrova {

class TOnAirStatusToolWindowConfigForm : public TBaseTextToolWindowConfigForm {
    KESTROVA_FORM(TOnAirStatusToolWindowConfigForm)
public:
    TOnAirStatusToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                     TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TOnAirStatusToolWindowForm>(configObject, 3);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    QLineEdit* edOnAirText = nullptr;
    QLineEdit* edOffAirText = nullptr;
    TTextLookEditor* gbOffAir = nullptr;
};

} // namespace kestrova
