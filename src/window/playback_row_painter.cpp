#include "window/playback_row_painter.h"

#include "window/playback_tree_view.h"

#include <QPainter>

namespace kestrova {

TPlaybackRowDelegate::TPlaybackRowDelegate(TPlaybackTreeView& view, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view) {}

void TPlaybackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    if (!index.isValid())
        return;
    const TListNode* node = m_view.Model().NodeAt(index);
    painter->save();
    try {
        m_view.PaintCell(*painter, option.rect, *node, index.column(),
                         option.state.testFlag(QStyle::State_Selected));
    } catch (...) {
        // A row whose item cannot be read paints empty; the next change repaints it.
        m_view.LogHandlerError("paint");
    }
    painter->restore();
}

QSize TPlaybackRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    int height = option.fontMetrics.height() + 8;
    try {
        height = m_view.RowHeight(*m_view.Model().NodeAt(index));
    } catch (...) {
        m_view.LogHandlerError("measure");
    }
    return {m_view.columnWidth(index.column()), height};
}

} // namespace kestrova
