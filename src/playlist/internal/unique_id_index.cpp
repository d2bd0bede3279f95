#include "playlist/internal/unique_id_index.h"

namespace kestrova {

void TUniqueIDIndex::Track(TObjectID metadataID, const std::string& uniqueID) {
    Untrack(metadataID);
    m_idOf.emplace(metadataID, uniqueID);
    ++m_entriesWith[uniqueID];
}

void TUniqueIDIndex::Untrack(TObjectID metadataID) {
    auto tracked = m_idOf.find(metadataID);
    if (tracked == m_idOf.end())
        return;
    auto count = m_entriesWith.find(tracked->second);
    if (count != m_entriesWith.end() && --count->second == 0)
        m_entriesWith.erase(count);
    m_idOf.erase(tracked);
}

bool TUniqueIDIndex::TakenByOther(TObjectID metadataID, const std::string& uniqueID) const {
    auto count = m_entriesWith.find(uniqueID);
    if (count == m_entriesWith.end())
        return false;
    auto own = m_idOf.find(metadataID);
    const bool ownCounted = own != m_idOf.end() && own->second == uniqueID;
    return count->second > (ownCounted ? 1 : 0);
}

} // namespace kestrova
