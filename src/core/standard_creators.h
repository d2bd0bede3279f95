#pragma once
// The creators of the standard objects whose classes live in libraries above the core
// (playlists, item kinds, action and event lists). Core may not include those libraries, so each
// fills its slots from its Register...() function at start-up; a slot nobody filled raises when
// it is used, naming the factory operation.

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
};

} // namespace kestrova
