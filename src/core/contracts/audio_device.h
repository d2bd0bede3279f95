#pragma once
// The audio devices as the core sees them: something with a stable ID (stored in items and in
// the device assignment) and a display name. The audio library adds the playing and recording
// operations; the silent devices carry the INoAudioDevice mark.

#include "core/contracts/audio_source.h"
#include "core/contracts/stream.h"
#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

class IPlaylistItem;

enum TAudioDeviceType : uint8_t {
    adtPlayback,
    adtRecording,
};

class IAudioDevice : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{F8608D73-5F98-4A8D-90C4-93E2348BF806}");
    virtual std::string GetID() = 0;
    virtual std::string GetDisplayName() = 0;
};

class IPlaybackDevice : public virtual IAudioDevice {
public:
    KESTROVA_INTERFACE("{08A3010F-D7EC-4229-AF2B-3235C1F103DF}");
    // The source that plays the named file for the item.
    virtual TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                               const std::string& iFilename) = 0;
    // A source that decodes the stream as an audio file (cached files, virtual WAV streams).
    virtual TRef<IAudioSource> BuildVirtualFileSource(const TRef<IPlaylistItem>& iItem,
                                                      const TRef<IStream>& iFile) = 0;
};

class IRecordDevice : public virtual IAudioDevice {
public:
    KESTROVA_INTERFACE("{610A68E8-7665-46E4-86C6-341C19428933}");
};

// Marks the silent playback and record devices: any other device is preferred as a default.
class INoAudioDevice : public virtual IAudioDevice {
public:
    KESTROVA_INTERFACE("{DB1C8F90-E4BA-43E2-AD8F-1C47DA96A98F}");
};

} // namespace kestrova
