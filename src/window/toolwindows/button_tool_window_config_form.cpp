/*
 * Edits a button window's caption, font and actions on copies. LoadConfig fills them from the
 * window, the preview button shows caption and font as they change, and SaveConfig hands them to
 * the window. LoadConfig has to run first, since it is what gives m_actions its list.
 */
#include "window/toolwindows/button_tool_window_config_form.h"

#include "editors/edit_action_list_form.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "window/toolwindows/text_look_editor.h"
#include "window/toolwindows/tool_window_dialog_pages.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TButtonToolWindowConfigForm::TButtonToolWindowConfigForm(QWidget* owner,
                                                         const TInstanceRef& instance,
                                                         TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    QVBoxLayout* layout = InsertToolWindowPage(*pcMain, 0, _("Button"));
    QWidget* page = layout->parentWidget();
    btnPreview = new QPushButton(page);
    btnPreview->setObjectName("btnPreview");
    layout->addWidget(btnPreview);
    auto* rows = new QFormLayout;
    edText = new QLineEdit(page);
    edText->setObjectName("edText");
    rows->addRow(ToQString(_("Text:")), edText);
    btnFont = new QPushButton(ToQString(_("Font...")), page);
    rows->addRow(btnFont);
    layout->addLayout(rows);
    layout->addStretch();
    m_editor = InsertActionListPage(*pcMain, 1, _("Actions"), instance);
    // The caption reaches the preview through this signal, also when LoadConfig sets the field, so
    // ShowPreview deals with font and colour alone.
    connect(edText, &QLineEdit::textChanged, this, [this](const QString& text) {
        btnPreview->setText(text);
    });
    connect(btnFont, &QPushButton::clicked, this, [this] {
        // The colour is asked for only if the font call returns true; the preview is redrawn when
        // both do.
        if (ChooseToolWindowFont(this, PreviewFont) && ChooseToolWindowColor(this, PreviewFont.Color))
            ShowPreview();
    });
}

void TButtonToolWindowConfigForm::ShowPreview() {
    btnPreview->setFont(FontRecordToQFont(PreviewFont));
    // A QFont has no colour, so it goes into the palette, which is taken from the button so that
    // its other roles stay as they are.
    QPalette palette = btnPreview->palette();
    palette.setColor(QPalette::ButtonText, ColorToQColor(PreviewFont.Color));
    btnPreview->setPalette(palette);
}

void TButtonToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    // A tool window of another kind makes this cast throw std::bad_cast.
    auto& window = dynamic_cast<TButtonToolWindowForm&>(*ToolWindow());
    PreviewFont = window.ButtonFont();
    edText->setText(ToQString(window.ButtonCaption()));
    ShowPreview();
    m_actions = window.Actions().Copy();
    m_editor->SetActionList(m_actions);
}

void TButtonToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    auto& window = dynamic_cast<TButtonToolWindowForm&>(*ToolWindow());
    window.SetButtonFont(PreviewFont);
    window.SetButtonCaption(FromQString(edText->text()));
    window.Actions().Assign(m_actions);
}

} // namespace kestrova
