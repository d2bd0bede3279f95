#pragma once
// TLEDClockToolWindowForm ("LEDClock"): the LED studio clock filling the window, in its stored
// dot and background colours.

#include "gui/toolwindows/base_tool_window_form.h"

namespace kestrova {

class TLEDClock;

class TLEDClockToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TLEDClockToolWindowForm)
public:
    TLEDClockToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "LEDClock"; }
    static std::string GetClassDescription() { return _("LED Clock"); }

    int32_t GetPreferredHeight() override { return 150; }
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    TLEDClock& Clock() { return *m_clock; }

private:
    TLEDClock* m_clock;
};

} // namespace kestrova
