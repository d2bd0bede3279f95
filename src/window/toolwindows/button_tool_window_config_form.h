#pragma once
// TButtonToolWindowConfigForm: a preview button (font, text edText) and, on its own page, the
// action list editor working on a copy of the window's list that SaveConfig assigns back.

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/toolwindows/button_tool_window_form.h"

namespace kestrova {

class TEditActionListForm;

class TButtonToolWindowConfigForm : public TBaseToolWindowConfigForm {
    KESTROVA_FORM(TButtonToolWindowConfigForm)
public:
    TButtonToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TButtonToolWindowForm>(configObject, 2);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    TFontRecord PreviewFont;
    const TRef<IActionList>& ActionsCopy() const { return m_actions; }
    TEditActionListForm& ActionsEditor() { return *m_editor; }

    QPushButton* btnPreview = nullptr;
    QPushButton* btnFont = nullptr;
    QLineEdit* edText = nullptr;

private:
    void ShowPreview();

    TRef<IActionList> m_actions;
    TEditActionListForm* m_editor = nullptr;
};

} // namespace kestrova
