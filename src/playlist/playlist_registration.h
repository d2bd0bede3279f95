#pragma once
// What the playlist library registers at start-up.

namespace kestrova {

class TFactory;

// Fills the factory's playlist creators (CreatePlaylist, CreateTemporaryPlaylist).
void RegisterPlaylistCreators(TFactory& iFactory);
// Registers the interfaces of the file filters for lookups by GUID.
void RegisterPlaylistInterfaces();

} // namespace kestrova
