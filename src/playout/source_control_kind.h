#pragma once
// TSourceControlKind: the create functions of a kind of source control. A kind is built like the
// base control and then takes its own options, TKind::kOptions, once it is complete.

#include "playout/base_source_control.h"

namespace kestrova {

template <class TKind> class TSourceControlKind : public TBaseSourceControl {
public:
    static TRef<TKind> Create(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
                              const TRef<IPlaybackDevice>& iDevice,
                              const TRef<IPlaybackDeviceList>& iRegionDevices) {
        return NewControl<TKind>(iInstance, iItem, iDevice, iRegionDevices, TKind::kOptions);
    }
    static TRef<TKind> CreateFromMultiPlaylist(const TInstanceRef& iInstance,
                                               const TRef<IPlaylistItem>& iItem,
                                               const TRef<IMultiPlaylist>& iItems,
                                               const TRegions& iRegions,
                                               const TRef<IPlaybackDevice>& iDevice,
                                               const TRef<IPlaybackDeviceList>&) {
        return NewControlFromMultiPlaylist<TKind>(iInstance, iItem, iItems, iRegions, iDevice,
                                                  TKind::kOptions);
    }

protected:
    using TBaseSourceControl::TBaseSourceControl;
};

} // namespace kestrova
