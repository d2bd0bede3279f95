#pragma once
// How the playlist-file and database-playlist actions put a whole playlist into a playout
// playlist. The playlist is read before the playout playlist is touched (only load-and-play
// resolves the playout playlist first, to learn whether it plays), so a playlist that cannot be
// read leaves the playout playlist as it was.

#include "core/contracts/playback_control.h"
#include "core/contracts/playlist.h"

#include <functional>

namespace kestrova {

enum class TPlaylistPlacement : uint8_t {
    ppLoad,          // replaces the content
    ppLoadAndPlay,   // replaces the content, then starts
    ppInsert,        // at the next index, inside the playlist's update bracket
    ppInsertAndPlay, // the same, then starts (still inside the bracket)
    ppAppend,        // after the last entry
};

// iControl resolves the addressed playout playlist, iRead reads the playlist to put in; both
// may raise. Entries keep their metadata.
void PlacePlaylist(TPlaylistPlacement iPlacement,
                   const std::function<TRef<IPlaybackControl>()>& iControl,
                   const std::function<TRef<IPlaylist>()>& iRead);

} // namespace kestrova
