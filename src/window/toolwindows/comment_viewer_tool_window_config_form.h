#pragma once
// TCommentViewerToolWindowConfigForm: font, background colour and alignment of the comment memo,
// on a preview memo.

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/toolwindows/comment_viewer_tool_window_form.h"

class QRadioButton;

namespace kestrova {

class TCommentViewerToolWindowConfigForm : public TBaseToolWindowConfigForm {
    KESTROVA_FORM(TCommentViewerToolWindowConfigForm)
public:
    TCommentViewerToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                       TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TCommentViewerToolWindowForm>(configObject, 2);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    // The look shown on the preview memo.
    TFontRecord PreviewFont;
    TColor PreviewColor = 0;
    int32_t PreviewAlignment = 0;
    void ShowPreview();

    QTextEdit* memPreview = nullptr;
    QPushButton* btnFont = nullptr;
    QPushButton* btnBackgroundColor = nullptr;
    QRadioButton* rbLeft = nullptr;
    QRadioButton* rbCenter = nullptr;
    QRadioButton* rbRight = nullptr;
};

} // namespace kestrova
