/*
 * Answers Qt's questions about the playlist grid for screen readers. Names are read from the view
 * and the row's item at the moment of asking, so a changed title or playlist count needs no update
 * here. Row objects come from the view, which registers one per row.
 */
#include "window/playback_tree_view_accessible.h"

#include "core/contracts/playlist_item.h"
#include "gui/qt_text.h"
#include "window/playback_tree_view.h"

namespace kestrova {

TPlaybackTreeViewAccessible::TPlaybackTreeViewAccessible(TPlaybackTreeView& view)
    : TBaseTreeAccessible(view), m_view(view) {}

QString TPlaybackTreeViewAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name)
        return TBaseTreeAccessible::text(t);
    return m_view.AccessibleName();
}

QAccessibleInterface* TPlaybackTreeViewAccessible::GetItemAccessible(TListNode* node) const {
    return m_view.RowAccessible(node);
}

TPlaybackTreeViewItemAccessible::TPlaybackTreeViewItemAccessible(TPlaybackTreeView& view,
                                                                 TListNode& node)
    : TBaseTreeItemAccessible(view, node) {}

// An empty string answers other kinds of text too.
QString TPlaybackTreeViewItemAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || Node().kind != kNodeKindItem)
        return {};
    const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(Node().item);
    return item ? ToQString(item->GetTitle()) : QString();
}

} // namespace kestrova
