#pragma once
// TToolWindowTextFace: one text panel of a tool window (pnlMain of the text kinds, pnlOffAir of
// the on-air kinds): its text, font, background colour and alignment, and those three stored
// under a key prefix (font keys prefix + "FontName" ..., prefix + "BackgroundColor",
// prefix + "Alignment"). GUI thread only.

#include "core/contracts/configuration.h"

#include <QObject>

#include <functional>
#include <string>

class QLabel;
class QWidget;

namespace kestrova {

// Alignments of a text: 0 "Left", 1 "Right", 2 "Center".
inline constexpr int32_t kTextAlignLeft = 0;
inline constexpr int32_t kTextAlignRight = 1;
inline constexpr int32_t kTextAlignCenter = 2;

// The height in pixels of a font of that many points on the primary screen.
int FontPointsToPixels(int32_t points);

class TToolWindowTextFace : public QObject {
public:
    // Fills panel with a label that shows the text.
    explicit TToolWindowTextFace(QWidget* panel);

    QWidget* Panel() const { return m_panel; }
    QLabel* Label() const { return m_label; }

    std::string Text() const;
    void SetText(const std::string& value);
    const TFontRecord& Font() const { return m_font; }
    void SetFont(const TFontRecord& value);
    TColor BackgroundColor() const { return m_background; }
    void SetBackgroundColor(TColor value);
    int32_t Alignment() const { return m_alignment; }
    void SetAlignment(int32_t value);
    // The absolute font height in pixels.
    int FontHeight() const { return FontPointsToPixels(m_font.Size); }

    // An alignment text other than "Left", "Right" or "Center" keeps the alignment.
    void LoadConfig(IConfiguration& config, const std::string& category,
                    const std::string& section, const std::string& prefix);
    void SaveConfig(IConfiguration& config, const std::string& category,
                    const std::string& section, const std::string& prefix) const;
    // Font, colour and alignment of another face.
    void AssignLook(const TToolWindowTextFace& source);

    // A press of the left button on the panel, and a double click on it.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel;
    QLabel* m_label;
    TFontRecord m_font;
    TColor m_background;
    int32_t m_alignment = kTextAlignCenter;
};

} // namespace kestrova
