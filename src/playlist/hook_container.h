#pragma once
// The container that plays the hooks of a list of items (a "coming up" teaser): the station's
// hook opener, each item cut down to its hook with sweepers between, and the hook closer.

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"

namespace kestrova {

// The repository's opener and closer go in themselves, the sweeper as a copy between hooks.
// Each hook is a copy of its item without cue data, cued in at Hook In, faded at Hook Fade and
// cut at Hook Out. The container is titled with the items' titles joined by ", ", credited to
// "Hook Container" and not logged.
TRef<IContainerPlaylistItem> CreateHookContainer(const TInstanceRef& iInstance,
                                                 const TRef<IPlaylist>& iItems);

} // namespace kestrova
