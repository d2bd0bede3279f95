#pragma once
// The unique IDs of a playlist's entries, counted, so that an entry inserted into a list of
// thousands learns at once whether its ID is taken. Entries are known by their metadata's
// object ID; the playlist tracks every entry it holds and refreshes one when its metadata
// reports a change.

#include "core/base_message.h"

#include <string>
#include <unordered_map>

namespace kestrova {

class TUniqueIDIndex {
public:
    // Records (or updates) the ID of the entry with the metadata.
    void Track(TObjectID metadataID, const std::string& uniqueID);
    void Untrack(TObjectID metadataID);
    bool IsTracked(TObjectID metadataID) const { return m_idOf.count(metadataID) != 0; }
    // Whether an entry other than the one with the metadata has uniqueID.
    bool TakenByOther(TObjectID metadataID, const std::string& uniqueID) const;

private:
    std::unordered_map<TObjectID, std::string> m_idOf;
    std::unordered_map<std::string, int32_t> m_entriesWith;
};

} // namespace kestrova
