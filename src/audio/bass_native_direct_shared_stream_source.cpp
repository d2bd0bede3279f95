/*
 * Plays one client of a shared stream directly on a card's speaker pair. AfterConstruction takes
 * the card, then the client stream, and then lets the base set the channel up; BeforeDestruction
 * undoes this by giving the client back before the base cleans up. In between, ChangeDevice can
 * move the running channel, with the placement and the card hold following it.
 */
#include "audio/bass_native_direct_shared_stream_source.h"

#include "core/format.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativeDirectSharedStreamSource)

TBassNativeDirectSharedStreamSource::TBassNativeDirectSharedStreamSource(
    const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, uint32_t iPrebuffer, int32_t iTimeout,
    TTimeValue iDelay, const TRef<IBassSharedStream>& iSharedStream, const TRef<IPlaylistItem>& iItem)
    : TBaseBassSharedStreamSource(iInstance, iPrebuffer, iTimeout, iDelay, iSharedStream, iItem),
      m_placement{iPhysical, iSpeakers}, m_streamFlags(iStreamFlags) {
    SpeakerFlags(iSpeakers); // an index out of range fails here, before a client is taken
}

void TBassNativeDirectSharedStreamSource::AfterConstruction() {
    TBaseBassSharedStreamSource::AfterConstruction();
    // The card must be held and selected before the next step, as the client stream is made on the
    // thread's current device.
    SetDeviceLocker(TRef<IInterface>(m_placement.physical->CreateLocker(0).get()));
    SelectCard(m_placement.physical);
    SetChannel(SharedStream()->GetClientStream(SpeakerFlags(m_placement.speakers) | m_streamFlags));
    // Not under the bracket: the prebuffer wait runs on the clock.
    SetupChannel();
}

void TBassNativeDirectSharedStreamSource::BeforeDestruction() {
    sound::HSTREAM channel;
    {
        // The bracket covers only taking the channel out. Once it reads 0, the stop and the return
        // to the shared stream work on the local copy.
        TUpdateBracket bracket(this);
        channel = Channel();
        SetChannel(0);
    }
    if (channel != 0) {
        // Silent at once, also where the shared stream keeps its client until it goes itself.
        sound::ChannelStop(channel);
        SharedStream()->FreeClientStream(channel);
    }
    TBaseBassSharedStreamSource::BeforeDestruction();
}

bool TBassNativeDirectSharedStreamSource::CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                                          const TRef<IPlaybackDeviceList>&) {
    return IsDirectDevice(iDevice);
}

void TBassNativeDirectSharedStreamSource::ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                                       const TRef<IPlaybackDeviceList>&) {
    // Channel, placement and hold change under one bracket, so code that reads them locked doesn't
    // meet a half-finished move. The callback lets the helper exchange the hold that this source
    // keeps in its base.
    TUpdateBracket bracket(this);
    MoveDirectChannel(Channel(), m_placement, iDevice,
                      [this](const TRef<IInterface>& iLocker) { return SwapDeviceLocker(iLocker); });
}

} // namespace kestrova
