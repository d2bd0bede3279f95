#pragma once
// TPlaylistDatabase: a database whose contents are the items of one in-memory playlist. An item
// is known by its position in that playlist, written in decimal; every item handed out is a copy
// that carries this database's unique ID and that position. Kinds fill the playlist in their
// DoConnect; the base offers browsing (artists, all files), search and writing items back.

#include "db/base_database.h"

namespace kestrova {

class TPlaylistDatabase : public TBaseDatabase {
    KESTROVA_CLASS(TPlaylistDatabase)
public:
    explicit TPlaylistDatabase(const TInstanceRef& iInstance);

    // Node types of the browser tree below the database's own node (ntRoot).
    static constexpr TDatabaseTreeNodeType kArtistsNode = 129;
    static constexpr TDatabaseTreeNodeType kAllFilesNode = 130;
    static constexpr TDatabaseTreeNodeType kArtistNode = 131;

protected:
    // Under the lock: the items, kept for the database's life.
    const TRef<IPlaylist>& Items() const { return m_items; }

    void DoDisconnect() override;
    // Raises for an ID that is not a position of Items.
    TRef<IPlaylistItem> DoCreatePlaylistItem(const std::string& iID) override;
    TRef<IDatabaseSearchHandler> DoSearchItems(const std::string& iSearchString,
                                               const TRef<IPlaylist>& iResultPlaylist) override;
    // The stored item at the item's position takes over the item's data. Refused with
    // "Invalid item." when that position now holds another file, so that a list changed since
    // the item was taken never lets one file's item overwrite another's.
    void DoSavePlaylistItem(const TRef<IPlaylistItem>& iItem) override;
    void DoFillDatabaseTree(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                            const TDatabaseNodeData& iParentData) override;

    // The copy handed out for the stored item at iIndex.
    TRef<IPlaylistItem> CopyOfItem(int32_t iIndex);

private:
    // The position an ID names; raises for anything else.
    int32_t PositionOfID(const std::string& iID);

    TRef<IPlaylist> m_items;
};

// A file item's file name; empty for other kinds.
std::string PlaylistDatabaseFileName(const TRef<IPlaylistItem>& iItem);

} // namespace kestrova
