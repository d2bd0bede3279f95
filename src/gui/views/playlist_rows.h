#pragma once
// The row passes every playlist view shares: containers and region containers shown as subtrees,
// underruns shown as rows of their own, the list a row belongs to, where an insertion lands, and
// the playlists that drops and pastes bring (files of other programs, copies with Shift held
// wrapped in one container). GUI thread.

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist.h"
#include "core/contracts/strings.h"
#include "gui/views/base_list_tree_view.h"
#include "gui/views/list_tree_model.h"

#include <QList>
#include <QUrl>

#include <functional>

class QItemSelectionModel;

namespace kestrova {

inline constexpr int kNodeKindUnderrun = 2; // item and metadata: the item after the gap
inline constexpr int kNodeKindRegion = 3;   // item: the region container; word2: the region

// Below every item row of parent (recursively): a container's rows follow its playlist, a region
// container gets one region row per region but the first ("Common") once, and each region row's
// rows follow that region's content, or are removed while the region has none.
void SyncPlaylistSubtrees(TListTreeModel& model, QItemSelectionModel* selection,
                          TListNode* parent, IStrings* regions);

// Every top-level item row whose calculated underrun is positive gets an underrun row directly
// above it (the one already there is reused and changed is called for it); underrun rows no
// item claims any more are removed. The stale mark of the pass is the row's word1.
void UpdatePlaylistUnderrunRows(TListTreeModel& model,
                                const std::function<void(TListNode*)>& changed);

// The list holding an item row: the playlist at the top level, a container's playlist or a
// region's content below; null for no row, the root and rows of other kinds. Raises "Invalid
// parent." below a row that stands for no list.
TRef<IBaseList> PlaylistRowList(TListTreeModel& model, const TRef<IPlaylist>& playlist,
                                TListNode* node);

struct TPlaylistInsertRules {
    // With subtrees on, a drop onto a container row goes to the end of its playlist.
    bool subtrees = false;
    // When set, a drop below an expanded container row goes to the start of its playlist.
    std::function<bool(TListNode*)> isExpanded;
};
// Where an insertion at node with mode lands in the playlist's rows; false when nowhere.
bool PlaylistInsertPosition(TListTreeModel& model, const TRef<IPlaylist>& playlist,
                            TListNode* node, TDropMode mode, const TPlaylistInsertRules& rules,
                            int32_t& index, TRef<IBaseList>& targetList);

// The import tasks a drop or paste of files runs.
const TFileImportTasks& AllFileImportTasks();
// The local files among urls as a playlist (every name whole); null when there is none.
TRef<IPlaylist> LocalFilesPlaylist(const TInstanceRef& instance, const QList<QUrl>& urls);
// Whether urls name at least one local file.
bool HasLocalFile(const QList<QUrl>& urls);
// A copy of source with its metadata inserted into target at index; with wrap one new container
// holding the copy instead.
void InsertPlaylistCopy(const TInstanceRef& instance, const TRef<IBaseList>& target,
                        int32_t index, bool wrap, const TRef<IBaseList>& source);

} // namespace kestrova
