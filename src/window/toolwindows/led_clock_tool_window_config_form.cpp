/*
 * Edits the two colours of an LED clock on a second clock inside the dialog. LoadConfig copies the
 * colours from the window's clock to the preview, the buttons change the preview alone, and
 * SaveConfig copies them back. The preview is therefore the store of the pending choice, with no
 * separate colour fields to keep in step.
 */
#include "window/toolwindows/led_clock_tool_window_config_form.h"

#include "gui/qt_text.h"
#include "window/toolwindows/tool_window_dialog_pages.h"
#include "window/led_clock.h"
#include "window/toolwindows/text_look_editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TLEDClockToolWindowConfigForm::TLEDClockToolWindowConfigForm(QWidget* owner,
                                                             const TInstanceRef& instance,
                                                             TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    QVBoxLayout* layout = InsertToolWindowPage(*pcMain, 0, _("LED Clock"));
    QWidget* page = layout->parentWidget();
    auto* group = new QGroupBox(ToQString(_("Preview")), page);
    auto* groupLayout = new QVBoxLayout(group);
    m_preview = new TLEDClock(group, instance);
    m_preview->setMinimumSize(150, 150);
    groupLayout->addWidget(m_preview);
    // The stretch factor 1 gives the group the spare height, so the preview grows with the dialog
    // and the button row does not.
    layout->addWidget(group, 1);
    auto* buttons = new QHBoxLayout;
    btnDotColor = new QPushButton(ToQString(_("Dot color...")), page);
    btnBackgroundColor = new QPushButton(ToQString(_("Background color...")), page);
    buttons->addWidget(btnDotColor);
    buttons->addWidget(btnBackgroundColor);
    layout->addLayout(buttons);
    connect(btnDotColor, &QPushButton::clicked, this, [this] {
        // The chooser starts from the preview's colour and returns the choice in the same
        // variable; on false the preview keeps its colour.
        TColor color = m_preview->DotColor();
        if (ChooseToolWindowColor(this, color))
            m_preview->SetDotColor(color);
    });
    connect(btnBackgroundColor, &QPushButton::clicked, this, [this] {
        TColor color = m_preview->BackgroundColor();
        if (ChooseToolWindowColor(this, color))
            m_preview->SetBackgroundColor(color);
    });
}

void TLEDClockToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    // The cast to a reference throws std::bad_cast for another kind of window, so this dialog must
    // be opened on an LED clock window.
    TLEDClock& clock = dynamic_cast<TLEDClockToolWindowForm&>(*ToolWindow()).Clock();
    m_preview->SetDotColor(clock.DotColor());
    m_preview->SetBackgroundColor(clock.BackgroundColor());
}

void TLEDClockToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    TLEDClock& clock = dynamic_cast<TLEDClockToolWindowForm&>(*ToolWindow()).Clock();
    clock.SetDotColor(m_preview->DotColor());
    clock.SetBackgroundColor(m_preview->BackgroundColor());
}

} // namespace kestrova
