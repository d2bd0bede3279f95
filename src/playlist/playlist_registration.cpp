#include "playlist/playlist_registration.h"

#include "core/factory.h"
#include "core/known_classes.h"
#include "core/standard_creators.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/file_import.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_storage.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "core/module_catalogue.h"
#include "playlist/multi_playlist.h"
#include "playlist/playlist_item_creators.h"
#include "playlist/recycle_bin_playlist.h"
#include "playlist/temporary_playlist.h"

namespace kestrova {

namespace {

void FillPlaylistCreators(TStandardCreators& creators) {
    creators.CreatePlaylist = [](const TInstanceRef& instance) {
        return TRef<IPlaylist>(New<TPlaylist>(instance).get());
    };
    creators.CreateTemporaryPlaylist = [](const TInstanceRef& instance) {
        return TRef<IPlaylist>(New<TTemporaryPlaylist>(instance).get());
    };
    InstallPlaylistItemCreators(creators);
    creators.CreateFilePlaylistItem = ImportFilePlaylistItem;
    creators.CreateMultiPlaylist = [](const TInstanceRef& instance) {
        return TRef<IMultiPlaylist>(New<TMultiPlaylist>(instance).get());
    };
    creators.CreateRecycleBinPlaylist = [](const TInstanceRef& instance) {
        return TRef<IRecycleBinPlaylist>(New<TRecycleBinPlaylist>(instance).get());
    };
}

} // namespace

void RegisterPlaylistCreators(TFactory& iFactory) {
    iFactory.InstallCreators(FillPlaylistCreators);
}

void RegisterPlaylistLibrary() {
    RegisterPlaylistInterfaces();
    AddDefaultCreators("playlist", FillPlaylistCreators);
    TKnownClasses::Add<TTrackCueDataItem>();
    // File item classes answer through their own factory class (SupportsExtension).
    TKnownClasses::Add(TFilePlaylistItem::kClassName, [] { return TFilePlaylistItem::FactoryClass(); });
    TKnownClasses::Add(TNetworkFilePlaylistItem::kClassName,
                       [] { return TNetworkFilePlaylistItem::FactoryClass(); });
}

void RegisterPlaylistModules(TModuleCatalogue& catalogue) {
    catalogue.Add<TAudioFileTypesModule>();
}

void RegisterPlaylistInterfaces() {
    TInterfaceRegistry::Register<IFileStorageClass>();
    TInterfaceRegistry::Register<IPlaylistStorage>();
    TInterfaceRegistry::Register<IPlaylistImporter>();
    TInterfaceRegistry::Register<IPlaylistExporter>();
    TInterfaceRegistry::Register<IFileTypeHandler>();
    TInterfaceRegistry::Register<IFileTypeHandlerClass>();
    TInterfaceRegistry::Register<IFilePlaylistItemClass>();
}

} // namespace kestrova
