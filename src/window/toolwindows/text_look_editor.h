#pragma once
// TTextLookEditor: the group of a settings dialog that edits one text face: font (font dialog),
// background colour (colour dialog) and alignment (three radio buttons), shown on a preview
// panel. GUI thread only.

#include "window/toolwindows/tool_window_text_face.h"

#include <QGroupBox>

class QPushButton;
class QRadioButton;

namespace kestrova {

// The font dialog preset to font; on OK font takes the chosen name, size and style.
bool ChooseToolWindowFont(QWidget* parent, TFontRecord& font);
// The colour dialog preset to color; on OK color is the chosen one.
bool ChooseToolWindowColor(QWidget* parent, TColor& color);

class TTextLookEditor : public QGroupBox {
public:
    TTextLookEditor(const QString& title, const QString& previewName, QWidget* parent);

    TToolWindowTextFace& Preview() { return *m_preview; }
    // Shows the look and text of face.
    void LoadFrom(const TToolWindowTextFace& face);
    // Gives face the look of the preview.
    void SaveTo(TToolWindowTextFace& face) const;
    // Sets the alignment of the preview and checks its radio button.
    void SetAlignment(int32_t value);

    QWidget* pnlTextPreview = nullptr;
    QPushButton* btnFont = nullptr;
    QPushButton* btnFontColor = nullptr;
    QPushButton* btnBackgroundColor = nullptr;
    QRadioButton* rbLeft = nullptr;
    QRadioButton* rbCenter = nullptr;
    QRadioButton* rbRight = nullptr;

private:

    TToolWindowTextFace* m_preview;
};

} // namespace kestrova
