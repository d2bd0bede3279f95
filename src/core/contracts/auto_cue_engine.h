#pragma once
// IAutoCueEngine: the automatic cue detection. The auto-cue module registers its engine class
// in the factory under this GUID.

#include "core/contracts/playlist_item_kinds.h"
#include "core/item_enums.h"

namespace kestrova {

class IAutoCueEngine : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{35BC17F8-6AD8-412C-A55C-6D65ECD67647}");
    // Scans the item's audio and sets the cue positions of the given types.
    virtual void PerformAutoCueSelective(const TRef<IFilePlaylistItem>& iItem,
                                         TCuePositionTypes iTypes) = 0;
    // Cue-in, fade-out and cue-out.
    virtual void PerformAutoCue(const TRef<IFilePlaylistItem>& iItem) {
        PerformAutoCueSelective(iItem, TCuePositionTypes{ptCueIn, ptFadeOut, ptCueOut});
    }
};

} // namespace kestrova
