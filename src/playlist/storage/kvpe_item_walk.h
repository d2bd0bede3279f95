#pragma once
// The walk both directions of the exported playlist format share: every item at every nesting
// level (containers and every region of region containers) loses its database reference, and
// every file item with a plain path is handed to the caller.

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"

#include <functional>

namespace kestrova {

using TPlainFileVisitor = std::function<void(const TRef<IFilePlaylistItem>& iItem)>;

void WalkExportedPlaylist(const TRef<IPlaylist>& iPlaylist, const TPlainFileVisitor& iVisit);

} // namespace kestrova
