#include "window/toolwindows/button_tool_window_config_form.h"

#include "editors/edit_action_list_form.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "window/toolwindows/text_look_editor.h"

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
    auto* page = new QWidget(pcMain);
    pcMain->insertTab(0, page, ToQString(_("Button")));
    auto* layout = new QVBoxLayout(page);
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
    auto* actionsPage = new QWidget(pcMain);
    pcMain->insertTab(1, actionsPage, ToQString(_("Actions")));
    auto* actionsLayout = new QVBoxLayout(actionsPage);
    m_editor = RunFormCreate(new TEditActionListForm(actionsPage, instance));
    m_editor->EmbedIn(actionsPage);
    actionsLayout->addWidget(m_editor);
    pcMain->setCurrentIndex(0);
    connect(edText, &QLineEdit::textChanged, this, [this](const QString& text) {
        btnPreview->setText(text);
    });
    connect(btnFont, &QPushButton::clicked, this, [this] {
        if (ChooseToolWindowFont(this, PreviewFont) && ChooseToolWindowColor(this, PreviewFont.Color))
            ShowPreview();
    });
}

void TButtonToolWindowConfigForm::ShowPreview() {
    btnPreview->setFont(FontRecordToQFont(PreviewFont));
    QPalette palette = btnPreview->palette();
    palette.setColor(QPalette::ButtonText, ColorToQColor(PreviewFont.Color));
    btnPreview->setPalette(palette);
}

void TButtonToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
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
