/*
 * Fills the panel with one push button whose click runs the window's action list. The caption is
 * kept in the button itself, the font in m_font, and both later change through their setters,
 * whether the source is a remote command, the configuration or the settings dialog.
 */
#include "window/toolwindows/button_tool_window_form.h"

#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "window/toolwindows/button_tool_window_config_form.h"
#include "window/toolwindows/tool_window_commands.h"
#include "window/toolwindows/tool_window_text_face.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

TButtonToolWindowForm::TButtonToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance), m_actions(instance) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    btnButton = new QPushButton(ToQString(_("Button")), pnlMain);
    btnButton->setObjectName("btnButton");
    btnButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(btnButton);
    SetButtonFont(m_font);
    connect(btnButton, &QPushButton::clicked, this, [this] { btnButtonClick(); });
}

std::string TButtonToolWindowForm::ButtonCaption() const { return FromQString(btnButton->text()); }

void TButtonToolWindowForm::SetButtonCaption(const std::string& value) {
    btnButton->setText(ToQString(value));
}

// m_font and the button have to change together: the preferred height and SaveConfig read m_font,
// not the button.
void TButtonToolWindowForm::SetButtonFont(const TFontRecord& value) {
    m_font = value;
    btnButton->setFont(FontRecordToQFont(value));
    QPalette palette = btnButton->palette();
    palette.setColor(QPalette::ButtonText, ColorToQColor(value.Color));
    btnButton->setPalette(palette);
}

std::string TButtonToolWindowForm::GetCaption() {
    return Format("%s (%s)", GetClassDescription(), ButtonCaption());
}

int32_t TButtonToolWindowForm::GetPreferredHeight() {
    // A font 13 pixels high in a border of 2 gives 13 + 14 + 4 = 31.
    return FontPointsToPixels(m_font.Size) + 14 + 2 * BorderWidth();
}

void TButtonToolWindowForm::ExecuteCommand(const std::string& command) {
    std::string text;
    // The blanks after TEXT are swallowed by the pattern, so "TEXT  On air" sets "On air"; TEXT
    // followed by just a blank sets an empty caption.
    if (MatchTextCommand("^TEXT\\s+(.*)", command, text)) {
        SetButtonCaption(text);
        return;
    }
    // Works on a copy, so the button is touched only when ApplyFontCommand takes the command;
    // otherwise nothing changes.
    TFontRecord font = m_font;
    if (ApplyFontCommand(command, font))
        SetButtonFont(font);
}

void TButtonToolWindowForm::btnButtonClick() { m_actions.List()->Execute(0, 0); }

TBaseToolWindowConfigForm* TButtonToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TButtonToolWindowConfigForm(owner, Instance(), this));
}

void TButtonToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    TFontRecord font = m_font;
    config.ReadFont(category, section, "", font);
    SetButtonFont(font);
    // Has to come before the actions are loaded, because GetCaption below contains the caption.
    SetButtonCaption(config.ReadString(category, section, "Caption", ButtonCaption()));
    m_actions.LoadConfig(config, category, section, "Actions", true, GetCaption());
}

void TButtonToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    // The keys must match those in LoadConfig, or the saved values are not found again.
    config.WriteFont(category, section, "", m_font);
    config.WriteString(category, section, "Caption", ButtonCaption());
    m_actions.SaveConfig(config, category, section, "Actions");
}

} // namespace kestrova
