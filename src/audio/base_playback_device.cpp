/*
 * Refuses multi-region sources by raising an exception; a device that can play several regions
 * must override the method.
 */
#include "audio/base_playback_device.h"

#include "core/exceptions.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBasePlaybackDevice)

TRef<IAudioSource> TBasePlaybackDevice::BuildMultiRegionSource(TItemRef, const TRef<IMultiPlaylist>&,
                                                               bool) {
    throw Exception(_("Not supported."));
}

} // namespace kestrova
