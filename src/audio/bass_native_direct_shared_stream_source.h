#pragma once
// TBassNativeDirectSharedStreamSource: a client of a shared stream (network stream, live input)
// played as a stream of its own on a sound card, on a speaker pair. It holds the card; the client
// goes back to the shared stream when the source goes.

#include "audio/base_bass_shared_stream_source.h"
#include "audio/direct_channel_move.h"

namespace kestrova {

class TBassNativeDirectSharedStreamSource : public TBaseBassSharedStreamSource {
    KESTROVA_CLASS(TBassNativeDirectSharedStreamSource)
public:
    // iPrebuffer in ms, iTimeout in s, iDelay in s; iStreamFlags are the client stream's extra
    // flags, to which the pair's speaker flags are added.
    TBassNativeDirectSharedStreamSource(const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
                                        const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical,
                                        uint32_t iPrebuffer, int32_t iTimeout, TTimeValue iDelay,
                                        const TRef<IBassSharedStream>& iSharedStream,
                                        const TRef<IPlaylistItem>& iItem);
    // Holds the card, makes it the thread's device and takes the client stream on it.
    void AfterConstruction() override;
    // Hands the client stream back to the shared stream.
    void BeforeDestruction() override;

    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;

    // For tests: the channel, the flags given and where the source plays now.
    sound::HSTREAM GetChannel() { return LockedGet(Channel()); }
    uint32_t GivenFlags() const { return m_streamFlags; }
    TDirectPlacement Placement() { return LockedGet(m_placement); }

private:
    TDirectPlacement m_placement;
    const uint32_t m_streamFlags;
};

} // namespace kestrova
