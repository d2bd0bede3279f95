#pragma once
// TALButtonToolWindowConfigForm: style (Button or Toggle; DefaultActive only with Toggle),
// DefaultCaption, a tab per look (caption, background, border colour, font) shown on a preview
// button, and two action list editors for ActivateActions and DeactivateActions. It works on
// copies of the skin and of both lists that SaveConfig assigns back.

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/toolwindows/al_button_tool_window_form.h"

class QRadioButton;

namespace kestrova {

class TEditActionListForm;

class TALButtonToolWindowConfigForm : public TBaseToolWindowConfigForm {
    KESTROVA_FORM(TALButtonToolWindowConfigForm)
public:
    TALButtonToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                  TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TALButtonToolWindowForm>(configObject, 2);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    // Shows the look of the selected state's tab on the preview button.
    void ShowPreview();
    TALButtonSkin& SkinCopy() { return m_skin; }
    const TRef<IActionList>& ActivateCopy() const { return m_activate; }
    const TRef<IActionList>& DeactivateCopy() const { return m_deactivate; }

    QRadioButton* rbButton = nullptr;
    QRadioButton* rbToggle = nullptr;
    QCheckBox* cbDefaultActive = nullptr;
    QLineEdit* edDefaultCaption = nullptr;
    QTabWidget* pcStates = nullptr;
    std::array<QLineEdit*, kButtonStateCount> edStateCaptions{};
    TSkinnedButton* btnPreview = nullptr;

private:
    TButtonState SelectedState() const;
    void ChooseStateColor(bool border);
    void ChooseStateFont();

    TALButtonSkin m_skin;
    TRef<IActionList> m_activate;
    TRef<IActionList> m_deactivate;
    TEditActionListForm* m_activateEditor = nullptr;
    TEditActionListForm* m_deactivateEditor = nullptr;
};

} // namespace kestrova
