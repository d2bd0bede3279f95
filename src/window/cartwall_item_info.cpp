/*
 * Shows one cart wall tile on a panel and lets the mouse move or resize it through nine handles.
 * Layout reads the item's bounds in page units, scales them to pixels for the content form and
 * puts the handles round it. A press on a handle records the cursor and the tile's pixel bounds;
 * each move derives new bounds from that record, writes them to the item in page units and lays
 * the tile out again. The scale of the last Layout serves the drag too, so nothing can be dragged
 * before a Layout with a valid scale.
 */
#include "window/cartwall_item_info.h"

#include "window/liquid_cart_player_form.h"
#include "window/window_errors.h"

#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace kestrova {

namespace {

// Rounding half to even, as the layout's arithmetic has always rounded.
int LiquidRound(double value) {
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(value));
}

// Indexed by handle: 0 is the top left corner, then clockwise to 7 at the middle of the left edge,
// and 8 is the centre. Opposite handles share a cursor.
constexpr std::array<Qt::CursorShape, TCartwallItemInfo::kHandleCount> kLiquidHandleCursors = {
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
    Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
    Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeAllCursor};

} // namespace

// The product is taken in double, so it neither overflows int nor loses its fraction before
// rounding. With a page 1000 wide on 500 pixels, 25 units give 12.5 and so 12 pixels.
int TLiquidCartwallScale::ToPixelsX(int units) const {
    return LiquidRound(static_cast<double>(units) * panelWidth / pageWidth);
}
int TLiquidCartwallScale::ToPixelsY(int units) const {
    return LiquidRound(static_cast<double>(units) * panelHeight / pageHeight);
}
// The way back is not exact: in that same example 12 pixels give 24 units, not 25. It divides by
// the panel size, so the scale must be Valid.
int TLiquidCartwallScale::ToUnitsX(int pixels) const {
    return LiquidRound(static_cast<double>(pixels) * pageWidth / panelWidth);
}
int TLiquidCartwallScale::ToUnitsY(int pixels) const {
    return LiquidRound(static_cast<double>(pixels) * pageHeight / panelHeight);
}

TCartwallItemInfo::TCartwallItemInfo(const TInstanceRef& instance,
                                     const TRef<ILiquidCartwallItem>& item, QWidget* panel,
                                     const TRef<ILiquidCartwallModule>& module)
    : m_instance(instance), m_item(item), m_module(module), m_panel(panel) {
    m_player = RunFormCreate(new TLiquidCartPlayerForm(panel, item, instance));
    m_player->EmbedIn(panel);
    m_player->show();
    // The handles are children of the panel, not of the content form, because they stick out over
    // the tile's edge and a child widget is clipped to its parent. They have no useful position
    // until PlaceHandles runs.
    for (int i = 0; i < kHandleCount; ++i) {
        auto* handle = new QWidget(panel);
        const int size = i == kCentreHandle ? 8 : 5;
        handle->setFixedSize(size, size);
        handle->setAutoFillBackground(true);
        QPalette colors = handle->palette();
        colors.setColor(QPalette::Window, Qt::black);
        handle->setPalette(colors);
        handle->setCursor(kLiquidHandleCursors[static_cast<size_t>(i)]);
        handle->hide();
        handle->installEventFilter(this);
        m_handles[static_cast<size_t>(i)] = handle;
    }
}

// The panel is the handles' Qt parent and would delete them itself, so this object must go while
// the panel still lives. Deleting a child first also takes it off the panel's list.
TCartwallItemInfo::~TCartwallItemInfo() {
    for (QWidget* handle : m_handles) delete handle;
    delete m_player;
}

void TCartwallItemInfo::Layout(const TLiquidCartwallScale& scale) {
    m_scale = scale;
    int left = 0, top = 0, width = 0, height = 0;
    {
        // The read bracket covers only the four reads and is closed before any widget moves.
        TReadBracket<ILiquidCartwallItem> lock(m_item.get());
        left = m_item->GetLeft();
        top = m_item->GetTop();
        width = m_item->GetWidth();
        height = m_item->GetHeight();
    }
    // Position and size are rounded apart. At half scale, left 5 and width 5 both become 2, so the
    // right edge lies at 4 although 10 units would give 5. An invalid scale leaves the form where
    // it was.
    if (scale.Valid())
        m_player->setGeometry(scale.ToPixelsX(left), scale.ToPixelsY(top), scale.ToPixelsX(width),
                              scale.ToPixelsY(height));
    PlaceHandles();
}

