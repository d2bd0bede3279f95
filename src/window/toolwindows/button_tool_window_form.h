#pragma once
// TButtonToolWindowForm ("Button", "Simple Button"): a button that runs its action list, with a
// caption and font that remote commands can change. The list comes from the configuration,
// which is trusted.

#include "gui/toolwindows/base_tool_window_form.h"
#include "window/toolwindows/tool_window_action_list.h"

class QPushButton;

namespace kestrova {

class TButtonToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TButtonToolWindowForm)
public:
    TButtonToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "Button"; }
    static std::string GetClassDescription() { return _("Simple Button"); }
    static int32_t GetToolWindowOptions() { return kToolWindowRemoteID; }

    std::string GetCaption() override;
    // The button rule: font height + 14 plus the margins.
    int32_t GetPreferredHeight() override;
    void ExecuteCommand(const std::string& command) override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // What a click on the button does.
    void btnButtonClick();

    std::string ButtonCaption() const;
    void SetButtonCaption(const std::string& value);
    const TFontRecord& ButtonFont() const { return m_font; }
    void SetButtonFont(const TFontRecord& value);
    TToolWindowActionList& Actions() { return m_actions; }

    QPushButton* btnButton = nullptr;

private:
    TFontRecord m_font{"Liberation Sans", 10, 0, 0};
    TToolWindowActionList m_actions;
};

} // namespace kestrova
