#pragma once
// TBassNativeDirectCueableSource: a file, network file or virtual file played as a stream of its
// own on a sound card, placed on a speaker pair. Its syncs fire when the audio is heard. It holds
// the card it plays on; moved to another card, it holds that one instead.

#include "audio/base_bass_cueable_source.h"
#include "audio/direct_channel_move.h"
#include "core/contracts/stream.h"

#include <string>

namespace kestrova {

class TBassNativeDirectCueableSource : public TBaseBassCueableSource {
    KESTROVA_CLASS(TBassNativeDirectCueableSource)
public:
    // Where the channel comes from.
    enum class TOrigin : uint8_t { oFile, oURL, oStream };
    struct TSource {
        TOrigin origin;
        std::string name; // path or URL
        TRef<IStream> stream;
    };

    static TRef<TBassNativeDirectCueableSource> CreateForFile(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                              int32_t iSpeakers,
                                                              const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical,
                                                              const std::string& iFilename,
                                                              const TRef<IPlaylistItem>& iItem);
    // A network file whose length is unknown (an endless stream) raises EBassAudio
    // "BASS_ChannelGetLength: error <code>".
    static TRef<TBassNativeDirectCueableSource> CreateForURL(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                             int32_t iSpeakers,
                                                             const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical,
                                                             const std::string& iURL,
                                                             const TRef<IPlaylistItem>& iItem);
    static TRef<TBassNativeDirectCueableSource> CreateForStream(const TInstanceRef& iInstance, uint32_t iStreamFlags,
                                                                int32_t iSpeakers,
                                                                const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical,
                                                                const TRef<IStream>& iStream,
                                                                const TRef<IPlaylistItem>& iItem);

    // Exception for a speaker pair index out of range.
    TBassNativeDirectCueableSource(const TInstanceRef& iInstance, uint32_t iStreamFlags, int32_t iSpeakers,
                                   const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical, TSource iSource,
                                   const TRef<IPlaylistItem>& iItem);
    // Holds the card, makes it the thread's device and creates the channel on it.
    void AfterConstruction() override;

    // True for any direct device.
    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    // Another pair of the same card changes the speaker flags only; another card takes the channel
    // there, where it goes on from the frame last heard.
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice, const TRef<IPlaybackDeviceList>& iRegionDevices) override;

    // The flags the channel is created with: the pair's speaker flags and the flags given.
    virtual uint32_t GetStreamFlags();

    // For tests: the channel, the flags given at construction and where the source plays now.
    sound::HSTREAM GetChannel() { return LockedGet(Channel()); }
    uint32_t GivenFlags() const { return m_streamFlags; }
    TDirectPlacement Placement() { return LockedGet(m_placement); }

protected:
    int32_t Speakers() const { return m_placement.speakers; }

private:
    sound::HSTREAM CreateStream();

    TDirectPlacement m_placement;
    const uint32_t m_streamFlags;
    TSource m_source;
};

} // namespace kestrova
