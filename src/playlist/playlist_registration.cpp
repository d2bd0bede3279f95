/*
 * Announces the playlist library to the rest of the program: creator functions, classes known by
 * name, interface types and modules. RegisterPlaylistLibrary does the general part, from the
 * interfaces through default creators and known classes to the resources. RegisterPlaylistCreators
 * gives one particular factory the same creators. Modules are separate and go into a catalogue
 * that the caller supplies.
 */
#include "playlist/playlist_registration.h"

#include "core/factory.h"
#include "core/known_classes.h"
#include "core/module_catalogue.h"
#include "core/standard_creators.h"
#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/container_playlist_item.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playlist/file_import.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_storage.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/infinite_silence_playlist_item.h"
#include "playlist/kvd_storage.h"
#include "playlist/kvp_storage.h"
#include "playlist/infinite_stream_playlist_item.h"
#include "playlist/live_feed_module.h"
#include "playlist/live_feed_playlist_item.h"
#include "playlist/modules/digas_module.h"
#include "playlist/modules/playlist_export_module.h"
#include "playlist/modules/powergold_module.h"
#include "playlist/multi_playlist.h"
#include "playlist/playable_item_creators.h"
#include "playlist/playlist_item_creators.h"
#include "playlist/recycle_bin_playlist.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/regions_module.h"
#include "playlist/silence_playlist_item.h"
#include "playlist/storage/custom_text_playlist_exporter.h"
#include "playlist/storage/digas_playlist_importer.h"
#include "playlist/storage/html_playlist_exporter.h"
#include "playlist/storage/kvpe_playlist_exporter.h"
#include "playlist/storage/kvpe_playlist_importer.h"
#include "playlist/storage/m3u_playlist_exporter.h"
#include "playlist/storage/m3u_playlist_importer.h"
#include "playlist/storage/powergold_playlist_importer.h"
#include "playlist/storage/zillenbiller_playlist_importer.h"
#include "playlist/stream_playlist_item.h"
#include "playlist/temporary_playlist.h"