std::array<QRect, TCartwallItemInfo::kHandleCount> TCartwallItemInfo::HandleRects(const QRect& tile) {
    const int l = tile.x(), t = tile.y();
    // The right and bottom edges are one past the last pixel, unlike QRect::right() and bottom().
    // A tile at 10,20 of 100 x 50 has its bottom right point at 110,70 and its centre handle at
    // 56,41.
    const int r = l + tile.width(), b = t + tile.height();
    const int mx = l + tile.width() / 2, my = t + tile.height() / 2;
    const std::array<QPoint, kHandleCount> points = {QPoint(l, t), QPoint(mx, t), QPoint(r, t),
                                                     QPoint(r, my), QPoint(r, b), QPoint(mx, b),
                                                     QPoint(l, b), QPoint(l, my), QPoint(mx, my)};
    std::array<QRect, kHandleCount> rects;
    for (int i = 0; i < kHandleCount; ++i) {
        const bool centre = i == kCentreHandle;
        const QPoint& p = points[static_cast<size_t>(i)];
        rects[static_cast<size_t>(i)] =
            centre ? QRect(p.x() - 4, p.y() - 4, 8, 8) : QRect(p.x() - 2, p.y() - 2, 5, 5);
    }
    return rects;
}

void TCartwallItemInfo::PlaceHandles() {
    const auto rects = HandleRects(m_player->geometry());
    for (int i = 0; i < kHandleCount; ++i) {
        QWidget* handle = m_handles[static_cast<size_t>(i)];
        handle->move(rects[static_cast<size_t>(i)].topLeft());
        handle->raise();
    }
}

void TCartwallItemInfo::SetHandlesVisible(bool visible) {
    for (QWidget* handle : m_handles) handle->setVisible(visible);
    if (visible)
        PlaceHandles();
}

// Only the edges that the handle owns move, each stopped one pixel short of the opposite edge.
// Bounds 10,20 of 100 x 50 with handle 0 dragged by 200,5 give left min(210, 109) = 109 and top
// 25, so a tile of 1 x 45. The centre handle shifts the tile without changing its size; nothing
// here keeps it within the panel.
QRect TCartwallItemInfo::DraggedBounds(int handle, const QRect& bounds, QPoint delta) {
    int l = bounds.x(), t = bounds.y();
    int r = l + bounds.width(), b = t + bounds.height();
    const int dx = delta.x(), dy = delta.y();
    // The edges each handle moves; a tile keeps at least one pixel each way.
    switch (handle) {
    case 0: l = std::min(l + dx, r - 1); t = std::min(t + dy, b - 1); break;
    case 1: t = std::min(t + dy, b - 1); break;
    case 2: t = std::min(t + dy, b - 1); r = std::max(r + dx, l + 1); break;
    case 3: r = std::max(r + dx, l + 1); break;
    case 4: r = std::max(r + dx, l + 1); b = std::max(b + dy, t + 1); break;
    case 5: b = std::max(b + dy, t + 1); break;
    case 6: b = std::max(b + dy, t + 1); l = std::min(l + dx, r - 1); break;
    case 7: l = std::min(l + dx, r - 1); break;
    default: return bounds.translated(delta);
    }
    return QRect(l, t, r - l, b - t);
}

int TCartwallItemInfo::HandleIndex(QObject* watched) const {
    for (int i = 0; i < kHandleCount; ++i)
        if (m_handles[static_cast<size_t>(i)] == watched)
            return i;
    return -1;
}

void TCartwallItemInfo::DragTo(QPoint cursor) {
    if (!m_scale.Valid())
        return;
    // Starting from the bounds at the press, not from the last move, keeps rounding errors from
    // adding up and lets an edge held at its limit follow the cursor again on the way back.
    const QRect bounds = DraggedBounds(m_dragHandle, m_pressBounds, cursor - m_pressCursor);
    {
        TUpdateBracket<ILiquidCartwallItem> bracket(m_item.get());
        m_item->SetLeft(m_scale.ToUnitsX(bounds.x()));
        m_item->SetTop(m_scale.ToUnitsY(bounds.y()));
        m_item->SetWidth(m_scale.ToUnitsX(bounds.width()));
        m_item->SetHeight(m_scale.ToUnitsY(bounds.height()));
    }
    // Laying out from the item shows the bounds as rounded to page units. The update bracket is
    // closed by then, before Layout opens its read bracket.
    Layout(m_scale);
}

bool TCartwallItemInfo::eventFilter(QObject* watched, QEvent* event) {
    const int index = HandleIndex(watched);
    if (index < 0)
        return QObject::eventFilter(watched, event);
    try {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            m_dragHandle = index;
            // Panel coordinates are needed because the handle itself moves during the drag, which
            // would shift positions relative to it.
            m_pressCursor = m_panel->mapFromGlobal(mouse->globalPosition().toPoint());
            m_pressBounds = m_player->geometry();
            return true;
        }
        case QEvent::MouseMove:
            if (m_dragHandle >= 0) {
                DragTo(m_panel->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragHandle >= 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_dragHandle = -1;
                return true;
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // Exceptions must not escape into Qt's event dispatch. Ending the drag keeps further mouse
        // moves from running into the same error.
        m_dragHandle = -1;
        LogWindowHandlerError(m_instance, "Free-layout cart wall", "handle");
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrova
