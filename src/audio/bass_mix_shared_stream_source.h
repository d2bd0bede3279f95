#pragma once
// TBassMixSharedStreamSource: a client of a shared stream (network stream, live input) in a
// device's mixer. It sits in the mixer for its whole life; play, pause and stop only set its
// volume, so its position never rewinds.

#include "audio/base_bass_mixer.h"
#include "audio/base_bass_shared_stream_source.h"

namespace kestrova {

class TBassMixSharedStreamSource : public TBaseBassSharedStreamSource {
    KESTROVA_CLASS(TBassMixSharedStreamSource)
public:
    // iSpeakers is a speaker pair index, iTimeout in s, iDelay in s.
    static TRef<TBassMixSharedStreamSource> Create(const TInstanceRef& iInstance, uint8_t iSpeakers,
                                                   const TRef<IBassMixer>& iMixer, int32_t iTimeout,
                                                   TTimeValue iDelay, const TRef<IBassSharedStream>& iSharedStream,
                                                   const TRef<IPlaylistItem>& iItem);

    TBassMixSharedStreamSource(const TInstanceRef& iInstance, uint8_t iSpeakers, const TRef<IBassMixer>& iMixer,
                               int32_t iTimeout, TTimeValue iDelay, const TRef<IBassSharedStream>& iSharedStream,
                               const TRef<IPlaylistItem>& iItem);

    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    void AfterConstruction() override;
    // Hands the client stream back to the shared stream.
    void BeforeDestruction() override;

private:
    TRef<IBassMixer> m_mixer;
    uint8_t m_speakers;
};

} // namespace kestrova
