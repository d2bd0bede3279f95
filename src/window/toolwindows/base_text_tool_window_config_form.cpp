/*
 * Puts a text look editor on the dialog's first page and passes the look between it and the face
 * of the tool window, after the base class has handled the common settings.
 */
#include "window/toolwindows/base_text_tool_window_config_form.h"

#include "gui/qt_text.h"
#include "window/toolwindows/tool_window_dialog_pages.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TBaseTextToolWindowConfigForm::TBaseTextToolWindowConfigForm(QWidget* owner,
                                                             const TInstanceRef& instance,
                                                             TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    QVBoxLayout* layout = InsertToolWindowPage(*pcMain, 0, _("Text"));
    tsText = layout->parentWidget();
    gbText = new TTextLookEditor(ToQString(_("Text properties")), "pnlTextPreview", tsText);
    layout->addWidget(gbText);
    // The stretch takes up the spare height, so the editor stays at the top of the page.
    layout->addStretch();
}

// Throws std::bad_cast if the dialog belongs to a window that is not a text kind.
TBaseTextToolWindowForm& TBaseTextToolWindowConfigForm::TextWindow() const {
    return dynamic_cast<TBaseTextToolWindowForm&>(*ToolWindow());
}

void TBaseTextToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    gbText->LoadFrom(TextWindow().Face());
}

void TBaseTextToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    // Writes to the window's live face.
    gbText->SaveTo(TextWindow().Face());
}

} // namespace kestrova
