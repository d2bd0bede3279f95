#pragma once
// TRegionContentPlaylist: what one region of a region container airs in the container's slot.

#include "playlist/aggregated_content_playlist.h"

namespace kestrova {

class TRegionContentPlaylist final : public TAggregatedContentPlaylist {
    KESTROVA_CLASS(TRegionContentPlaylist)
public:
    using TAggregatedContentPlaylist::TAggregatedContentPlaylist;
    std::string ClassXMLNodeName() const override { return "RegionContent"; }
};

} // namespace kestrova
