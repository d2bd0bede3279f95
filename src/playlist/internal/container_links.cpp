/*
 * Records containment in two maps that mirror each other, one from item to holders and one from
 * playlist to contents, so every change must touch both. The check for a cycle and the new link
 * happen under one lock, so no other thread can add a link in between. HoldsOrIs and EraseHolder
 * take no lock themselves and rely on the caller holding it. Pointers serve only as keys and are
 * not dereferenced.
 */
#include "playlist/internal/container_links.h"

#include <set>
#include <vector>

namespace kestrova {

// Never destroyed: a container released by another static object at exit still forgets its
// links here.
TContainerLinks& TContainerLinks::Shared() {
    static auto* links = new TContainerLinks;
    return *links;
}

// Walks from iOwner up through every container holding it.
bool TContainerLinks::HoldsOrIs(const IPlaylistItem* iItem, const IPlaylistItem* iOwner) const {
    std::vector<const IPlaylistItem*> pending{iOwner};
    std::set<const IPlaylistItem*> seen;
    while (!pending.empty()) {
        const IPlaylistItem* current = pending.back();
        pending.pop_back();
        // With B inside A and C inside B, putting A into C walks C, B, A and finds the match, so
        // the link is refused.
        if (current == iItem)
            return true;
        // A container can be reached along several paths; its holders are followed only once.
        if (!seen.insert(current).second)
            continue;
        auto [begin, end] = m_holders.equal_range(current);
        for (auto it = begin; it != end; ++it)
            pending.push_back(it->second.Owner);
    }
    return false;
}

bool TContainerLinks::LinkUnlessCycle(const void* iPlaylist, const IPlaylistItem* iOwner,
                                      const IPlaylistItem* iItem) {
    std::lock_guard lock(m_lock);
    if (HoldsOrIs(iItem, iOwner))
        return false;
    m_holders.emplace(iItem, THolder{iPlaylist, iOwner});
    m_contents.emplace(iPlaylist, iItem);
    return true;
}

void TContainerLinks::EraseHolder(const void* iPlaylist, const IPlaylistItem* iItem) {
    auto [begin, end] = m_holders.equal_range(iItem);
    for (auto it = begin; it != end; ++it)
        if (it->second.Playlist == iPlaylist) {
            // Removes a single entry, since a playlist may hold the same item more than once and
            // the other links must stay. The iterator is invalid after the erase, hence the
            // return.
            m_holders.erase(it);
            return;
        }
}

void TContainerLinks::Unlink(const void* iPlaylist, const IPlaylistItem* iItem) {
    std::lock_guard lock(m_lock);
    auto [begin, end] = m_contents.equal_range(iPlaylist);
    for (auto it = begin; it != end; ++it)
        if (it->second == iItem) {
            m_contents.erase(it);
            EraseHolder(iPlaylist, iItem);
            return;
        }
}

void TContainerLinks::ForgetPlaylist(const void* iPlaylist) {
    std::lock_guard lock(m_lock);
    auto [begin, end] = m_contents.equal_range(iPlaylist);
    // EraseHolder changes only m_holders, so this range stays valid. An item listed twice is
    // visited twice and loses both entries.
    for (auto it = begin; it != end; ++it)
        EraseHolder(iPlaylist, it->second);
    m_contents.erase(begin, end);
}

} // namespace kestrova
