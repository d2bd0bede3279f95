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

private:
    TPlaybackTreeView& m_view;
};

} // namespace kestrova
