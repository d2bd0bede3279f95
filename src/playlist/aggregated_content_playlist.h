#pragma once
// TAggregatedContentPlaylist: the playlist inside a container or a region of a region
// container. It takes cueable items only, counts start times from the container's start, and
// refuses an item that is its container or holds it, which would make the container play and
// store itself without end.

#include "playlist/only_cueable_playlist.h"

namespace kestrova {

class TAggregatedContentPlaylist : public TOnlyCueablePlaylist {
    KESTROVA_CLASS(TAggregatedContentPlaylist)
public:
    // iOwner is the container; not counted (the container owns this list).
    TAggregatedContentPlaylist(const TInstanceRef& iInstance, IPlaylistItem* iOwner);
    ~TAggregatedContentPlaylist() override;

    TDateTime GetCalculationBaseTime() override { return TDateTime(0.0); }
    // The container is going: nothing is refused for its sake any more.
    void ReleaseOwner();

protected:
    // Raises EMessage "A container cannot contain itself." for the container or an item that
    // holds it at any depth.
    void ItemInserting(const TItem& item, const TItem& metadata, int32_t index) override;
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                     bool clearing) override;

private:
    IPlaylistItem* m_owner;
};

} // namespace kestrova
