/*
 * Serves browsing, searching and saving from one playlist in memory, with an item's position as
 * its ID. The tree, the search and item creation all use that position, and CopyOfItem turns it
 * into a separate item the caller may change freely. Changes come back only through
 * DoSavePlaylistItem, which finds the stored item by the same position. The IDs therefore hold
 * only as long as the playlist keeps its order.
 */
#include "db/misc/playlist_database.h"

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/text_compare.h"
#include "core/translate.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPlaylistDatabase)

namespace {

// A tree caption with the playlist position it came from, so that the position survives the
// sorting.
struct TPlaylistDatabaseEntry {
    std::string Caption;
    int32_t Index = 0;
};

// Sorted by caption without regard to case; of equal captions the first one stays.
void SortAndDropEqualCaptions(std::vector<TPlaylistDatabaseEntry>& ioEntries) {
    // Has to be stable, and has to come before unique, which removes only neighbours. Given "Abba"
    // at 0, "Beck" at 1 and "ABBA" at 3, the sorted order is 0, 3, 1, and dropping the repeat
    // leaves 0 and 1.
    std::stable_sort(ioEntries.begin(), ioEntries.end(),
                     [](const TPlaylistDatabaseEntry& a, const TPlaylistDatabaseEntry& b) {
                         return CompareText(a.Caption, b.Caption) < 0;
                     });
    ioEntries.erase(
        std::unique(ioEntries.begin(), ioEntries.end(),
                    [](const TPlaylistDatabaseEntry& a, const TPlaylistDatabaseEntry& b) {
                        return SameText(a.Caption, b.Caption);
                    }),
        ioEntries.end());
}

// Case-blind "contains" over UTF-8 texts.
bool PlaylistDatabaseContains(const std::string& iText, const std::string& iFoldedPart) {
    // The part must arrive folded already; that way a search folds its text once and not again for
    // each field it compares.
    return FoldText(iText).find(iFoldedPart) != std::string::npos;
}

} // namespace

std::string PlaylistDatabaseFileName(const TRef<IPlaylistItem>& iItem) {
    auto file = Supports<IFilePlaylistItem>(iItem);
    return file ? file->GetFilename() : std::string();
}

// The one playlist is made here and later only emptied, so the reference Items returns keeps
// naming the same object across connects.
TPlaylistDatabase::TPlaylistDatabase(const TInstanceRef& iInstance) : TBaseDatabase(iInstance) {
    m_items = Instance()->GetFactory()->CreateTemporaryPlaylist();
}

void TPlaylistDatabase::DoDisconnect() {
    m_items->Clear();
}

// The digit test rules out negative numbers, so only the upper bound is left to check. With three
// items "0" to "2" pass, while "3", "-1" and an empty text raise.
int32_t TPlaylistDatabase::PositionOfID(const std::string& iID) {
    // Only the decimal form the database writes: no sign, blanks or hexadecimal.
    int32_t position = 0;
    const bool digits = !iID.empty() && std::all_of(iID.begin(), iID.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || !TryStrToInt(iID, position) || position >= m_items->GetCount())
        throw Exception(Format(_("Invalid item ID: %s"), iID));
    return position;
}

// Works on a clone so that edits by the caller do not reach the stored item until they are saved.
// The ID and the position are set on the clone alone; the stored item is not stamped.
TRef<IPlaylistItem> TPlaylistDatabase::CopyOfItem(int32_t iIndex) {
    auto copy = Supports<IPlaylistItem>(m_items->GetItem(iIndex)->Clone());
    if (!copy)
        throw Exception(Format(_("Invalid item ID: %d"), iIndex));
    TUpdateBracket bracket(copy.get());
    copy->SetDatabase(GetUniqueID());
    copy->SetDatabaseID(std::to_string(iIndex));
    return copy;
}

// The ID names a position and not a file, so after a reconnect the same ID may give another file.
TRef<IPlaylistItem> TPlaylistDatabase::DoCreatePlaylistItem(const std::string& iID) {
    return CopyOfItem(PositionOfID(iID));
}

