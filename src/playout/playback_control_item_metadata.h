#pragma once
// The run-time data a playout playlist keeps for each item: beyond its place in time, the source
// control built for it ahead of time, until a player takes it over or the item leaves.

#include "playlist/playlist_item_metadata.h"
#include "playout/source_control.h"

namespace kestrova {

class IActivePlaylistItemMetadata : public virtual IPlaylistItemMetadata {
public:
    KESTROVA_INTERFACE("{8EC38D89-C0BF-4A3D-BD90-FD2DA394667E}");
    virtual TRef<ISourceControl> GetSourceControl() = 0;
    virtual void SetSourceControl(const TRef<ISourceControl>& iValue) = 0;
};

class TBasePlaybackControlItemMetadata : public TPlaylistItemMetadata,
                                         public virtual IActivePlaylistItemMetadata {
    KESTROVA_CLASS(TBasePlaybackControlItemMetadata)
public:
    static constexpr TChangeFlags kSourceControlChanged = 0x1;

    using TPlaylistItemMetadata::TPlaylistItemMetadata;

    TRef<ISourceControl> GetSourceControl() override { return LockedGet(m_sourceControl); }
    void SetSourceControl(const TRef<ISourceControl>& iValue) override {
        LockedSet(m_sourceControl, iValue, kSourceControlChanged);
    }

private:
    TRef<ISourceControl> m_sourceControl;
};

} // namespace kestrova
