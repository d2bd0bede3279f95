#pragma once
// The creators of the standard objects whose classes live in libraries above the core
// (playlists, item kinds, action and event lists). Core may not include those libraries, so each
// fills its slots from its Register...() function at start-up; a slot nobody filled raises when
// it is used, naming the factory operation (the recycle bin, which may be missing, excepted).

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/text_item_file.h"

#include <functional>
#include <string>

namespace kestrova {

struct TStandardCreators {
    using TInstance = const TInstanceRef&;
    template <class I> using TMaker = std::function<TRef<I>(TInstance)>;

    TMaker<IPlaylist> CreatePlaylist;
    TMaker<IPlaylist> CreateTemporaryPlaylist;
    TMaker<IMultiPlaylist> CreateMultiPlaylist;
    TMaker<IActionList> CreateActionList;
    TMaker<IEventList> CreateEventList;
    // The import of an audio file into a file item, with the factory's settings at hand.
    std::function<TRef<IFilePlaylistItem>(TInstance, IFactory& factory,
                                          const std::string& iFilename, TFileImportTasks iTasks)>
        CreateFilePlaylistItem;
    // The dummy item of a ".TXT" file, filled from its description.
    std::function<TRef<IPlaylistItem>(TInstance, const TTextItemDescription& iDescription)>
        CreateTextFilePlaylistItem;
    TMaker<IBreakPlaylistItem> CreateBreakPlaylistItem;
    TMaker<ICommandPlaylistItem> CreateCommandPlaylistItem;
    TMaker<IContainerPlaylistItem> CreateContainerPlaylistItem;
    TMaker<IRegionContainerPlaylistItem> CreateRegionContainerPlaylistItem;
    TMaker<IDummyPlaylistItem> CreateDummyPlaylistItem;
    TMaker<ISilencePlaylistItem> CreateSilencePlaylistItem;
    TMaker<IStreamPlaylistItem> CreateStreamPlaylistItem;
    std::function<TRef<IContainerPlaylistItem>(TInstance, const TRef<IPlaylist>& iItems)>
        CreateHookContainer;
    TMaker<IEventListItem> CreateEventListItem;
    // The instance's recycle bin; without it the instance has none.
    TMaker<IRecycleBinPlaylist> CreateRecycleBinPlaylist;
};

using TCreatorsInstaller = std::function<void(TStandardCreators&)>;

// Creators every new factory starts with. A library adds its own from its Register...()
// function, which runs before any instance (and so any factory) exists; a second call with the
// same library name replaces the first, so registering twice changes nothing.
void AddDefaultCreators(const std::string& iLibrary, TCreatorsInstaller iFill);
void RemoveDefaultCreators(const std::string& iLibrary);
// Fills the slots of a new factory, in the order the libraries were added.
void ApplyDefaultCreators(TStandardCreators& iCreators);

} // namespace kestrova
