#pragma once
// IAudioSource: the playable form of one playlist item on one output. A playback device builds
// it, the player's source control drives it, and it reports the end of the audio, the end of a
// fade and the cue points passed as named messages to its observers.

#include "core/date_time.h"
#include "core/enum_set.h"
#include "core/interface.h"
#include "core/observable.h"
#include "core/shared_types.h"

#include <string>

namespace kestrova {

class ICueData;
class IEnvelope;
class IPlaybackDevice;
class IPlaybackDeviceList;
class IPlaylistItem;

enum TAudioSourceCapability : uint8_t {
    ascCueable,      // a duration and positions, and it can seek
    ascDynamicTitle, // GetDynamicTitle gives a title that changes while it plays
    ascCueMode,      // CueModeOn and CueModeOff are supported
};
using TAudioSourceCapabilities = EnumSet<TAudioSourceCapability>;

enum TAudioSourceOption : uint8_t {
    asoLogging,         // every playing goes to the play log
    asoWorkActionLists, // the item's start and stop action lists run
};
using TAudioSourceOptions = EnumSet<TAudioSourceOption>;

class IAudioSource : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{0B8D395B-7B1C-4E20-84C5-7A15853D272B}");
    virtual TRef<IPlaylistItem> GetItem() = 0;
    // The region the source plays for, named in the play log.
    virtual TRegion GetRegion() = 0;
    virtual void SetRegion(TRegion iValue) = 0;
    virtual TAudioSourceCapabilities GetCapabilities() = 0;
    virtual TAudioSourceOptions GetOptions() = 0;
    virtual void SetOptions(TAudioSourceOptions iValue) = 0;
    // Gains in dB; the amplification is kept apart from the volume a fade slides.
    virtual float GetAmplification() = 0;
    virtual void SetAmplification(float iValue) = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float iValue) = 0;
    virtual bool GetIsPlaying() = 0;
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void FadeOut(TTimeValue iDuration) = 0;
    // Seeks to the item's Hook In (iHookMode) or Cue In.
    virtual void Reset(bool iHookMode) = 0;
    virtual bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                                 const TRef<IPlaybackDeviceList>& iRegionDevices) = 0;
    // Moves the playback to another output without stopping it.
    virtual void ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                              const TRef<IPlaybackDeviceList>& iRegionDevices) = 0;
    // Takes over the cue items of iValue; items already in the source's list stay the same objects.
    virtual void SetCueData(const TRef<ICueData>& iValue) = 0;
    // Seconds on the item's timeline, the one its cue positions are measured on.
    virtual TTimeValue GetDuration() = 0;
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
    virtual float GetPitch() = 0;    // semitones
    virtual void SetPitch(float iValue) = 0;
    virtual float GetTempo() = 0;    // percent
    virtual void SetTempo(float iValue) = 0;
    virtual void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) = 0;
    virtual std::string GetDynamicTitle() = 0;
    // Whether the source has cue positions and a current playback position.
    virtual bool IsCueable() = 0;
    virtual void CueModeOn(TTimeValue iPosition) = 0;
    virtual void CueModeOff() = 0;
};

} // namespace kestrova
