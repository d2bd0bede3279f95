/*
 * Paints a button from stored colours, font and glyph list, and has its skin rewrite those values
 * when the state changes. State changes are recorded first, then ApplySkin passes the button to
 * the skin, which answers through the public setters; these store the value and request a repaint.
 * Without a skin the values set directly stay in force. Skin and image lists are held as plain
 * pointers, so they must outlive their use here.
 */
#include "gui/widgets/skinned_button.h"

#include "gui/icons/png_image_list.h"
#include "gui/qt_colors.h"
#include "gui/widgets/button_skin.h"

#include <QEnterEvent>
#include <QPainter>

namespace kestrova {

TSkinnedButton::TSkinnedButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void TSkinnedButton::SetSkin(const TALButtonSkin* skin, const TPNGImageList* images,
                             const TPNGImageList* disabledImages) {
    m_skin = skin;
    m_skinImages = images;
    m_skinDisabledImages = disabledImages;
    ApplySkin();
}

// The m_applying flag stops recursion: a SetActive call from within the skin still stores its
// value, but does not start a second pass.
void TSkinnedButton::ApplySkin() {
    if (!m_skin || m_applying)
        return;
    m_applying = true; // ApplyToButton sets Active, which would apply again
    m_skin->ApplyToButton(*this, m_active, m_skinImages, m_skinDisabledImages);
    m_applying = false;
}

void TSkinnedButton::SetTransparent(bool value) {
    if (m_transparent == value)
        return;
    m_transparent = value;
    update();
}

void TSkinnedButton::SetActive(bool value) {
    if (m_active == value)
        return;
    // Stored before ApplySkin, which passes m_active on to the skin.
    m_active = value;
    ApplySkin();
    update();
}

void TSkinnedButton::SetImageIndex(int value) {
    m_imageIndex = value;
    update();
}

void TSkinnedButton::SetImages(const TPNGImageList* images) {
    m_images = images;
    update();
}

void TSkinnedButton::SetColors(TColor background, TColor border) {
    m_background = background;
    m_border = border;
    update();
}

void TSkinnedButton::SetSkinFont(const TFontRecord& font) {
    m_font = font;
    update();
}

QSize TSkinnedButton::sizeHint() const {
    QFontMetrics metrics(FontRecordToQFont(m_font));
    QSize text = metrics.size(Qt::TextSingleLine, this->text());
    int glyph = m_images ? m_images->Size() : 0;
    // Adds 12 pixels across and 8 down for padding: text of 40 by 16 with a 16 pixel glyph gives
    // 68 by 24. Without an image list the glyph counts as 0.
    return QSize(text.width() + glyph + 12, std::max(text.height(), glyph) + 8);
}

void TSkinnedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    if (!m_transparent) {
        painter.fillRect(area, ColorToQColor(m_background));
        painter.setPen(ColorToQColor(m_border));
        // A one pixel pen draws the right and bottom lines just outside the given rectangle, so it
        // is shrunk by one to stay visible.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    QRect content = area.adjusted(3, 3, -3, -3);
    QImage glyph = m_images ? m_images->Image(m_imageIndex) : QImage();
    if (!glyph.isNull()) {
        const bool alone = text().isEmpty();
        // A glyph without text is centred; next to text it sits at the left, and the text is
        // centred in the space that remains after a gap of 3 pixels.
        QPoint at(alone ? content.left() + (content.width() - glyph.width()) / 2 : content.left(),
                  content.top() + (content.height() - glyph.height()) / 2);
        painter.drawImage(at, glyph);
        if (!alone)
            content.setLeft(at.x() + glyph.width() + 3);
    }
    if (!text().isEmpty()) {
        painter.setFont(FontRecordToQFont(m_font));
        painter.setPen(ColorToQColor(m_font.Color));
        painter.drawText(content, Qt::AlignCenter, text());
    }
}

void TSkinnedButton::enterEvent(QEnterEvent* event) {
    // Set before ApplySkin, so that a skin asking IsMouseOver gets the new state.
    m_mouseOver = true;
    ApplySkin();
    update();
    QAbstractButton::enterEvent(event);
}

void TSkinnedButton::leaveEvent(QEvent* event) {
    m_mouseOver = false;
    ApplySkin();
    update();
    QAbstractButton::leaveEvent(event);
}

void TSkinnedButton::changeEvent(QEvent* event) {
    // Enabling and disabling can also come from a parent widget, and this event reports both
    // cases.
    if (event->type() == QEvent::EnabledChange)
        ApplySkin();
    QAbstractButton::changeEvent(event);
}

} // namespace kestrova
