#pragma once
// The audio library's part of the start-up: fills the hooks through which the playlist items
// make the sources whose classes live here.

namespace kestrova {

// Installs the slave and infinite-silence sources as the items' audio source hooks. Called by
// the start-up before any item builds a source; calling it again changes nothing.
void RegisterAudioLibrary();

} // namespace kestrova
