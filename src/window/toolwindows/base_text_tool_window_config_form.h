#pragma once
// TBaseTextToolWindowConfigForm: the settings dialog of the text kinds: font, background colour
// and alignment of the window's text, on a preview panel (pnlTextPreview).

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/toolwindows/base_text_tool_window_form.h"
#include "window/toolwindows/text_look_editor.h"

namespace kestrova {

class TBaseTextToolWindowConfigForm : public TBaseToolWindowConfigForm {
    KESTROVA_FORM(TBaseTextToolWindowConfigForm)
public:
    TBaseTextToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                  TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TBaseTextToolWindowForm>(configObject, 2);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    TBaseTextToolWindowForm& TextWindow() const;
    TToolWindowTextFace& TextPreview() { return gbText->Preview(); }

    QWidget* tsText = nullptr;
    TTextLookEditor* gbText = nullptr;
};

} // namespace kestrova
