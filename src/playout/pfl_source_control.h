#pragma once
// TPFLSourceControl: pre-listening on a separate output. It counts the instance's concurrent
// pre-listens while it plays, so that the PFL-on and PFL-off events come once each.

#include "playout/base_source_control.h"

namespace kestrova {

class TPFLSourceControl : public TBaseSourceControl {
    KESTROVA_CLASS(TPFLSourceControl)
public:
    static TRef<TPFLSourceControl> Create(const TInstanceRef& iInstance,
                                          const TRef<IPlaylistItem>& iItem,
                                          const TRef<IPlaybackDevice>& iDevice,
                                          const TRef<IPlaybackDeviceList>& iRegionDevices);
    static TRef<TPFLSourceControl> CreateFromMultiPlaylist(
        const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
        const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
        const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices);

protected:
    using TBaseSourceControl::TBaseSourceControl;
    template <class U, class... A> friend TRef<U> New(A&&...);

    // Post "PFLSOURCECONTROL_START" / "PFLSOURCECONTROL_STOP" with the item and the new count.
    void DoStarted() override;
    void DoStopped() override;
};

} // namespace kestrova
