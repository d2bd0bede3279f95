#include "playlist/playlist_registration.h"

#include "core/factory.h"
#include "playlist/file_storage.h"
#include "playlist/temporary_playlist.h"

namespace kestrova {

void RegisterPlaylistCreators(TFactory& iFactory) {
    iFactory.InstallCreators([](TStandardCreators& creators) {
        creators.CreatePlaylist = [](const TInstanceRef& instance) {
            return TRef<IPlaylist>(New<TPlaylist>(instance).get());
        };
        creators.CreateTemporaryPlaylist = [](const TInstanceRef& instance) {
            return TRef<IPlaylist>(New<TTemporaryPlaylist>(instance).get());
        };
    });
}

void RegisterPlaylistInterfaces() {
    TInterfaceRegistry::Register<IFileStorageClass>();
    TInterfaceRegistry::Register<IPlaylistStorage>();
    TInterfaceRegistry::Register<IPlaylistImporter>();
    TInterfaceRegistry::Register<IPlaylistExporter>();
}

} // namespace kestrova
