/*
 * Makes a pause playable by generating its sound on demand: BuildSource hands a stream of zeros to
 * the device as if it were a file.
 */
#include "playlist/silence_playlist_item.h"

#include "core/contracts/audio_device.h"
#include "core/translate.h"
#include "playlist/silence_stream.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TSilencePlaylistItem)

std::string TSilencePlaylistItem::GetClassDescription() {
    return _("Silence");
}

void TSilencePlaylistItem::AfterConstruction() {
    TCueablePlaylistItem::AfterConstruction();
    TUpdateBracket bracket(this);
    SetItemType(pitSilence);
}

TPlaylistItemCapabilities TSilencePlaylistItem::GetCapabilities() {
    return TCueablePlaylistItem::GetCapabilities().Include(picEditDuration);
}

TRef<IAudioSource> TSilencePlaylistItem::BuildSource(const TRef<IPlaybackDevice>& iDevice,
                                                     const TRef<IPlaybackDeviceList>&) {
    // The stream takes the duration as it is now. Changing the item later does not alter a stream
    // already built.
    auto stream = New<TSilenceStream>(Instance(), GetDuration());
    return iDevice->BuildVirtualFileSource(TRef<IPlaylistItem>(this), TRef<IStream>(stream.get()));
}

} // namespace kestrova
