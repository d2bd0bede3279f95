#pragma once
// The playlist view's screen-reader objects: the view answers as a list named after its
// playlist ("Playlist" or "Playlist <number>"), each row as a list item named by its item's
// title (rows without an item, underruns and regions, have no name).

#include "gui/views/tree_accessible.h"

namespace kestrova {

class TPlaybackTreeView;

class TPlaybackTreeViewAccessible final : public TBaseTreeAccessible {
public:
    explicit TPlaybackTreeViewAccessible(TPlaybackTreeView& view);

    QString text(QAccessible::Text t) const override;
    QAccessibleInterface* GetItemAccessible(TListNode* node) const override;

private:
    TPlaybackTreeView& m_view;
};

class TPlaybackTreeViewItemAccessible final : public TBaseTreeItemAccessible {
public:
    TPlaybackTreeViewItemAccessible(TPlaybackTreeView& view, TListNode& node);

    QString text(QAccessible::Text t) const override;
};

} // namespace kestrova
