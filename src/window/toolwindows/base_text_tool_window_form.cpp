/*
 * Hosts one text face in the window's main panel and passes loading, saving and height questions
 * on to it, after the base class has done its share.
 */
#include "window/toolwindows/base_text_tool_window_form.h"

#include "window/toolwindows/base_text_tool_window_config_form.h"

namespace kestrova {

// The face is created with pnlMain as its parent and is not deleted by this class.
TBaseTextToolWindowForm::TBaseTextToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance), m_face(new TToolWindowTextFace(pnlMain)) {}

// A font height of 20 with a border width of 3 gives 26.
int32_t TBaseTextToolWindowForm::TextRuleHeight(int fontHeight) const {
    return fontHeight + 2 * BorderWidth();
}

int32_t TBaseTextToolWindowForm::GetPreferredHeight() {
    return TextRuleHeight(m_face->FontHeight());
}

TBaseToolWindowConfigForm* TBaseTextToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TBaseTextToolWindowConfigForm(owner, Instance(), this));
}

// KeyPrefix must be set before this call and be the same when saving, or the face's keys will not
// be found again.
void TBaseTextToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::LoadConfig(category, section);
    m_face->LoadConfig(*Instance()->GetConfig(), category, section, KeyPrefix);
}

void TBaseTextToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::SaveConfig(category, section);
    m_face->SaveConfig(*Instance()->GetConfig(), category, section, KeyPrefix);
}

} // namespace kestrova
