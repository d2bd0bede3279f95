#pragma once
// TOnlyCueablePlaylist: a playlist of cueable items only, the base of container and region
// contents.

#include "playlist/playlist.h"

namespace kestrova {

class TOnlyCueablePlaylist : public TPlaylist {
    KESTROVA_CLASS(TOnlyCueablePlaylist)
public:
    using TPlaylist::TPlaylist;

protected:
    // Raises EMessage for an item that is not cueable; it is not inserted.
    void ItemInserting(const TItem& item, const TItem& metadata, int32_t index) override;
};

} // namespace kestrova
