/*
 * Lets the user try a font, background colour and alignment on a sample memo before the window
 * takes them. The three Preview fields hold the state: LoadConfig fills them from the window, the
 * buttons change them, ShowPreview draws them, and SaveConfig passes them to the window's setters.
 */
#include "window/toolwindows/comment_viewer_tool_window_config_form.h"

#include "gui/qt_text.h"
#include "window/toolwindows/tool_window_dialog_pages.h"
#include "window/toolwindows/text_look_editor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kestrova {

TCommentViewerToolWindowConfigForm::TCommentViewerToolWindowConfigForm(
    QWidget* owner, const TInstanceRef& instance, TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    QVBoxLayout* layout = InsertToolWindowPage(*pcMain, 0, _("Comment"));
    QWidget* page = layout->parentWidget();
    memPreview = new QTextEdit(page);
    memPreview->setObjectName("memPreview");
    memPreview->setPlainText(ToQString(_("Comment")));
    layout->addWidget(memPreview);
    auto* buttons = new QHBoxLayout;
    btnFont = new QPushButton(ToQString(_("Font...")), page);
    btnBackgroundColor = new QPushButton(ToQString(_("Background color...")), page);
    buttons->addWidget(btnFont);
    buttons->addWidget(btnBackgroundColor);
    layout->addLayout(buttons);
    auto* alignments = new QHBoxLayout;
    rbLeft = new QRadioButton(ToQString(_("Left")), page);
    rbCenter = new QRadioButton(ToQString(_("Center")), page);
    rbRight = new QRadioButton(ToQString(_("Right")), page);
    for (QRadioButton* button : {rbLeft, rbCenter, rbRight}) {
        alignments->addWidget(button);
        // A switch between two buttons fires toggled for the one going off and the one going on;
        // the former is dropped, so the memo is redrawn once.
        connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
            if (!on)
                return;
            // The stored codes do not follow the order on screen: left is 0, right 1 and center 2.
            PreviewAlignment = button == rbLeft ? 0 : button == rbRight ? 1 : 2;
            ShowPreview();
        });
    }
    layout->addLayout(alignments);
    connect(btnFont, &QPushButton::clicked, this, [this] {
        if (ChooseToolWindowFont(this, PreviewFont) && ChooseToolWindowColor(this, PreviewFont.Color))
            ShowPreview();
    });
    connect(btnBackgroundColor, &QPushButton::clicked, this, [this] {
        if (ChooseToolWindowColor(this, PreviewColor))
            ShowPreview();
    });
}

void TCommentViewerToolWindowConfigForm::ShowPreview() {
    // The window draws its own memo with the same function, so both get the same treatment for the
    // same values.
    ApplyMemoLook(*memPreview, PreviewFont, PreviewColor, PreviewAlignment);
}

void TCommentViewerToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    auto& window = dynamic_cast<TCommentViewerToolWindowForm&>(*ToolWindow());
    PreviewFont = window.MemoFont();
    PreviewColor = window.MemoColor();
    // Checking the button below can run its toggled handler, which redraws with the font and
    // colour, so those are loaded first.
    PreviewAlignment = window.MemoAlignment();
    (PreviewAlignment == 1 ? rbRight : PreviewAlignment == 2 ? rbCenter : rbLeft)->setChecked(true);
    // Still needed when that button was already checked, as no signal is sent then.
    ShowPreview();
}

void TCommentViewerToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    auto& window = dynamic_cast<TCommentViewerToolWindowForm&>(*ToolWindow());
    window.SetMemoFont(PreviewFont);
    window.SetMemoColor(PreviewColor);
    window.SetMemoAlignment(PreviewAlignment);
}

} // namespace kestrova
