#pragma once
// The audio devices as the core sees them: something with a stable ID (stored in items and in
// the device assignment) and a display name. The audio library adds the playing and recording
// operations; the silent devices carry the INoAudioDevice mark.

#include "core/byte_set.h"
#include "core/date_time.h"
#include "core/enum_set.h"
#include "core/interface.h"
#include "core/shared_types.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IAudioSource;    // core/contracts/audio_source.h
class IMultiPlaylist;  // core/contracts/playlist.h
class IPlaylistItem;   // core/contracts/playlist_item.h
class IRecordDevice;
class IStream;         // core/contracts/stream.h
class IWritableStream; // core/contracts/stream.h

enum TAudioDeviceType : uint8_t {
    adtPlayback,
    adtRecording,
};

class IAudioDevice : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{F8608D73-5F98-4A8D-90C4-93E2348BF806}");
    virtual std::string GetID() = 0;
    virtual std::string GetDisplayName() = 0;
    // Holding the object keeps what is behind the device (sound card, mixer) open; dropping the
    // last reference lets it close.
    virtual TRef<IInterface> GetLocker() = 0;
};

enum TPlaybackDeviceCapability : uint8_t {
    pdcMultiRegion, // the device plays every region of a multi-playlist itself
};
using TPlaybackDeviceCapabilities = EnumSet<TPlaybackDeviceCapability>;

// The sources a playable item builds for itself on the device it is given. iItem is the item
// the source belongs to (for an aggregated item, the container, not its inner items).
class IPlaybackDevice : public virtual IAudioDevice {
public:
    KESTROVA_INTERFACE("{08A3010F-D7EC-4229-AF2B-3235C1F103DF}");
    using TItemRef = const TRef<IPlaylistItem>&;

    virtual TPlaybackDeviceCapabilities GetCapabilities() = 0;
    // The source that plays the named file for the item.
    virtual TRef<IAudioSource> BuildFileSource(TItemRef iItem, const std::string& iFilename) = 0;
    // Decodes a file of finite length read from iURL.
    virtual TRef<IAudioSource> BuildNetworkFileSource(TItemRef iItem, const std::string& iURL) = 0;
    // Decodes iFile as an audio file (the program's virtual WAV streams, cached files).
    virtual TRef<IAudioSource> BuildVirtualFileSource(TItemRef iItem,
                                                      const TRef<IStream>& iFile) = 0;
    // Receives the network stream at iURL. iTimeout in seconds: a connection lost for longer
    // ends the source as at the end of the stream; 0 keeps waiting.
    virtual TRef<IAudioSource> BuildNetworkStreamSource(TItemRef iItem, const std::string& iURL,
                                                        TTimeValue iDelay, int32_t iTimeout) = 0;
    // Plays what arrives at iDevice, iDelay seconds later.
    virtual TRef<IAudioSource> BuildRecordDeviceSource(TItemRef iItem,
                                                       const TRef<IRecordDevice>& iDevice,
                                                       TTimeValue iDelay) = 0;
    // Plays the entries of iItems whose region is in iRegions, at their offsets. iFailsafe
    // carries the instance's failsafe-containers option.
    virtual TRef<IAudioSource> BuildMultiSource(TItemRef iItem, const TRef<IMultiPlaylist>& iItems,
                                                const TByteSet& iRegions, bool iFailsafe) = 0;
    // Every region of iItems in one source; only devices with pdcMultiRegion are asked.
    virtual TRef<IAudioSource> BuildMultiRegionSource(TItemRef iItem,
                                                      const TRef<IMultiPlaylist>& iItems,
                                                      bool iFailsafe) = 0;
};

// The sample format a record device delivers: 32-bit float or 16-bit integer, interleaved.
enum TSampleFormat : uint8_t {
    sfFloat,
    sf16bit,
};

class IRecordDevice : public virtual IAudioDevice {
public:
    KESTROVA_INTERFACE("{610A68E8-7665-46E4-86C6-341C19428933}");
    // The first user starts the recording, the last one's release stops it. (Named apart from
    // the reference count's Release.)
    virtual void AcquireDevice() = 0;
    virtual void ReleaseDevice() = 0;
    virtual int32_t GetSamplerate() = 0;
    virtual int32_t GetChannelCount() = 0;
    virtual TSampleFormat GetSampleFormat() = 0;
    // iStream receives every recorded block (raw, in the device's format) while it is a target.
    virtual void StartRecordingToStream(const TRef<IWritableStream>& iStream) = 0;
    virtual void StopRecordingToStream(const TRef<IWritableStream>& iStream) = 0;
};

// Marks the silent playback and record devices: any other device is preferred as a default.
class INoAudioDevice : public virtual IAudioDevice {
public:
    KESTROVA_INTERFACE("{DB1C8F90-E4BA-43E2-AD8F-1C47DA96A98F}");
};

} // namespace kestrova
