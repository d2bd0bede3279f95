/*
 * A text window that can be changed by remote commands and that sends a command of its own when
 * clicked. FormCreate wires the face's click callback to pnlMainClick, which passes ClickCommand
 * to the instance's remote controller. ExecuteCommand works in the other direction, trying the
 * text, background and font commands in turn and applying the first that matches to the face.
 */
#include "window/toolwindows/static_text_tool_window_form.h"

#include "core/contracts/remote_controller.h"
#include "window/toolwindows/static_text_tool_window_config_form.h"
#include "window/toolwindows/tool_window_commands.h"

namespace kestrova {

void TStaticTextToolWindowForm::FormCreate() {
    TBaseTextToolWindowForm::FormCreate();
    Face().OnClick = [this] { pnlMainClick(); };
}

std::string TStaticTextToolWindowForm::GetCaption() {
    return Format("%s (%s)", GetClassDescription(), Text());
}

void TStaticTextToolWindowForm::ExecuteCommand(const std::string& command) {
    std::string text;
    // "TEXT Hello" shows Hello, and TEXT followed by two double quotes clears the text.
    if (MatchTextCommand("^TEXT\\s+(.*)", command, text)) {
        SetText(text);
        return;
    }
    // Starts as the current colour, which the match hands to the conversion as its second
    // argument.
    TColor color = Face().BackgroundColor();
    if (MatchColorCommand("^BACKGROUNDCOLOR\\s+(#[0-9a-fA-F]{6})", command, color)) {
        Face().SetBackgroundColor(color);
        return;
    }
    // A copy is changed, so the face is redrawn only when a font command was accepted.
    TFontRecord font = Face().Font();
    if (ApplyFontCommand(command, font))
        Face().SetFont(font);
}

void TStaticTextToolWindowForm::pnlMainClick() {
    if (ClickCommand.empty())
        return;
    // Without a remote controller the click does nothing.
    if (TRef<IRemoteController> remotes = Instance()->GetRemoteController())
        remotes->ExecuteCommand(ClickCommand);
}

TBaseToolWindowConfigForm* TStaticTextToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TStaticTextToolWindowConfigForm(owner, Instance(), this));
}

void TStaticTextToolWindowForm::LoadConfig(const std::string& category,
                                           const std::string& section) {
    TBaseTextToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    // The current values serve as defaults, so a missing key leaves them as they are.
    SetText(config.ReadString(category, section, "Text", Text()));
    ClickCommand = config.ReadString(category, section, "ClickCommand", ClickCommand);
}

void TStaticTextToolWindowForm::SaveConfig(const std::string& category,
                                           const std::string& section) {
    TBaseTextToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteString(category, section, "Text", Text());
    if (!ClickCommand.empty())
        config.WriteString(category, section, "ClickCommand", ClickCommand);
}

} // namespace kestrova
