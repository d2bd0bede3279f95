#pragma once
// TBaseAudioSource: the base of every audio source. Each public operation takes the source's
// lock (the read lock for queries, an update bracket for changes), calls one protected virtual
// whose name begins with Do or Apply, and lets go of the lock also when that raises; descendants
// override only the virtuals. Play logging, action lists and the notifications of the end of
// the audio, the end of a fade and the cue items passed live here.

#include "core/contracts/audio_source.h"
#include "core/contracts/cue_data.h"
#include "core/contracts/playlist_item.h"
#include "core/update_object.h"

#include <string>
#include <vector>

namespace kestrova {

class TBaseAudioSource : public TUpdateObject, public virtual IAudioSource {
    KESTROVA_CLASS(TBaseAudioSource)
public:
    // IAudioSource
    TRef<IPlaylistItem> GetItem() override;
    TRegion GetRegion() override;
    void SetRegion(TRegion iValue) override;
    TAudioSourceCapabilities GetCapabilities() override { return {}; }
    TAudioSourceOptions GetOptions() override;
    void SetOptions(TAudioSourceOptions iValue) override;
    float GetAmplification() override;
    void SetAmplification(float iValue) override;
    float GetVolume() override;
    void SetVolume(float iValue) override;
    bool GetIsPlaying() override;
    void Start() override;
    void Pause() override;
    void Stop() override;
    void FadeOut(TTimeValue iDuration) override;
    void Reset(bool iHookMode) override;
    bool CanChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                         const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    void ChangeDevice(const TRef<IPlaybackDevice>& iDevice,
                      const TRef<IPlaybackDeviceList>& iRegionDevices) override;
    void SetCueData(const TRef<ICueData>& iValue) override;
    TTimeValue GetDuration() override;
    TTimeValue GetPosition() override;
    void SetPosition(TTimeValue iValue) override;
    float GetPitch() override;
    void SetPitch(float iValue) override;
    float GetTempo() override;
    void SetTempo(float iValue) override;
    void SetVolumeEnvelope(const TRef<IEnvelope>& iValue) override;
    std::string GetDynamicTitle() override;
    bool IsCueable() override { return GetCapabilities().Contains(ascCueable); }
    void CueModeOn(TTimeValue iPosition) override {}
    void CueModeOff() override {}

    // Sets up the cue data on the complete object: it locks with the source, and the source's
    // queue hears its changes.
    void AfterConstruction() override;
    // A source dropped while it plays with logging ends its playing in the play log; no stop
    // operation or action list runs any more.
    void BeforeDestruction() override;

protected:
    // Made only through a create function, which runs AfterConstruction on the complete object.
    TBaseAudioSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem);
    template <class U, class... A> friend TRef<U> New(A&&...);

    // The list a source keeps its cue items in; created with the source's lock.
    virtual TRef<ICueData> CreateCueData();
    virtual void DoStart() {}
    virtual void DoPause() {}
    virtual void DoStop() {}
    virtual void DoFadeOut(TTimeValue iDuration) {}
    virtual void DoReset(bool iHookMode);
    virtual void ApplyVolume(float iValue) {}
    virtual void ApplyAmplification(float iValue) {}
    virtual void ApplyTempo(float iValue) {}
    virtual void ApplyPitch(float iValue) {}
    virtual TTimeValue DoGetDuration();
    virtual TTimeValue DoGetPosition();
    virtual void DoSetPosition(TTimeValue iValue);
    virtual std::string DoGetDynamicTitle();
    virtual void DoSetVolumeEnvelope(const TRef<IEnvelope>& iValue) {}
    // Called by a descendant inside its update bracket when the audio reached its end or a
    // fade-out reached silence: stops a playing source and queues the notification.
    virtual void EndOfFile();
    virtual void EndOfFade();
    // Called by a descendant inside its update bracket when the play position passed iItem.
    void CueDataItemReached(const TRef<ICueDataItem>& iItem);
    // After any stop of a playing source: the play log and the item's stop actions.
    void PlaybackStopped();

    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    // The change notification first, then the queued notifications in their order.
    void NotifyChange() override;

    // For descendants, under the source's lock.
    bool Playing() const { return m_playing; }
    const TRef<ICueData>& CueData() const { return m_cueData; }
    const TRef<IPlaylistItem>& Item() const { return m_item; }
    TAudioSourceOptions Options() const { return m_options; }

private:
    // Stops a playing source with the given virtual and queues messageType in any case.
    void EndWith(const char* messageType);
    void QueueNotification(const std::string& iMessageType, TVariantArray iData = {});
    template <class T> void SetAndApply(T& field, T value, void (TBaseAudioSource::*apply)(float));

    const TRef<IPlaylistItem> m_item;
    TAudioSourceOptions m_options;
    int64_t m_startTick = 0;
    std::vector<TMessageRef> m_pendingMessages;
    TRef<ICueData> m_cueData;
    bool m_playing = false;
    float m_volume = 0;
    float m_amplification = 0;
    float m_tempo = 0;
    float m_pitch = 0;
    TRegion m_region = 0;
    std::string m_playGUID;
};

} // namespace kestrova
