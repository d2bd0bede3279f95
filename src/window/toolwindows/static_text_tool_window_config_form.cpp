/*
 * Adds two rows, the text and the click command, above the inherited text settings of the dialog.
 * LoadConfig fills them from the window being configured and SaveConfig writes them back, each
 * after the base class has done its part. Typing in the text row updates the preview at once,
 * while the window gets both values only on SaveConfig.
 */
#include "window/toolwindows/static_text_tool_window_config_form.h"

#include "core/contracts/strings.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrova {

TStaticTextToolWindowConfigForm::TStaticTextToolWindowConfigForm(QWidget* owner,
                                                                 const TInstanceRef& instance,
                                                                 TBaseToolWindowForm* toolWindow)
    : TBaseTextToolWindowConfigForm(owner, instance, toolWindow) {
    auto* rows = new QFormLayout;
    edText = new QLineEdit(tsText);
    edText->setObjectName("edText");
    cbClickCommand = new QComboBox(tsText);
    cbClickCommand->setObjectName("cbClickCommand");
    cbClickCommand->setEditable(true);
    if (TRef<IStrings> commands = instance->GetCommandList())
        for (int32_t i = 0; i < commands->GetCount(); ++i)
            cbClickCommand->addItem(ToQString(commands->GetItem(i)));
    rows->addRow(ToQString(_("Text:")), edText);
    rows->addRow(ToQString(_("Click command:")), cbClickCommand);
    // Index 0 puts the rows above what the page already holds; the cast relies on tsText having a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(tsText->layout())->insertLayout(0, rows);
    connect(edText, &QLineEdit::textChanged, this,
            [this](const QString& text) { TextPreview().SetText(FromQString(text)); });
}

void TStaticTextToolWindowConfigForm::LoadConfig() {
    TBaseTextToolWindowConfigForm::LoadConfig();
    // The reference cast throws std::bad_cast if the dialog was opened on another window kind.
    auto& window = dynamic_cast<TStaticTextToolWindowForm&>(*ToolWindow());
    edText->setText(ToQString(window.Text()));
    cbClickCommand->setEditText(ToQString(window.ClickCommand));
}

void TStaticTextToolWindowConfigForm::SaveConfig() {
    TBaseTextToolWindowConfigForm::SaveConfig();
    auto& window = dynamic_cast<TStaticTextToolWindowForm&>(*ToolWindow());
    window.SetText(FromQString(edText->text()));
    window.ClickCommand = FromQString(cbClickCommand->currentText());
}

} // namespace kestrova
