/*
 * Fills the factory's creator slots with functions that build this library's playable items and
 * hand them out by interface. Installing again simply overwrites the slots.
 */
#include "playlist/playable_item_creators.h"

#include "playlist/container_playlist_item.h"
#include "playlist/hook_container.h"
#include "playlist/region_container_playlist_item.h"
#include "playlist/silence_playlist_item.h"
#include "playlist/stream_playlist_item.h"

namespace kestrova {

namespace {

template <class I, class T> TStandardCreators::TMaker<I> MakerOf() {
    return [](const TInstanceRef& iInstance) { return TRef<I>(New<T>(iInstance).get()); };
}

} // namespace

void InstallPlayableItemCreators(TStandardCreators& ioCreators) {
    ioCreators.CreateContainerPlaylistItem =
        MakerOf<IContainerPlaylistItem, TContainerPlaylistItem>();
    ioCreators.CreateRegionContainerPlaylistItem =
        MakerOf<IRegionContainerPlaylistItem, TRegionContainerPlaylistItem>();
    ioCreators.CreateSilencePlaylistItem = MakerOf<ISilencePlaylistItem, TSilencePlaylistItem>();
    ioCreators.CreateStreamPlaylistItem = MakerOf<IStreamPlaylistItem, TStreamPlaylistItem>();
    // Already a creator function, so it needs no MakerOf wrapper.
    ioCreators.CreateHookContainer = CreateHookContainer;
}

} // namespace kestrova
