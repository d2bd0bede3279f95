/*
 * Adds subtree and underrun rows to a playlist view and turns a row plus a drop mode into a target
 * list and index. Region rows carry the region container as item and underrun rows the item after
 * the gap, so both lead back to the playlist data. PlaylistInsertPosition relies on
 * PlaylistRowList to find the list around an item row; the list and index it yields are what
 * InsertPlaylistCopy takes. The file helpers build a playlist from URLs for the same kind of
 * insertion.
 */
#include "gui/views/playlist_rows.h"

#include "core/container_items.h"
#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/playlist_item_metadata.h"
#include "core/exceptions.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "gui/views/sync_list_nodes.h"

namespace kestrova {
namespace {

// word2 is checked before the cast, so 256 raises ERangeError instead of reaching GetContent as
// some other region. An item that is no region container gives null.
TRef<IPlaylist> PlaylistRowsRegionContent(const TListNode& regionRow) {
    if (regionRow.word2 > 255)
        throw ERangeError("Range check error");
    auto regions = Supports<IRegionContainerPlaylistItem>(regionRow.item);
    return regions ? regions->GetContent(static_cast<TRegion>(regionRow.word2)) : nullptr;
}

} // namespace

void SyncPlaylistSubtrees(TListTreeModel& model, QItemSelectionModel* selection,
                          TListNode* parent, IStrings* regions) {
    for (size_t i = 0; i < parent->children.size(); ++i) {
        TListNode* node = parent->children[i].get();
        if (node->kind != kNodeKindItem)
            continue;
        if (auto container = Supports<IContainerPlaylistItem>(node->item)) {
            if (TRef<IPlaylist> inner = container->GetPlaylist()) {
                SyncListNodes(model, selection, node, *inner, false);
                // Recursing after the sync gives containers among the rows just inserted their own
                // rows too.
                SyncPlaylistSubtrees(model, selection, node, regions);
            }
            continue;
        }
        auto regionItem = Supports<IRegionContainerPlaylistItem>(node->item);
        if (!regionItem)
            continue;
        const int32_t regionCount = regions ? regions->GetCount() : 0;
        if (node->children.empty()) {
            // With four regions the rows are 1, 2 and 3. Once there are children this step is
            // skipped, so later passes reuse the same region rows. The limit of 255 matches the
            // check in PlaylistRowsRegionContent.
            for (int32_t region = 1; region < regionCount && region <= 255; ++region) {
                TListNode* row = model.InsertNode(node, static_cast<int>(node->children.size()),
                                                  kNodeKindRegion, node->item, nullptr);
                row->word2 = static_cast<uint32_t>(region);
            }
        }
        for (auto& row : node->children) {
            if (row->kind != kNodeKindRegion || row->word2 > 255)
                continue;
            const auto region = static_cast<TRegion>(row->word2);
            if (regionItem->HasContent(region))
                SyncListNodes(model, selection, row.get(), *regionItem->GetContent(region), false);
            else
                model.RemoveChildren(row.get());
        }
    }
}

void UpdatePlaylistUnderrunRows(TListTreeModel& model,
                                const std::function<void(TListNode*)>& changed) {
    auto& rows = model.Root()->children;
    for (auto& row : rows)
        if (row->kind == kNodeKindUnderrun)
            row->word1 = 1; // stale until an item claims it
    for (size_t i = 0; i < rows.size(); ++i) {
        TListNode* node = rows[i].get();
        const auto metadata = Supports<IPlaylistItemMetadata>(node->metadata);
        if (node->kind != kNodeKindItem || !metadata ||
            metadata->GetCalculatedDuration(cdtUnderrun) <= 0)
            continue;
        // An underrun row directly above is taken over whichever item it stood for before; its
        // item and metadata are overwritten below.
        if (i == 0 || rows[i - 1]->kind != kNodeKindUnderrun) {
            model.InsertNode(model.Root(), static_cast<int>(i), kNodeKindUnderrun, node->item,
                             node->metadata);
            // The insertion pushed the item down one row. For an item at 3 the new row is 3 and
            // the item 4, so i becomes 4 and rows[i - 1] is the underrun row; without the step it
            // would be the wrong row.
            ++i;
        }
        TListNode* underrun = rows[i - 1].get();
        underrun->item = node->item;
        underrun->metadata = node->metadata;
        underrun->word1 = 0;
        if (changed)
            changed(underrun);
    }
    // Going backwards keeps the indices still to be visited valid when a row is removed.
    for (size_t i = rows.size(); i-- > 0;)
        if (rows[i]->kind == kNodeKindUnderrun && rows[i]->word1 != 0)
            model.RemoveNode(rows[i].get());
}

TRef<IBaseList> PlaylistRowList(TListTreeModel& model, const TRef<IPlaylist>& playlist,
                                TListNode* node) {
    if (!node || node == model.Root() || node->kind != kNodeKindItem)
        return nullptr;
    TListNode* parent = node->parent;
    if (parent == model.Root())
        return TRef<IBaseList>(playlist.get());
    if (parent->kind == kNodeKindItem) {
        // A parent item that is no container falls through to the exception, while a container
        // without a playlist gives null.
        if (auto container = Supports<IContainerPlaylistItem>(parent->item))
            return TRef<IBaseList>(container->GetPlaylist().get());
    } else if (parent->kind == kNodeKindRegion) {
        return TRef<IBaseList>(PlaylistRowsRegionContent(*parent).get());
    }
    throw Exception(_("Invalid parent."));
}

bool PlaylistInsertPosition(TListTreeModel& model, const TRef<IPlaylist>& playlist,
                            TListNode* node, TDropMode mode, const TPlaylistInsertRules& rules,
                            int32_t& index, TRef<IBaseList>& targetList) {
    targetList = nullptr;
    if (!playlist)
        return false;
    auto endOf = [&](const TRef<IPlaylist>& list, bool atStart) {
        targetList = TRef<IBaseList>(list.get());
        index = !list || atStart ? 0 : list->GetCount();
        return static_cast<bool>(list);
    };
    if (!node)
        return endOf(playlist, false);
    if (node->kind == kNodeKindItem) {
        auto container = Supports<IContainerPlaylistItem>(node->item);
        if (mode == dmOnNode && rules.subtrees && container)
            return endOf(container->GetPlaylist(), false);
        // What lies below an expanded container is its own first row, so the drop goes to index 0
        // of the inner playlist and not after the container.
        if (mode == dmBelow && container && rules.isExpanded && rules.isExpanded(node))
            return endOf(container->GetPlaylist(), true);
        // Rejecting other parents here keeps PlaylistRowList from raising its exception for a mere
        // position query.
        const int parentKind = node->parent ? node->parent->kind : 0;
        if (node->parent != model.Root() && parentKind != kNodeKindItem &&
            parentKind != kNodeKindRegion)
            return false;
        targetList = PlaylistRowList(model, playlist, node);
        if (!targetList)
            return false;
        TReadBracket<IBaseList> read(targetList.get());
        index = targetList->IndexOf(node->item);
        // For an item at index 4, dmBelow gives 5 and the other modes 4; an item no longer in the
        // list sends the insertion to the end.
        if (index < 0)
            index = targetList->GetCount();
        else if (mode == dmBelow)
            ++index;
        return true;
    }
    if (node->kind == kNodeKindRegion && (mode == dmOnNode || mode == dmBelow))
        return endOf(PlaylistRowsRegionContent(*node), false);
    // The gap lies before its item, so the insertion takes the item's own index whatever the mode.
    if (node->kind == kNodeKindUnderrun) {
        targetList = TRef<IBaseList>(playlist.get());
        index = playlist->IndexOf(node->item);
        if (index < 0)
            index = playlist->GetCount();
        return true;
    }
    return false;
}

const TFileImportTasks& AllFileImportTasks() {
    static const TFileImportTasks tasks{fitKMD,     fitTags,    fitNativeTags,    fitDuration,
                                        fitTilde,   fitAutoCue, fitDatabaseLookup};
    return tasks;
}

bool HasLocalFile(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            return true;
    return false;
}

TRef<IPlaylist> LocalFilesPlaylist(const TInstanceRef& instance, const QList<QUrl>& urls) {
    TRef<IStrings> files = TStringsAdapter::Create();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files->Add(FromQString(url.toLocalFile()));
    TRef<IPlaylist> playlist;
    // FilesToPlaylist is not called without files, so playlist stays null and callers can test for
    // it.
    if (files->GetCount() > 0)
        FilesToPlaylist(instance, files, AllFileImportTasks(), playlist);
    return playlist;
}

void InsertPlaylistCopy(const TInstanceRef& instance, const TRef<IBaseList>& target,
                        int32_t index, bool wrap, const TRef<IBaseList>& source) {
    auto persistent = Supports<IPersistentList>(source);
    if (!target || !persistent)
        return;
    TRef<IBaseList> copy(persistent->Clone(true).get());
    if (!wrap) {
        target->InsertList(index, copy, true);
        return;
    }
    // InsertList takes a list, so the single container travels in a temporary playlist of its own.
    TRef<IPlaylist> wrapper = instance->GetFactory()->CreateTemporaryPlaylist();
    auto container = CreateContainerItem(instance, TRef<IInterface>(copy.get()), true);
    wrapper->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(container.get())));
    target->InsertList(index, TRef<IBaseList>(wrapper.get()), true);
}

} // namespace kestrova
