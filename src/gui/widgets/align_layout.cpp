/*
 * Arranges controls by cutting strips off a shrinking rectangle. SetControl records each control
 * with its settings in m_entries, whose order decides who sits nearer the edge, and setGeometry
 * then walks that list once per side. What is left goes to the Client controls, so their pass has
 * to come last. The layout owns the layout items but not the widgets inside them.
 */
#include "gui/widgets/align_layout.h"

#include <QWidget>

#include <algorithm>

namespace kestrova {

// Distances come from each control's own margins, so the layout's built-in margins and spacing are
// switched off.
TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TAlignLayout::~TAlignLayout() {
    // QLayout leaves deleting the items to its subclass. Deleting a QWidgetItem does not delete
    // its widget.
    for (TEntry& entry : m_entries)
        delete entry.item;
}

void TAlignLayout::SetControl(QWidget* control, const TAlignSettings& settings) {
    for (TEntry& entry : m_entries)
        if (entry.item->widget() == control) {
            // The entry keeps its place in the list, so new settings do not change the stacking
            // order.
            entry.settings = settings;
            invalidate();
            return;
        }
    // Gives the control the layout's parent widget as its parent, which a hand-written QLayout
    // must do itself.
    addChildWidget(control);
    m_entries.push_back({new QWidgetItem(control), settings});
    invalidate();
}

TAlignSettings TAlignLayout::Settings(QWidget* control) const {
    for (const TEntry& entry : m_entries)
        if (entry.item->widget() == control)
            return entry.settings;
    return {};
}

// Reached through QLayout::addWidget as well. Such an item is unaligned with empty bounds until
// SetControl is called for its widget.
void TAlignLayout::addItem(QLayoutItem* item) { m_entries.push_back({item, {}}); }

QLayoutItem* TAlignLayout::itemAt(int index) const {
    // Qt walks a layout by raising the index until it gets null, so an index past the end is a
    // normal call.
    return index >= 0 && index < count() ? m_entries[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    // Ownership of the item passes to the caller; the destructor no longer sees it.
    QLayoutItem* item = m_entries[static_cast<size_t>(index)].item;
    m_entries.erase(m_entries.begin() + index);
    return item;
}

QSize TAlignLayout::SizeOf(const TEntry& entry) const {
    if (entry.settings.autoSize)
        return entry.item->sizeHint();
    return entry.settings.bounds.size();
}

QSize TAlignLayout::sizeHint() const {
    QRect united;
    for (const TEntry& entry : m_entries)
        united |= QRect(entry.settings.bounds.topLeft(), SizeOf(entry));
    return united.size().expandedTo(QSize(1, 1));
}

// Lets the panel shrink below the size of its controls.
QSize TAlignLayout::minimumSize() const { return QSize(0, 0); }

void TAlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect rest = rect;
    auto place = [](QLayoutItem* item, const QRect& outer, const QMargins& margins) {
        item->setGeometry(outer.marginsRemoved(margins));
    };
    // Top, downward in order.
    for (const TEntry& entry : m_entries) {
        if (entry.settings.align != TAlign::Top || entry.item->isEmpty())
            continue;
        const QMargins& m = entry.settings.margins;
        // The strip includes the margins: a control 20 high with margins of 3 takes 26 rows, and
        // the next one starts 26 lower.
        const int outer = SizeOf(entry).height() + m.top() + m.bottom();
        place(entry.item, QRect(rest.left(), rest.top(), rest.width(), outer), m);
        rest.setTop(rest.top() + outer);
    }
    // Bottom, upward from the last, so that the order reads top to bottom.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->settings.align != TAlign::Bottom || it->item->isEmpty())
            continue;
        const QMargins& m = it->settings.margins;
        const int outer = SizeOf(*it).height() + m.top() + m.bottom();
        // QRect::bottom() is the last row inside, hence the + 1. With rows 0 to 99 left and a
        // strip of 26, it starts at 74 and the new bottom is 73.
        place(it->item, QRect(rest.left(), rest.bottom() + 1 - outer, rest.width(), outer), m);
        rest.setBottom(rest.bottom() - outer);
    }
    // Left, rightward in order.
    for (const TEntry& entry : m_entries) {
        if (entry.settings.align != TAlign::Left || entry.item->isEmpty())
            continue;
        const QMargins& m = entry.settings.margins;
        const int outer = SizeOf(entry).width() + m.left() + m.right();
        place(entry.item, QRect(rest.left(), rest.top(), outer, rest.height()), m);
        rest.setLeft(rest.left() + outer);
    }
    // Right, leftward from the last, so that the order reads left to right.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->settings.align != TAlign::Right || it->item->isEmpty())
            continue;
        const QMargins& m = it->settings.margins;
        const int outer = SizeOf(*it).width() + m.left() + m.right();
        place(it->item, QRect(rest.right() + 1 - outer, rest.top(), outer, rest.height()), m);
        rest.setRight(rest.right() - outer);
    }
    // Every Client control gets the same rectangle, so several would overlap. Unaligned ones are
    // placed from the corner of the full rectangle, without margins, whatever the strips have
    // taken.
    for (const TEntry& entry : m_entries) {
        if (entry.settings.align == TAlign::Client)
            place(entry.item, rest, entry.settings.margins);
        else if (entry.settings.align == TAlign::None)
            entry.item->setGeometry(QRect(rect.topLeft() + entry.settings.bounds.topLeft(),
                                          SizeOf(entry)));
    }
}

} // namespace kestrova
