/*
 * Fills the item slots of a TStandardCreators table with functions that make a new item for an
 * instance and return it as a TRef to an interface. The break, command and dummy creators hand the
 * item over as constructed, while the text-file creator first copies a description into a dummy
 * item.
 */
#include "playlist/playlist_item_creators.h"

#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/dummy_playlist_item.h"

namespace kestrova {

namespace {

TRef<IPlaylistItem> CreateTextFileItem(const TInstanceRef& iInstance,
                                       const TTextItemDescription& iDescription) {
    TRef<TDummyPlaylistItem> item = New<TDummyPlaylistItem>(iInstance);
    // Joins the setters below into one update. Declared after item, it is destroyed first and so
    // closes while the item is still held.
    TUpdateBracket bracket(item.get());
    item->SetTitle(iDescription.Title);
    // An empty artists text leaves the new item's artist list untouched.
    if (!iDescription.Artists.empty())
        item->GetArtists()->SetText(iDescription.Artists);
    item->SetDuration(iDescription.Duration);
    item->SetComment(iDescription.Comment);
    return TRef<IPlaylistItem>(item.get());
}

} // namespace

void InstallPlaylistItemCreators(TStandardCreators& ioCreators) {
    ioCreators.CreateBreakPlaylistItem = [](const TInstanceRef& iInstance) {
        return TRef<IBreakPlaylistItem>(New<TBreakPlaylistItem>(iInstance).get());
    };
    ioCreators.CreateCommandPlaylistItem = [](const TInstanceRef& iInstance) {
        return TRef<ICommandPlaylistItem>(New<TCommandPlaylistItem>(iInstance).get());
    };
    ioCreators.CreateDummyPlaylistItem = [](const TInstanceRef& iInstance) {
        return TRef<IDummyPlaylistItem>(New<TDummyPlaylistItem>(iInstance).get());
    };
    ioCreators.CreateTextFilePlaylistItem = CreateTextFileItem;
}

} // namespace kestrova
