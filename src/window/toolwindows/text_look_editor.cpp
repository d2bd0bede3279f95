/*
 * Lets the user edit the look of a text face on a preview without touching the real face. LoadFrom
 * copies a face into the preview, the buttons and radio buttons change only that preview, and
 * SaveTo copies the resulting look back. The two Choose functions wrap the Qt dialogs and report a
 * cancel as false, leaving their argument unchanged.
 */
#include "window/toolwindows/text_look_editor.h"

#include "core/translate.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrova {

TTextLookEditor::TTextLookEditor(const QString& title, const QString& previewName, QWidget* parent)
    : QGroupBox(title, parent) {
    auto* layout = new QVBoxLayout(this);
    pnlTextPreview = new QWidget(this);
    // The name must be set before the face is made, because the face derives its label's object
    // name from it.
    pnlTextPreview->setObjectName(previewName);
    pnlTextPreview->setMinimumHeight(40);
    m_preview = new TToolWindowTextFace(pnlTextPreview);
    layout->addWidget(pnlTextPreview);
    auto* buttons = new QHBoxLayout;
    btnFont = new QPushButton(ToQString(_("Font...")), this);
    btnFontColor = new QPushButton(ToQString(_("Font color...")), this);
    btnBackgroundColor = new QPushButton(ToQString(_("Background color...")), this);
    buttons->addWidget(btnFont);
    buttons->addWidget(btnFontColor);
    buttons->addWidget(btnBackgroundColor);
    layout->addLayout(buttons);
    auto* alignments = new QHBoxLayout;
    rbLeft = new QRadioButton(ToQString(_("Left")), this);
    rbCenter = new QRadioButton(ToQString(_("Center")), this);
    rbRight = new QRadioButton(ToQString(_("Right")), this);
    alignments->addWidget(rbLeft);
    alignments->addWidget(rbCenter);
    alignments->addWidget(rbRight);
    layout->addLayout(alignments);
    connect(btnFont, &QPushButton::clicked, this, [this] {
        TFontRecord font = m_preview->Font();
        if (ChooseToolWindowFont(this, font))
            m_preview->SetFont(font);
    });
    connect(btnFontColor, &QPushButton::clicked, this, [this] {
        // The text colour is part of the font record, so it goes through SetFont; the dialog edits
        // a local copy that is dropped on cancel.
        TFontRecord font = m_preview->Font();
        if (ChooseToolWindowColor(this, font.Color))
            m_preview->SetFont(font);
    });
    connect(btnBackgroundColor, &QPushButton::clicked, this, [this] {
        TColor color = m_preview->BackgroundColor();
        if (ChooseToolWindowColor(this, color))
            m_preview->SetBackgroundColor(color);
    });
    // toggled also fires for the button being switched off, so only the one switched on may set
    // the alignment.
    connect(rbLeft, &QRadioButton::toggled, this,
            [this](bool on) { if (on) m_preview->SetAlignment(kTextAlignLeft); });
    connect(rbCenter, &QRadioButton::toggled, this,
            [this](bool on) { if (on) m_preview->SetAlignment(kTextAlignCenter); });
    connect(rbRight, &QRadioButton::toggled, this,
            [this](bool on) { if (on) m_preview->SetAlignment(kTextAlignRight); });
}

// Checking a button fires its toggled handler, which sets the same alignment on the preview again
// without further effect. A value that is neither left nor right checks rbCenter.
void TTextLookEditor::SetAlignment(int32_t value) {
    m_preview->SetAlignment(value);
    (value == kTextAlignLeft ? rbLeft : value == kTextAlignRight ? rbRight : rbCenter)
        ->setChecked(true);
}

void TTextLookEditor::LoadFrom(const TToolWindowTextFace& face) {
    m_preview->AssignLook(face);
    // AssignLook carries font, colour and alignment but not the text, so the text is copied
    // separately.
    m_preview->SetText(face.Text());
    SetAlignment(face.Alignment());
}

void TTextLookEditor::SaveTo(TToolWindowTextFace& face) const { face.AssignLook(*m_preview); }

bool ChooseToolWindowFont(QWidget* parent, TFontRecord& font) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontRecordToQFont(font), parent);
    if (!ok)
        return false;
    font.Name = FromQString(chosen.family());
    // Qt answers -1 for a font sized in pixels; the former point size is then kept.
    if (chosen.pointSize() > 0)
        font.Size = chosen.pointSize();
    // One bit per style: bold 1, italic 2, underline 4, strikeout 8, so bold and underlined gives
    // 5. The record's colour is not touched here.
    font.Style = (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0) |
                 (chosen.strikeOut() ? 8 : 0);
    return true;
}

bool ChooseToolWindowColor(QWidget* parent, TColor& color) {
    const QColor chosen = QColorDialog::getColor(ColorToQColor(color), parent);
    // QColorDialog answers an invalid colour when it is cancelled.
    if (!chosen.isValid())
        return false;
    color = QColorToColor(chosen);
    return true;
}

} // namespace kestrova
