/*
 * Keeps two maps in step: the ID last recorded for each tracked metadata, and the number of
 * tracked entries per ID. The recorded ID, not the metadata's current one, is what gets uncounted.
 */
#include "playlist/internal/unique_id_index.h"

namespace kestrova {

void TUniqueIDIndex::Track(TObjectID metadataID, const TRef<IPlaylistItemMetadata>& metadata) {
    // Without this a second Track would count the entry twice, and emplace would keep the old
    // record.
    Untrack(metadataID);
    std::string uniqueID = metadata->GetUniqueID();
    Count(uniqueID);
    m_tracked.emplace(metadataID, TTracked{metadata, std::move(uniqueID)});
}

void TUniqueIDIndex::Refresh(TObjectID metadataID) {
    auto tracked = m_tracked.find(metadataID);
    if (tracked == m_tracked.end())
        return;
    std::string uniqueID = tracked->second.metadata->GetUniqueID();
    if (uniqueID == tracked->second.uniqueID)
        return;
    Uncount(tracked->second.uniqueID);
    Count(uniqueID);
    tracked->second.uniqueID = std::move(uniqueID);
}

void TUniqueIDIndex::Untrack(TObjectID metadataID) {
    auto tracked = m_tracked.find(metadataID);
    if (tracked == m_tracked.end())
        return;
    Uncount(tracked->second.uniqueID);
    m_tracked.erase(tracked);
}

bool TUniqueIDIndex::TakenByOther(TObjectID metadataID, const std::string& uniqueID) const {
    auto count = m_entriesWith.find(uniqueID);
    if (count == m_entriesWith.end())
        return false;
    auto own = m_tracked.find(metadataID);
    // The entry's own share is taken off: a count of 1 that is its own gives 1 > 1, not taken; an
    // untracked entry gets 1 > 0, taken.
    const bool ownCounted = own != m_tracked.end() && own->second.uniqueID == uniqueID;
    return count->second > (ownCounted ? 1 : 0);
}

void TUniqueIDIndex::Count(const std::string& uniqueID) { ++m_entriesWith[uniqueID]; }

void TUniqueIDIndex::Uncount(const std::string& uniqueID) {
    auto count = m_entriesWith.find(uniqueID);
    // Erasing at zero keeps IDs out of use from piling up.
    if (count != m_entriesWith.end() && --count->second == 0)
        m_entriesWith.erase(count);
}

} // namespace kestrova
