#pragma once
// TStaticTextToolWindowForm ("StaticText"): a fixed text, changed by remote commands, whose click
// hands ClickCommand to the remote controller. The command comes from the configuration, which
// is trusted; it reaches the remote controller's command parsers, never a shell.

#include "window/toolwindows/base_text_tool_window_form.h"

namespace kestrova {

class TStaticTextToolWindowForm : public TBaseTextToolWindowForm {
    KESTROVA_FORM(TStaticTextToolWindowForm)
public:
    using TBaseTextToolWindowForm::TBaseTextToolWindowForm;
    static std::string GetClassID() { return "StaticText"; }
    static std::string GetClassDescription() { return _("Static Text"); }
    static int32_t GetToolWindowOptions() { return kToolWindowRemoteID; }

    void FormCreate() override;
    std::string GetCaption() override;
    void ExecuteCommand(const std::string& command) override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // What a click on pnlMain does.
    void pnlMainClick();

    std::string ClickCommand;
};

} // namespace kestrova
