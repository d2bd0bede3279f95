/*
 * Provides a playlist item of endless silence: construction marks it as silence, and building its
 * source passes the instance and the item itself to the audio library, leaving both device
 * arguments unused.
 */
#include "playlist/infinite_silence_playlist_item.h"

#include "core/translate.h"
#include "playlist/audio_source_hooks.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TInfiniteSilencePlaylistItem)

std::string TInfiniteSilencePlaylistItem::GetClassDescription() {
    return _("Silence (infinite)");
}

void TInfiniteSilencePlaylistItem::AfterConstruction() {
    TPlayablePlaylistItem::AfterConstruction();
    // Opened only after the inherited construction has finished, so the bracket covers just the
    // change of type.
    TUpdateBracket bracket(this);
    SetItemType(pitSilence);
}

TRef<IAudioSource> TInfiniteSilencePlaylistItem::BuildSource(const TRef<IPlaybackDevice>&,
                                                             const TRef<IPlaybackDeviceList>&) {
    return CreateInfiniteSilenceAudioSource(Instance(), TRef<IPlaylistItem>(this));
}

} // namespace kestrova
