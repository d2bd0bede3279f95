#pragma once
// What the playlist library registers at start-up.

namespace kestrova {

class TFactory;
class TModuleCatalogue;

// Fills the factory's playlist creators (CreatePlaylist, CreateTemporaryPlaylist,
// CreateMultiPlaylist, CreateRecycleBinPlaylist), those of the break, command and dummy items
// and the ".TXT" dummy, of the container, region container, silence and stream items and the
// hook container, and the import of audio files into file items.
void RegisterPlaylistCreators(TFactory& iFactory);
// Registers the interfaces of the file filters for lookups by GUID.
void RegisterPlaylistInterfaces();
// What the program's start-up calls once, before any instance exists: the interfaces, the
// creators every new factory starts with (the recycle bin among them) and the classes the core
// module registers by name.
void RegisterPlaylistLibrary();
// Hands the texts compiled into the library (the HTML export's page frame) to the resource
// table; RegisterPlaylistLibrary calls it. Generated from src/playlist/CMakeLists.txt.
void RegisterPlaylistResources();
// Adds the feature modules of this library (regions, live feed, the standard audio file-type
// handlers, the DigAS and Powergold imports and the exported playlist format) to the catalogue.
void RegisterPlaylistModules(TModuleCatalogue& ioCatalogue);

} // namespace kestrova
