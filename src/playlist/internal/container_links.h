#pragma once
// Which content playlist holds which item, kept apart from the items' own locks. Refusing a
// container inside itself means asking whether the item being inserted is the container or one
// of its ancestors. Walking down the inserted item's content for that would take the locks of
// those ancestors while the container's own is held, against the order every other path takes
// them (ancestor first), so two threads could lock each other out. The links are walked upward
// under one lock of their own that is never held while another is taken.

#include <map>
#include <mutex>

namespace kestrova {

class IPlaylistItem;

class TContainerLinks {
public:
    // The links of the whole process.
    static TContainerLinks& Shared();

    // Records that iPlaylist (the content of iOwner) holds iItem, unless iItem is iOwner or
    // holds it at any depth; answers whether it recorded the link.
    bool LinkUnlessCycle(const void* iPlaylist, const IPlaylistItem* iOwner,
                         const IPlaylistItem* iItem);
    // Forgets one link of iPlaylist to iItem.
    void Unlink(const void* iPlaylist, const IPlaylistItem* iItem);
    // Forgets every link of iPlaylist: its container is going.
    void ForgetPlaylist(const void* iPlaylist);

private:
    struct THolder {
        const void* Playlist;
        const IPlaylistItem* Owner;
    };
    bool HoldsOrIs(const IPlaylistItem* iItem, const IPlaylistItem* iOwner) const;
    void EraseHolder(const void* iPlaylist, const IPlaylistItem* iItem);

    std::mutex m_lock;
    std::multimap<const IPlaylistItem*, THolder> m_holders; // item -> the playlists holding it
    std::multimap<const void*, const IPlaylistItem*> m_contents; // playlist -> its items
};

} // namespace kestrova
