#pragma once
// TImageToolWindowConfigForm: chooses the picture file (every picture format the program reads)
// and shows it; SaveConfig hands the file name to the window, which loads it.

#include "gui/toolwindows/base_tool_window_config_form.h"
#include "window/toolwindows/image_tool_window_form.h"

namespace kestrova {

class TImageToolWindowConfigForm : public TBaseToolWindowConfigForm {
    KESTROVA_FORM(TImageToolWindowConfigForm)
public:
    TImageToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                               TBaseToolWindowForm* toolWindow);
    static int32_t SupportsObject(const TRef<IInterface>& configObject) {
        return SupportsToolWindow<TImageToolWindowForm>(configObject, 2);
    }

    void LoadConfig() override;
    void SaveConfig() override;

    // Shows the file in the preview; false when it is no readable picture.
    bool LoadPreview(const std::string& fileName);
    // The open dialog's filter: every picture format the program reads.
    static QString PictureFilter();

    std::string Filename;
    QPushButton* btnLoad = nullptr;
    QLabel* imgPreview = nullptr;
};

} // namespace kestrova
