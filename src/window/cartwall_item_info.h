#pragma once
// TCartwallItemInfo: one tile of the free-layout cart wall view: its content form on the tile
// panel and nine resize handles around it. It lays the tile out from its bounds in page units,
// and a handle dragged with the mouse writes the new bounds back to the tile in page units.
// GUI thread only.

#include "core/contracts/liquid_cartwall.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <array>

class QWidget;

namespace kestrova {

class TLiquidCartPlayerForm;

// Page units and pixels: with the page's virtual size W x H over a panel of CW x CH pixels, a
// tile's pixel bounds are its page bounds scaled by CW / W and CH / H, each rounded half to even.
struct TLiquidCartwallScale {
    int pageWidth = 1;
    int pageHeight = 1;
    int panelWidth = 0;
    int panelHeight = 0;

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    int ToUnitsX(int pixels) const;
    int ToUnitsY(int pixels) const;
    bool Valid() const { return pageWidth > 0 && pageHeight > 0 && panelWidth > 0 && panelHeight > 0; }
};

class TCartwallItemInfo : public QObject {
public:
    static constexpr int kHandleCount = 9;
    static constexpr int kCentreHandle = 8;

    // The content form is made on panel and shown; the handles are made hidden.
    TCartwallItemInfo(const TInstanceRef& instance, const TRef<ILiquidCartwallItem>& item,
                      QWidget* panel, const TRef<ILiquidCartwallModule>& module);
    ~TCartwallItemInfo() override;

    // Places the tile from its bounds in page units on the panel, then its handles.
    void Layout(const TLiquidCartwallScale& scale);
    void SetHandlesVisible(bool visible);

    const TRef<ILiquidCartwallItem>& Item() const { return m_item; }
    TLiquidCartPlayerForm* Player() const { return m_player; }
    QWidget* Handle(int index) const { return m_handles.at(static_cast<size_t>(index)); }

    // Where each handle goes round the tile's pixel bounds: 2 pixels up and left of its point
    // (the centre handle 4), 5 x 5 pixels (the centre 8 x 8).
    static std::array<QRect, kHandleCount> HandleRects(const QRect& tile);
    // The bounds a drag of the handle by delta pixels gives a tile that had bounds at the press.
    static QRect DraggedBounds(int handle, const QRect& bounds, QPoint delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int HandleIndex(QObject* watched) const;
    void PlaceHandles();
    void DragTo(QPoint cursor);

    TInstanceRef m_instance;
    TRef<ILiquidCartwallItem> m_item;
    TRef<ILiquidCartwallModule> m_module;
    QWidget* m_panel;
    TLiquidCartPlayerForm* m_player = nullptr;
    std::array<QWidget*, kHandleCount> m_handles{};
    TLiquidCartwallScale m_scale;
    // The drag of a handle: which, the cursor on the panel and the tile's bounds at the press.
    int m_dragHandle = -1;
    QPoint m_pressCursor;
    QRect m_pressBounds;
};

} // namespace kestrova