// Does the whole search before it returns, so the result playlist is already filled when the
// caller gets the handler. Matches are added after whatever the playlist already holds.
TRef<IDatabaseSearchHandler>
TPlaylistDatabase::DoSearchItems(const std::string& iSearchString,
                                 const TRef<IPlaylist>& iResultPlaylist) {
    const std::string part = FoldText(iSearchString);
    TUpdateBracket bracket(iResultPlaylist.get());
    for (int32_t i = 0; i < m_items->GetCount(); ++i) {
        TRef<IPlaylistItem> item = m_items->GetItem(i);
        // An empty search text matches every item. The attributes are looked at only when neither
        // title nor artists contain the text, and that loop stops at the first hit.
        bool matches = part.empty() || PlaylistDatabaseContains(item->GetTitle(), part) ||
                       PlaylistDatabaseContains(item->GetArtistsString(), part);
        if (!matches) {
            TRef<IStrings> attributes = item->GetAttributes();
            for (int32_t a = 0; a < attributes->GetCount() && !matches; ++a)
                matches = PlaylistDatabaseContains(attributes->GetValueFromIndex(a), part);
        }
        // Hands over the position in the database, not in the result list, since that is the ID a
        // later save needs.
        if (matches)
            iResultPlaylist->Add(IBaseList::TItem(CopyOfItem(i).get()));
    }
    return New<TSyncDatabaseSearchHandler>(Instance());
}

void TPlaylistDatabase::DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) {
    if (!iItem)
        throw Exception(_("Invalid item."));
    const int32_t position = PositionOfID(iItem->GetDatabaseID());
    TRef<IPlaylistItem> stored = m_items->GetItem(position);
    // Positions move when files come or go. An item taken as "5" is refused if position 5 has
    // since passed to a different file.
    if (PlaylistDatabaseFileName(stored) != PlaylistDatabaseFileName(iItem))
        throw Exception(_("Invalid item."));
    // Copies the data into the stored object and does not replace it, so its place in the list,
    // and with it its ID, stays the same.
    stored->Assign(iItem);
}

// Fills one level at a time: the root gets two fixed nodes, the artists node one node per artist,
// and the other two kinds get the items themselves. Node types not handled here get no children.
void TPlaylistDatabase::DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                           const TDatabaseNodeData& iParentData) {
    const TRef<IDatabase> self(this);
    const std::string noArtist = _("(no artist)");
    switch (iParentData.NodeType) {
    case ntRoot:
        iTree->AddNode(iParent, self, kArtistsNode, _("Artists"), true, 0, "");
        iTree->AddNode(iParent, self, kAllFilesNode, _("All Files"), true, 0, "");
        return;
    case kArtistsNode: {
        std::vector<TPlaylistDatabaseEntry> artists;
        for (int32_t i = 0; i < m_items->GetCount(); ++i) {
            const std::string artist = m_items->GetItem(i)->GetArtistsString();
            // Items without an artist are gathered under one placeholder caption, which is sorted
            // among the real artists.
            artists.push_back({artist.empty() ? noArtist : artist, i});
        }
        SortAndDropEqualCaptions(artists);
        for (const TPlaylistDatabaseEntry& artist : artists)
            iTree->AddNode(iParent, self, kArtistNode, artist.Caption, true, 0, "");
        return;
    }
    case kAllFilesNode:
    case kArtistNode: {
        const bool allFiles = iParentData.NodeType == kAllFilesNode;
        // An artist node carries no ID, only its caption, so opening it has to recognise the
        // placeholder by the same translated text that was used to create it.
        const bool noArtistNode = !allFiles && iParentData.Caption == noArtist;
        std::vector<TPlaylistDatabaseEntry> entries;
        for (int32_t i = 0; i < m_items->GetCount(); ++i) {
            TRef<IPlaylistItem> item = m_items->GetItem(i);
            const std::string artist = item->GetArtistsString();
            // With all files the artist becomes part of the caption, so equal titles by different
            // artists both stay. Below an artist the title alone is enough.
            if (allFiles)
                entries.push_back(
                    {artist.empty() ? item->GetTitle() : item->GetTitle() + " - " + artist, i});
            else if (noArtistNode ? artist.empty() : SameText(artist, iParentData.Caption))
                entries.push_back({item->GetTitle(), i});
        }
        SortAndDropEqualCaptions(entries);
        // The ID is the playlist position kept in the entry, not the place in the sorted list;
        // DoCreatePlaylistItem expects exactly that.
        for (const TPlaylistDatabaseEntry& entry : entries)
            iTree->AddNode(iParent, self, ntItem, entry.Caption, false,
                           m_items->GetItem(entry.Index)->GetDuration(),
                           std::to_string(entry.Index));
        return;
    }
    default:
        return;
    }
}

} // namespace kestrova
