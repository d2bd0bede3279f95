#pragma once
// TLEDClockToolWindowConfigForm: a live LED clock filling its group box, following the two
// colour choices (dot colour, background colour).

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/toolwindows/led_clock_tool_window_form.h"

namespace kestrova {

class TLEDClockToolWindowConfigForm : public TBaseToolWindowConfigForm {
    KESTROVA_FORM(TLEDClockToolWindowConfigForm)
public:
    TLEDClockToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                  TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TLEDClockToolWindowForm>(configObject, 2);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    TLEDClock* Preview() const { return m_preview; }
    QPushButton* btnDotColor = nullptr;
    QPushButton* btnBackgroundColor = nullptr;

private:
    TLEDClock* m_preview = nullptr;
};

} // namespace kestrova
