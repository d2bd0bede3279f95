#pragma once
// TOnAirSourceControl: the control of a player on air and of the prebuffered next item. An item
// that fixes the time of day sets the program clock when it starts.

#include "playout/base_source_control.h"

namespace kestrova {

class TOnAirSourceControl : public TBaseSourceControl {
    KESTROVA_CLASS(TOnAirSourceControl)
public:
    static TRef<TOnAirSourceControl> Create(const TInstanceRef& iInstance,
                                            const TRef<IPlaylistItem>& iItem,
                                            const TRef<IPlaybackDevice>& iDevice,
                                            const TRef<IPlaybackDeviceList>& iRegionDevices);
    static TRef<TOnAirSourceControl> CreateFromMultiPlaylist(
        const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
        const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
        const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices);

    // The correction that makes a clock reading iNow (uncorrected) read iFixTime's time of day,
    // the nearer way round: within (-12 h, +12 h].
    static TDateTime TimeCorrectionFor(TDateTime iFixTime, TDateTime iNow);

protected:
    using TBaseSourceControl::TBaseSourceControl;
    template <class U, class... A> friend TRef<U> New(A&&...);

    void DoStarted() override;
};

} // namespace kestrova