namespace kestrova {

namespace {

// The one place where the creator table is put together; both the default creators and those
// installed in a single factory come from here, so a creator added here reaches both. Slots are
// plain assignments, so a later step that sets the same slot replaces the earlier function. The
// lambdas capture nothing and depend on the instance passed to them alone.
void FillPlaylistCreators(TStandardCreators& creators) {
    creators.CreatePlaylist = [](const TInstanceRef& instance) {
        return TRef<IPlaylist>(New<TPlaylist>(instance).get());
    };
    // Shares the IPlaylist interface with the creator above, so callers choose the temporary kind
    // by the slot they call, not by the type they get.
    creators.CreateTemporaryPlaylist = [](const TInstanceRef& instance) {
        return TRef<IPlaylist>(New<TTemporaryPlaylist>(instance).get());
    };
    // Sets the break, command, dummy and text-file slots.
    InstallPlaylistItemCreators(creators);
    creators.CreateFilePlaylistItem = ImportFilePlaylistItem;
    InstallPlayableItemCreators(creators);
    creators.CreateMultiPlaylist = [](const TInstanceRef& instance) {
        return TRef<IMultiPlaylist>(New<TMultiPlaylist>(instance).get());
    };
    creators.CreateRecycleBinPlaylist = [](const TInstanceRef& instance) {
        return TRef<IRecycleBinPlaylist>(New<TRecycleBinPlaylist>(instance).get());
    };
}

// Filter classes answer through their file-storage adapters (SupportsExtension, GetFileFilter).
template <class T> void AddKnownFilter() {
    // Passes the name and a function yielding the factory class, where the plain item classes
    // below use the one-type Add. T must have both kClassName and a static FactoryClass(), or the
    // call does not compile.
    TKnownClasses::Add(T::kClassName, [] { return T::FactoryClass(); });
}

} // namespace

// Hands over the filling function itself, not a finished table.
void RegisterPlaylistCreators(TFactory& iFactory) {
    iFactory.InstallCreators(FillPlaylistCreators);
}

// Interfaces are registered before the classes that implement them, and resources come last.
// Modules are not included, so a caller who wants them must also call RegisterPlaylistModules.
void RegisterPlaylistLibrary() {
    RegisterPlaylistInterfaces();
    AddDefaultCreators("playlist", FillPlaylistCreators);
    // A creator slot does not enter a class here. A new item class needs its own line in this list
    // to be added to TKnownClasses.
    TKnownClasses::Add<TTrackCueDataItem>();
    TKnownClasses::Add<TBreakPlaylistItem>();
    TKnownClasses::Add<TCommandPlaylistItem>();
    TKnownClasses::Add<TContainerPlaylistItem>();
    TKnownClasses::Add<TDummyPlaylistItem>();
    TKnownClasses::Add<TSilencePlaylistItem>();
    TKnownClasses::Add<TInfiniteSilencePlaylistItem>();
    TKnownClasses::Add<TStreamPlaylistItem>();
    TKnownClasses::Add<TInfiniteStreamPlaylistItem>();
    TKnownClasses::Add<TRegionContainerPlaylistItem>();
    TKnownClasses::Add<TFiniteLiveFeedPlaylistItem>();
    TKnownClasses::Add<TInfiniteLiveFeedPlaylistItem>();
    // The generic file-type handler, registered by the audio engine's module.
    TKnownClasses::Add(TBassFileTypeHandler::kClassName,
                       [] { return TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(); });
    // File item classes answer through their own factory class (SupportsExtension).
    TKnownClasses::Add(TFilePlaylistItem::kClassName, [] { return TFilePlaylistItem::FactoryClass(); });
    // The network variant has its own name and its own factory class, so the entry for the plain
    // file item does not cover it.
    TKnownClasses::Add(TNetworkFilePlaylistItem::kClassName,
                       [] { return TNetworkFilePlaylistItem::FactoryClass(); });
    // Reading and writing are separate classes, so a format that does both takes two entries, as
    // M3U does. KVD has an importer only and HTML an exporter only.
    AddKnownFilter<TKVPPlaylistImporter>();
    AddKnownFilter<TKVPPlaylistExporter>();
    AddKnownFilter<TKVDPlaylistImporter>();
    AddKnownFilter<TM3UPlaylistImporter>();
    AddKnownFilter<TM3UPlaylistExporter>();
    AddKnownFilter<THTMLPlaylistExporter>();
    AddKnownFilter<TCustomTextPlaylistExporter>();
    AddKnownFilter<TZillenbillerPlaylistImporter>();
    AddKnownFilter<TDigASPlaylistImporter>();
    AddKnownFilter<TPowergoldPlaylistImporter>();
    AddKnownFilter<TKVPEPlaylistExporter>();
    AddKnownFilter<TKVPEPlaylistImporter>();
    RegisterPlaylistResources();
}

// Adds the module types to the given catalogue and touches nothing else.
void RegisterPlaylistModules(TModuleCatalogue& ioCatalogue) {
    ioCatalogue.Add<TRegionsModule>();
    ioCatalogue.Add<TLiveFeedModule>();
    ioCatalogue.Add<TAudioFileTypesModule>();
    ioCatalogue.Add<TDigASModule>();
    ioCatalogue.Add<TPowergoldModule>();
    ioCatalogue.Add<TPlaylistExportModule>();
}

// Covers the interfaces for file storage, import and export, file types, file items and live
// feeds. RegisterPlaylistLibrary calls it as its first step, so an interface added here is
// registered before any class of the library.
void RegisterPlaylistInterfaces() {
    TInterfaceRegistry::Register<IFileStorageClass>();
    TInterfaceRegistry::Register<IPlaylistStorage>();
    TInterfaceRegistry::Register<IPlaylistImporter>();
    TInterfaceRegistry::Register<IPlaylistExporter>();
    TInterfaceRegistry::Register<IFileTypeHandler>();
    TInterfaceRegistry::Register<IFileTypeHandlerClass>();
    TInterfaceRegistry::Register<IFilePlaylistItemClass>();
    TInterfaceRegistry::Register<ILiveFeedPlaylistItem>();
    TInterfaceRegistry::Register<IFiniteLiveFeedPlaylistItem>();
    TInterfaceRegistry::Register<IInfiniteLiveFeedPlaylistItem>();
}

} // namespace kestrova
