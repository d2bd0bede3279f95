/*
 * Fills the tool window with one clock widget and keeps its settings in the configuration. The
 * clock itself holds the colours: LoadConfig sets them there and SaveConfig reads them from there,
 * so changes made by the dialog through Clock() are stored as well.
 */
#include "window/toolwindows/led_clock_tool_window_form.h"

#include "window/led_clock.h"
#include "window/toolwindows/led_clock_tool_window_config_form.h"

#include <QVBoxLayout>

namespace kestrova {

// The base constructor runs before m_clock is initialised, so pnlMain is there to be the parent.
// As a child in pnlMain's layout the clock is deleted with the panel and needs no destructor here.
TLEDClockToolWindowForm::TLEDClockToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance), m_clock(new TLEDClock(pnlMain, instance)) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_clock);
}

TBaseToolWindowConfigForm* TLEDClockToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TLEDClockToolWindowConfigForm(owner, Instance(), this));
}

void TLEDClockToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    // The clock's present colours serve as defaults for missing keys.
    m_clock->SetDotColor(config.ReadColor(category, section, "DotColor", m_clock->DotColor()));
    m_clock->SetBackgroundColor(
        config.ReadColor(category, section, "BackgroundColor", m_clock->BackgroundColor()));
}

void TLEDClockToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteColor(category, section, "DotColor", m_clock->DotColor());
    config.WriteColor(category, section, "BackgroundColor", m_clock->BackgroundColor());
}

} // namespace kestrova
