#pragma once
// The unique IDs of a playlist's entries, counted, so that an entry inserted into a list of
// thousands learns at once whether its ID is taken. Entries are known by their metadata's
// object ID; the playlist tracks every entry it holds and refreshes one when its metadata
// reports a change, which the index answers without searching the list.

#include "core/base_message.h"
#include "core/contracts/playlist_item_metadata.h"
#include "core/interface.h"

#include <string>
#include <unordered_map>

namespace kestrova {

class TUniqueIDIndex {
public:
    // Records (or updates) the entry with the metadata under the metadata's current ID.
    void Track(TObjectID metadataID, const TRef<IPlaylistItemMetadata>& metadata);
    // Reads the ID of a tracked entry again; nothing for an untracked one.
    void Refresh(TObjectID metadataID);
    void Untrack(TObjectID metadataID);
    // Whether an entry other than the one with the metadata has uniqueID.
    bool TakenByOther(TObjectID metadataID, const std::string& uniqueID) const;

private:
    struct TTracked {
        TRef<IPlaylistItemMetadata> metadata;
        std::string uniqueID;
    };
    void Count(const std::string& uniqueID);
    void Uncount(const std::string& uniqueID);

    std::unordered_map<TObjectID, TTracked> m_tracked;
    std::unordered_map<std::string, int32_t> m_entriesWith;
};

} // namespace kestrova
