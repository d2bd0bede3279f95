#pragma once
// TBaseTimeToolWindowConfigForm: the settings dialog of the time kinds: the time format
// (cbTimeFormat) and text format (edTextFormat), previewed live on the window's current time.

#include "window/toolwindows/base_text_tool_window_config_form.h"
#include "window/toolwindows/base_time_tool_window_form.h"

class QComboBox;
class QLineEdit;
class QTimer;

namespace kestrova {

class TBaseTimeToolWindowConfigForm : public TBaseTextToolWindowConfigForm {
    KESTROVA_FORM(TBaseTimeToolWindowConfigForm)
public:
    static constexpr int kPreviewInterval = 250; // ms

    TBaseTimeToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                  TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TBaseTimeToolWindowForm>(configObject, 3);
    }

    void FormCreate() override;
    void LoadConfig() override;
    void SaveConfig() override;

    // What every tick of the preview timer and each change of edTextFormat runs.
    void PreviewTick();

    TBaseTimeToolWindowForm& TimeWindow() const;

    QComboBox* cbTimeFormat = nullptr;
    QLineEdit* edTextFormat = nullptr;
    QTimer* timPreview = nullptr;
};

} // namespace kestrova
