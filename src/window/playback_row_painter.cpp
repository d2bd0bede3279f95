/*
 * Connects Qt's item delegate calls to the playlist view, which does the actual painting and
 * measuring of rows. Errors from painting and measuring are logged through the view, so they do
 * not pass into Qt. Clicks on a title cell's comment button become changes of the model's check
 * state.
 */
#include "window/playback_row_painter.h"

#include "window/playback_tree_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrova {

// The view is kept by reference, so it has to outlive the delegate.
TPlaybackRowDelegate::TPlaybackRowDelegate(TPlaybackTreeView& view, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view) {}

void TPlaybackRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    if (!index.isValid())
        return;
    const TListNode* node = m_view.Model().NodeAt(index);
    // Saved outside the try block, so that the restore below also runs after a failed paint and
    // the next cell starts with a clean painter state.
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
    // Fallback used when the view cannot measure the row: text height plus 8 pixels.
    int height = option.fontMetrics.height() + 8;
    try {
        height = m_view.RowHeight(*m_view.Model().NodeAt(index));
    } catch (...) {
        m_view.LogHandlerError("measure");
    }
    return {m_view.columnWidth(index.column()), height};
}

bool TPlaybackRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (index.column() != TPlaybackTreeView::colTitle ||
        !(model->flags(index) & Qt::ItemIsUserCheckable))
        return false;
    // The toggle happens on release; other events are left unhandled.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton ||
        !m_view.CommentButtonRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    if (event->type() == QEvent::MouseButtonDblClick)
        return true; // the second click of a double click toggles nothing more
    // The new state goes through the model, so the delegate itself stores nothing about the row.
    const bool checked = model->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace kestrova
