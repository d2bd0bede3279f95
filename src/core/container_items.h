#pragma once
// Helpers over container items: making one around given content, and visiting every item
// inside an item, containers and region containers included.

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"

#include <functional>

namespace kestrova {

using TItemVisitor = std::function<void(const TRef<IPlaylistItem>& iItem)>;

// A new container from the instance's factory, titled "Container". With iIsPlaylist, iContent
// is a playlist whose copy (without metadata) becomes the container's content; otherwise
// iContent is an item added to it.
TRef<IContainerPlaylistItem> CreateContainerItem(const TInstanceRef& iInstance,
                                                 const TRef<IInterface>& iContent,
                                                 bool iIsPlaylist);

// iVisit(iItem), then every item inside it in order: a container's playlist, a region
// container's regions 1 to 255 that have content. Raises "Containers are nested too deeply."
// beyond 32 nested containers (a container that holds itself gets there too).
void ForEachItem(const TRef<IPlaylistItem>& iItem, const TItemVisitor& iVisit);
// ForEachItem for every item of iPlaylist, in order, under the playlist's read lock.
void ForEachPlaylistItem(const TRef<IPlaylist>& iPlaylist, const TItemVisitor& iVisit);

} // namespace kestrova
