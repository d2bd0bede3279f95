#pragma once
// ISourceControl: what a player sees of the audio source built for its item: commands, the
// state they lead to, and the few events a player needs ("SOURCECONTROL_EOF",
// "SOURCECONTROL_FADE", "SOURCECONTROL_STARTNEXT", "SOURCECONTROL_EOFWARNING").

#include "core/contracts/audio_source.h"
#include "core/contracts/playlist_item.h"
#include "core/date_time.h"
#include "core/enum_set.h"
#include "core/interface.h"
#include "core/observable.h"

namespace kestrova {

enum TSourceControlState : uint8_t {
    scsStopped,
    scsPlaying,
    scsPaused,
    scsFading,
    scsEOF,
};

enum TSourceControlOption : uint8_t {
    scoAutoFadeOut,     // a fade starts at the fade-out marker
    scoAutoCueOut,      // the item ends at the cue-out marker
    scoAutoRewind,      // after the end, stop and rewind instead of staying at the end
    scoHookMode,        // the hook markers instead of the normal ones
    scoLoop,            // play the item again instead of ending it
    scoLogging,         // the source logs the item
    scoWorkActionLists, // the source runs the item's start and stop action lists
};
using TSourceControlOptions = EnumSet<TSourceControlOption>;

class ISourceControl : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{65BD400B-201B-4BBC-AA55-C4DB17655625}");
    virtual TRef<IPlaylistItem> GetItem() = 0;
    virtual TRef<IAudioSource> GetSource() = 0;
    virtual bool IsCueable() = 0;
    virtual bool IsPlaying() = 0;
    virtual TTimeValue GetDuration() = 0;
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
    virtual TSourceControlState GetState() = 0;
    virtual TSourceControlOptions GetOptions() = 0;
    virtual void SetOptions(TSourceControlOptions iValue) = 0;
    virtual TDateTime GetStartTime() = 0;
    virtual TTimeValue GetStartPosition() = 0;
    virtual float GetVolume() = 0; // dB
    virtual void SetVolume(float iValue) = 0;
    // Seconds before the effective playback end at which "SOURCECONTROL_EOFWARNING" comes.
    virtual TTimeValue GetEOFWarning() = 0;
    virtual void SetEOFWarning(TTimeValue iValue) = 0;
    // Seconds since the last Play.
    virtual TTimeValue GetPlaybackDuration() = 0;
    virtual bool IsAfterStartNext() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void FadeOut() = 0;
    // Plays the last iDuration seconds before the end; below 0 the configured end-monitor time.
    virtual void EndMon(TTimeValue iDuration) = 0;
};

} // namespace kestrova
