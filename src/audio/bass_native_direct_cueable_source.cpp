/*
 * Plays a file, a URL or a caller's stream directly on a sound card. The three factories differ
 * only in the TSource they fill in, and CreateStream later picks the BASS call from its origin.
 * The channel is made in AfterConstruction, once the card is held and selected, and a device
 * change hands the channel, its placement and the card's locker to MoveDirectChannel.
 */
#include "audio/bass_native_direct_cueable_source.h"

#include "audio/network_file_stream.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"
#include "sound/bass_options.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassNativeDirectCueableSource)

TBassNativeDirectCueableSource::TBassNativeDirectCueableSource(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                               int32_t iSpeakers,
                                                               const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical,
                                                               TSource iSource, const TRef<IPlaylistItem>& iItem)
    : TBaseBassCueableSource(iInstance, iItem), m_placement{iPhysical, iSpeakers}, m_streamFlags(iStreamFlags),
      m_source(std::move(iSource)) {
    SpeakerFlags(iSpeakers); // an index out of range fails here, before the card is held
}

TRef<TBassNativeDirectCueableSource> TBassNativeDirectCueableSource::CreateForFile(
    const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const std::string& iFilename,
    const TRef<IPlaylistItem>& iItem) {
    return New<TBassNativeDirectCueableSource>(iInstance, iStreamFlags, iSpeakers, iPhysical,
                                               TSource{TOrigin::oFile, iFilename, nullptr}, iItem);
}

TRef<TBassNativeDirectCueableSource> TBassNativeDirectCueableSource::CreateForURL(
    const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const std::string& iURL,
    const TRef<IPlaylistItem>& iItem) {
    return New<TBassNativeDirectCueableSource>(iInstance, iStreamFlags, iSpeakers, iPhysical,
                                               TSource{TOrigin::oURL, iURL, nullptr}, iItem);
}

// Here the name stays empty and the stream is set; the file and URL forms do the opposite.
TRef<TBassNativeDirectCueableSource> TBassNativeDirectCueableSource::CreateForStream(
    const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
    const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, const TRef<IStream>& iStream,
    const TRef<IPlaylistItem>& iItem) {
    return New<TBassNativeDirectCueableSource>(iInstance, iStreamFlags, iSpeakers, iPhysical,
                                               TSource{TOrigin::oStream, {}, iStream}, iItem);
}

// The pair comes from the current placement, not from a copy made at construction.
uint32_t TBassNativeDirectCueableSource::GetStreamFlags() { return SpeakerFlags(Speakers()) | m_streamFlags; }

// Returns 0, BASS's failure handle, when the channel can't be created.
sound::HSTREAM TBassNativeDirectCueableSource::CreateStream() {
    switch (m_source.origin) {
    case TOrigin::oFile:
        return sound::StreamCreateFile(m_source.name, GetStreamFlags());
    case TOrigin::oURL:
        return OpenNetworkFile(m_source.name, GetStreamFlags());
    case TOrigin::oStream:
        SetFileStream(m_source.stream);
        // BASS hands this raw pointer to the file procedures on each call, so the reference kept
        // in m_source has to last as long as the channel does.
        return sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER, GetStreamFlags(), &BassStreamFileProcs(),
                                           m_source.stream.get());
    }
    return 0;
}

// The channel is made here and not in the constructor because GetStreamFlags and SetupChannel are
// virtual: during construction a call would not reach a derived class's override, such as the one
// that adds a tempo stream.
void TBassNativeDirectCueableSource::AfterConstruction() {
    TBaseBassCueableSource::AfterConstruction();
    TUpdateBracket bracket(this);
    // The order matters: the card is held first, then made the thread's current device, and only
    // then is the stream created, since BASS puts it on that device.
    SetDeviceLocker(TRef<IInterface>(m_placement.physical->CreateLocker(0).get()));
    SelectCard(m_placement.physical);
    SetChannel(CreateStream());
    SetupChannel();
}

bool TBassNativeDirectCueableSource::CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                                     const TRef<IPlaybackDeviceList>&) {
    return IsDirectDevice(iDevice);
}

void TBassNativeDirectCueableSource::ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                                  const TRef<IPlaybackDeviceList>&) {
    TUpdateBracket bracket(this);
    // The locker swap is passed in as a function, so the move itself decides at which point the
    // source changes the card it holds.
    MoveDirectChannel(Channel(), m_placement, iDevice,
                      [this](const TRef<IInterface>& iLocker) { return SwapDeviceLocker(iLocker); });
}

} // namespace kestrova
