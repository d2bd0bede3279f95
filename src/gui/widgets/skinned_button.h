#pragma once
// A small graphic button painted from a skin: background, border, font and a glyph from an
// image list. It knows whether it is "Active" and whether the mouse is over it, and asks its
// skin (when given) for the look of the state it is in whenever that changes.

#include "core/contracts/configuration.h"

#include <QAbstractButton>

namespace kestrova {

class TALButtonSkin;
class TPNGImageList;

class TSkinnedButton : public QAbstractButton {
public:
    explicit TSkinnedButton(QWidget* parent = nullptr);

    // The skin that sets the look from now on, with the glyph lists it hands over; the
    // button does not own them.
    void SetSkin(const TALButtonSkin* skin, const TPNGImageList* images = nullptr,
                 const TPNGImageList* disabledImages = nullptr);
    bool Active() const { return m_active; }
    void SetActive(bool value);
    bool IsMouseOver() const { return m_mouseOver; }
    int ImageIndex() const { return m_imageIndex; }
    // A transparent button paints neither background nor border: its parent shows through.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    void SetImageIndex(int value);

    // What ApplyToButton sets.
    void SetImages(const TPNGImageList* images);
    const TPNGImageList* Images() const { return m_images; }
    void SetColors(TColor background, TColor border);
    void SetSkinFont(const TFontRecord& font);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplySkin();

    const TALButtonSkin* m_skin = nullptr;
    const TPNGImageList* m_skinImages = nullptr;
    const TPNGImageList* m_skinDisabledImages = nullptr;
    const TPNGImageList* m_images = nullptr;
    bool m_active = false;
    bool m_mouseOver = false;
    bool m_applying = false;
    bool m_transparent = false;
    int m_imageIndex = -1;
    TColor m_background = 0xFFFFFF;
    TColor m_border = 0x808080;
    TFontRecord m_font{"Tahoma", 14, 0, 0};
};

} // namespace kestrova
