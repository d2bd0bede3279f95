#pragma once
// TPlaybackRowDelegate: paints the cells of the playlist view as the view's column rules say
// and answers each row's measured height.

#include <QStyledItemDelegate>

namespace kestrova {

class TPlaybackTreeView;

class TPlaybackRowDelegate final : public QStyledItemDelegate {
public:
    TPlaybackRowDelegate(TPlaybackTreeView& view, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A click on a row's comment button toggles it between unchecked and checked.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    TPlaybackTreeView& m_view;
};

} // namespace kestrova
