#pragma once
// TItemSearchFilter: what a playout playlist looks for when it picks the next item to load. The
// criteria that need only the item and its metadata are checked here; whether a player holds the
// item and whether a linked item precedes it are the playlist's to judge.

#include "core/contracts/playlist_item.h"
#include "core/contracts/playlist_item_metadata.h"

namespace kestrova {

struct TItemSearchFilter {
    // Pass over an item whose preceding playable item (history left out) has pioLinked.
    bool RespectLinks = false;
    bool IncludeHistory = false;
    TPlaylistItemStatusFlags ExcludedStatusFlags, RequiredStatusFlags;
    TPlaylistItemFlags ExcludedFlags, RequiredFlags;
    TPlaylistItemOptions ExcludedOptions, RequiredOptions;
    // When not empty the item must have at least one of them.
    TPlaylistItemCapabilities Capabilities;
    TPlaylistItemTypes ItemTypes;

    // Automation loads any playable item it is not told to skip.
    static TItemSearchFilter ForAutomation();
    // Loading on demand takes the player's item types and leaves a linked item's follower alone.
    static TItemSearchFilter ForPlayerAutoLoad(TPlaylistItemTypes iItemTypes);

    // State, item and metadata criteria; an item marked pisfError never matches.
    bool Accepts(IPlaylistItem& iItem, IPlaylistItemMetadata& iMetadata) const;
};

} // namespace kestrova
