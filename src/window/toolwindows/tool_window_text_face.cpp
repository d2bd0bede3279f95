/*
 * Draws a text on a panel through a label that fills it, and reports left clicks on either widget
 * through callbacks. The font, background and alignment are held in fields, and their setters
 * update field and widget together, so that saving, copying and the getters can rely on the fields
 * alone. Loading goes through the same setters.
 */
#include "window/toolwindows/tool_window_text_face.h"

#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/toolwindows/base_tool_window_config_form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>

namespace kestrova {

namespace {

// Indexed by the kTextAlign constants, so the order must stay left, right, center.
constexpr Qt::Alignment kTextFaceAlignments[] = {Qt::AlignLeft | Qt::AlignVCenter,
                                                 Qt::AlignRight | Qt::AlignVCenter,
                                                 Qt::AlignCenter};

} // namespace

int FontPointsToPixels(int32_t points) {
    // Used when there is no primary screen.
    int dpi = 96;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dpi = static_cast<int>(screen->logicalDotsPerInchY());
    // Adding 36, half of 72, rounds to the nearest pixel: 14 points at 96 dpi give (1344 + 36) /
    // 72 = 19. Widening to 64 bits first keeps abs and the product from overflowing.
    return static_cast<int>((std::abs(static_cast<int64_t>(points)) * dpi + 36) / 72);
}

TToolWindowTextFace::TToolWindowTextFace(QWidget* panel)
    : QObject(panel), m_panel(panel), m_font{"Liberation Sans", 14, 1, 0},
      m_background(QColorToColor(panel->palette().color(QPalette::Window))) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(panel);
    m_label->setObjectName(panel->objectName() + "Text");
    m_label->setWordWrap(false);
    layout->addWidget(m_label);
    // Without this Qt does not paint a child panel's own Window colour, and SetBackgroundColor
    // would have no visible effect.
    panel->setAutoFillBackground(true);
    // The label covers the panel and receives the mouse events first, so both widgets are watched.
    panel->installEventFilter(this);
    m_label->installEventFilter(this);
    // Pushes the initial field values to the widgets.
    SetFont(m_font);
    SetAlignment(m_alignment);
    SetBackgroundColor(m_background);
}

std::string TToolWindowTextFace::Text() const { return FromQString(m_label->text()); }

void TToolWindowTextFace::SetText(const std::string& value) {
    m_label->setText(ToQString(value));
}

void TToolWindowTextFace::SetFont(const TFontRecord& value) {
    m_font = value;
    m_label->setFont(FontRecordToQFont(value));
    QPalette palette = m_label->palette();
    // QLabel draws its text in the WindowText colour; the font itself carries no colour.
    palette.setColor(QPalette::WindowText, ColorToQColor(value.Color));
    m_label->setPalette(palette);
}

void TToolWindowTextFace::SetBackgroundColor(TColor value) {
    m_background = value;
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, ColorToQColor(value));
    m_panel->setPalette(palette);
}

void TToolWindowTextFace::SetAlignment(int32_t value) {
    // Keeps the table index in range; any other value leaves the alignment unchanged.
    if (value < kTextAlignLeft || value > kTextAlignCenter)
        return;
    m_alignment = value;
    m_label->setAlignment(kTextFaceAlignments[value]);
}

void TToolWindowTextFace::LoadConfig(IConfiguration& config, const std::string& category,
                                     const std::string& section, const std::string& prefix) {
    // The read starts from a copy of the current font, and the colour and alignment reads likewise
    // pass the current values as defaults.
    TFontRecord font = m_font;
    config.ReadFont(category, section, prefix, font);
    SetFont(font);
    SetBackgroundColor(config.ReadColor(category, section, prefix + "BackgroundColor", m_background));
    SetAlignment(TextToAlignment(
        config.ReadString(category, section, prefix + "Alignment", AlignmentToText(m_alignment)),
        m_alignment));
}

void TToolWindowTextFace::SaveConfig(IConfiguration& config, const std::string& category,
                                     const std::string& section, const std::string& prefix) const {
    config.WriteFont(category, section, prefix, m_font);
    config.WriteColor(category, section, prefix + "BackgroundColor", m_background);
    config.WriteString(category, section, prefix + "Alignment", AlignmentToText(m_alignment));
}

// The text and the callbacks stay those of this face.
void TToolWindowTextFace::AssignLook(const TToolWindowTextFace& source) {
    SetFont(source.m_font);
    SetBackgroundColor(source.m_background);
    SetAlignment(source.m_alignment);
}

bool TToolWindowTextFace::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == m_panel || watched == m_label) &&
        (type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton && OnDblClick) {
            OnDblClick();
            // Answering true ends the event here, so a click handled on the label does not go on
            // to the panel and run the callback twice.
            return true;
        }
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && OnClick) {
            OnClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrova
