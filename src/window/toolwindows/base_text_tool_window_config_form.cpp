#include "window/toolwindows/base_text_tool_window_config_form.h"

#include "gui/qt_text.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TBaseTextToolWindowConfigForm::TBaseTextToolWindowConfigForm(QWidget* owner,
                                                             const TInstanceRef& instance,
                                                             TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    tsText = new QWidget(pcMain);
    pcMain->insertTab(0, tsText, ToQString(_("Text")));
    pcMain->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(tsText);
    gbText = new TTextLookEditor(ToQString(_("Text properties")), "pnlTextPreview", tsText);
    layout->addWidget(gbText);
    layout->addStretch();
}

TBaseTextToolWindowForm& TBaseTextToolWindowConfigForm::TextWindow() const {
    return dynamic_cast<TBaseTextToolWindowForm&>(*ToolWindow());
}

void TBaseTextToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    gbText->LoadFrom(TextWindow().Face());
}

void TBaseTextToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    gbText->SaveTo(TextWindow().Face());
}

} // namespace kestrova
