#pragma once
// TBaseTextToolWindowForm: a tool window that shows one text in pnlMain, with the text's font,
// background colour and alignment stored under KeyPrefix. Its height follows the font: the font
// height plus the margins around pnlMain.

#include "gui/toolwindows/base_tool_window_form.h"
#include "window/toolwindows/tool_window_text_face.h"

namespace kestrova {

class TBaseTextToolWindowForm : public TBaseToolWindowForm {
    KESTROVA_FORM(TBaseTextToolWindowForm)
public:
    TBaseTextToolWindowForm(QWidget* owner, const TInstanceRef& instance);

    int32_t GetPreferredHeight() override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    TToolWindowTextFace& Face() { return *m_face; }
    std::string Text() const { return m_face->Text(); }
    void SetText(const std::string& value) { m_face->SetText(value); }

    // Put in front of the three keys of the face ("OnAir" in the on-air kinds).
    std::string KeyPrefix;

protected:
    // The text rule: font height plus the top and bottom margins of pnlMain.
    int32_t TextRuleHeight(int fontHeight) const;

private:
    TToolWindowTextFace* m_face;
};

} // namespace kestrova
