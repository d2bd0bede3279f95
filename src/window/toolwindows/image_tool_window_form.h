#pragma once
// TImageToolWindowForm ("Image"): a picture from a file, as high as the picture. A file that is
// no readable picture keeps the picture shown before and is logged as a warning.

#include "gui/toolwindows/base_tool_window_form.h"

#include <QImage>

class QLabel;

namespace kestrova {

class TImageToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TImageToolWindowForm)
public:
    TImageToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "Image"; }
    static std::string GetClassDescription() { return _("Image"); }

    std::string GetCaption() override;
    int32_t GetPreferredHeight() override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // Sets Filename and shows its picture; false (logged) when it cannot be read.
    bool LoadPicture(const std::string& fileName);
    const QImage& Picture() const { return m_picture; }

    std::string Filename;
    QLabel* imgImage = nullptr;

private:
    QImage m_picture;
};

} // namespace kestrova
