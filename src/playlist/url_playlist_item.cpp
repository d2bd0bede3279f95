/*
 * Builds sources for URL items through one shared helper, BuildFiniteSource: this class passes its
 * URL unchanged and no time-out, while a derived kind can pass its own values.
 */
#include "playlist/url_playlist_item.h"

#include "core/contracts/audio_device.h"
#include "core/translate.h"
#include "playlist/audio_source_hooks.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TURLPlaylistItem)

std::string TURLPlaylistItem::GetClassDescription() {
    return _("Stream");
}

TRef<IAudioSource> TURLPlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                 const TRef<IPlaybackDeviceList>&) {
    return BuildFiniteSource(iDevice, GetURL(), 0);
}

TRef<IAudioSource> TURLPlaylistItem::BuildFiniteSource(const TRef<IPlaybackDevice>& iDevice,
                                                       const std::string& iURL,
                                                       int32_t iTimeout) {
    const TRef<IPlaylistItem> self(this);
    // The device's source comes first because the slave source wraps it; the duration handed over
    // is the one at this moment.
    TRef<IAudioSource> source = iDevice->BuildNetworkStreamSource(self, iURL, 0, iTimeout);
    return CreateSlaveAudioSource(Instance(), source, GetDuration(), self);
}

} // namespace kestrova
