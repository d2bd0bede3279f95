#pragma once
// TStaticTextToolWindowConfigForm: the text dialog plus the text (edText, previewed live) and the
// click command (cbClickCommand, offering the instance's command list).

#include "window/toolwindows/base_text_tool_window_config_form.h"
#include "window/toolwindows/static_text_tool_window_form.h"

class QComboBox;
class QLineEdit;

namespace kestrova {

class TStaticTextToolWindowConfigForm : public TBaseTextToolWindowConfigForm {
    KESTROVA_FORM(TStaticTextToolWindowConfigForm)
public:
    TStaticTextToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                    TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TStaticTextToolWindowForm>(configObject, 3);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    QLineEdit* edText = nullptr;
    QComboBox* cbClickCommand = nullptr;
};

} // namespace kestrova
