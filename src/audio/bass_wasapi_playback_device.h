#pragma once
// The logical devices of the ALSA endpoints: a playback device over all channels of an output or
// over one channel pair of it, all playing into the output's one shared mixer (a pair device's
// sources route themselves to their pair), and a record device over all channels of an input.
// IDs keep "WASAPI:<id>" and "WASAPI:<id>:<a>/<b>"; names say "ALSA".

#include "audio/base_bass_mix_playback_device.h"
#include "audio/base_bass_mixer.h"
#include "audio/base_bass_record_device.h"
#include "audio/bass_wasapi_physical_device.h"

#include <vector>

namespace kestrova {

class IBassWASAPIPlaybackDevice : public virtual IPlaybackDevice {
public:
    KESTROVA_INTERFACE("{F0EB439B-717E-40A9-8F85-26375E29CD4F}");
    virtual TRef<IBassWASAPIPhysicalPlaybackDevice> GetPhysicalDevice() = 0;
    // 0: all channels; i: channels 2i-1 and 2i, counted from 1.
    virtual int32_t GetPairIndex() = 0;
};

// The "WASAPI:%s" / "WASAPI:%s:%d/%d" ID and the "ALSA: ..." name of a logical device.
std::string WASAPIDeviceID(const std::string& iDeviceID, int32_t iPairIndex);
std::string WASAPIDeviceDisplayName(const std::string& iName, int32_t iPairIndex, int32_t iChannelCount);

class TBassWASAPIPlaybackDevice : public TBaseBassMixPlaybackDevice, public virtual IBassWASAPIPlaybackDevice {
    KESTROVA_CLASS(TBassWASAPIPlaybackDevice)
public:
    TBassWASAPIPlaybackDevice(const TInstanceRef& iInstance, const TRef<TBassWASAPIPhysicalPlaybackDevice>& iPhysical,
                              int32_t iPairIndex);

    std::string GetID() override;
    std::string GetDisplayName() override;
    TRef<IBassWASAPIPhysicalPlaybackDevice> GetPhysicalDevice() override;
    int32_t GetPairIndex() override { return m_pairIndex; }
    int32_t GetChannelCount() const { return m_channelCount; }

protected:
    TRef<IBassMixer> DoGetMixer() override;
    int32_t GetSpeakerFlags() override { return m_pairIndex; }

private:
    const TRef<TBassWASAPIPhysicalPlaybackDevice> m_physical;
    const int32_t m_pairIndex;
    const int32_t m_channelCount;
};

// One hold on the output's shared mixer for as long as it lives.
class TBassWASAPIPlaybackDeviceMixer : public TBaseBassMixer {
    KESTROVA_CLASS(TBassWASAPIPlaybackDeviceMixer)
public:
    // Takes the hold first (EBassAudio when the output does not open).
    static TRef<IBassMixer> Create(const TInstanceRef& iInstance, const TRef<TBassWASAPIPlaybackDevice>& iDevice,
                                   const TRef<IBassWASAPIPhysicalPlaybackDevice>& iPhysical);
    TBassWASAPIPlaybackDeviceMixer(const TInstanceRef& iInstance, const TRef<TBassWASAPIPlaybackDevice>& iDevice,
                                   const TRef<IBassWASAPIPhysicalPlaybackDevice>& iPhysical, sound::HSTREAM iMixer);
    ~TBassWASAPIPlaybackDeviceMixer() override;

private:
    const TRef<TBassWASAPIPlaybackDevice> m_device;
    const TRef<IBassWASAPIPhysicalPlaybackDevice> m_physical;
    const bool m_acquired;
};

class TBassWASAPIRecordDevice : public TBaseBassRecordDevice {
    KESTROVA_CLASS(TBassWASAPIRecordDevice)
public:
    std::string GetID() override;
    std::string GetDisplayName() override;
    int32_t GetPairIndex() const { return m_pairIndex; }

protected:
    TBassWASAPIRecordDevice(const TInstanceRef& iInstance, const TRef<TBassWASAPIPhysicalRecordDevice>& iPhysical,
                            int32_t iPairIndex);
    template <class U, class... A> friend TRef<U> New(A&&...);
    ~TBassWASAPIRecordDevice() override;

    void StartRecording() override;
    void StopRecording() override;

private:
    static uint32_t InputProc(void* iBuffer, uint32_t iLength, void* iContext);

    const TRef<TBassWASAPIPhysicalRecordDevice> m_physical;
    const int32_t m_pairIndex;
    const int32_t m_channelCount;
    bool m_recording = false;
};

} // namespace kestrova
