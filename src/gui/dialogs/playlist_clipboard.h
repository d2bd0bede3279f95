#pragma once
// Copying a playlist for other programs and for pasting into another list.

#include "core/contracts/playlist.h"

namespace kestrova {

// The playlist's XML with metadata under "Kestrova Playlist" and as plain text, and the files
// of its file items as a file list when it has any. Does nothing when the clipboard is busy.
void CopyPlaylistToClipboard(const TRef<IPlaylist>& playlist);
// The same data put on a clipboard the caller opened and emptied.
void PutPlaylistOnClipboard(const TRef<IPlaylist>& playlist);

} // namespace kestrova
