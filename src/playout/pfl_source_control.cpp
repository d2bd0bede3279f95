#include "playout/pfl_source_control.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPFLSourceControl)

namespace {
// A pre-listened item ends at its cue-out and rewinds.
constexpr TSourceControlOptions kOptions{scoAutoCueOut, scoAutoRewind};
} // namespace

TRef<TPFLSourceControl> TPFLSourceControl::Create(
    const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
    const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) {
    return NewControl<TPFLSourceControl>(iInstance, iItem, iDevice, iRegionDevices, kOptions);
}

TRef<TPFLSourceControl> TPFLSourceControl::CreateFromMultiPlaylist(
    const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem,
    const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
    const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>&) {
    return NewControlFromMultiPlaylist<TPFLSourceControl>(iInstance, iItem, iItems, iRegions,
                                                          iDevice, kOptions);
}

void TPFLSourceControl::DoStarted() {
    int32_t count = Instance()->IncPFLCount();
    NotifyEx("PFLSOURCECONTROL_START", {TVariant(Item()), TVariant(count)});
}

void TPFLSourceControl::DoStopped() {
    int32_t count = Instance()->DecPFLCount();
    NotifyEx("PFLSOURCECONTROL_STOP", {TVariant(Item()), TVariant(count)});
}

} // namespace kestrova
