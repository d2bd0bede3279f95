#pragma once
// TALButtonToolWindowForm ("ExtendedButton"): a skinned button with five looks (inactive, hover,
// active, active and hover, disabled) and a caption per look. As a plain button a click runs
// ActivateActions; as a toggle a click flips Active and runs DeactivateActions or
// ActivateActions. Remote commands enable it, set Active, captions and fonts, and reach the
// skin as skin text. Active lives only in memory; DefaultActive is stored.

#include "gui/toolwindows/base_tool_window_form.h"
#include "gui/widgets/button_skin.h"
#include "window/toolwindows/tool_window_action_list.h"

#include <array>

namespace kestrova {

class TSkinnedButton;

enum TALButtonStyle : uint8_t { absButton, absToggle };

class TALButtonToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TALButtonToolWindowForm)
public:
    TALButtonToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "ExtendedButton"; }
    static std::string GetClassDescription() { return _("Extended Button"); }
    static int32_t GetToolWindowOptions() { return kToolWindowRemoteID; }

    std::string GetCaption() override;
    // The skin rule: the largest font height of the five looks + 14 plus the margins.
    int32_t GetPreferredHeight() override;
    void ExecuteCommand(const std::string& command) override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // What a click on the button does.
    void btnButtonClick();
    // The look the button is in now, and the caption it shows for it.
    TButtonState CurrentState() const;
    std::string CurrentCaption() const;
    // Shows the caption and the skin's look of the current state.
    void UpdateButton();

    bool Active() const;
    void SetActive(bool value);

    TALButtonStyle Style = absButton;
    bool DefaultActive = false;
    std::string DefaultCaption;
    std::array<std::string, kButtonStateCount> StateCaptions;
    TALButtonSkin& Skin() { return m_skin; }
    TToolWindowActionList& ActivateActions() { return m_activateActions; }
    TToolWindowActionList& DeactivateActions() { return m_deactivateActions; }

    TSkinnedButton* btnButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TALButtonSkin m_skin;
    TToolWindowActionList m_activateActions;
    TToolWindowActionList m_deactivateActions;
};

} // namespace kestrova
