#pragma once
// The logical devices of the JACK channel groups: a playback device per output group, whose
// sources play into the group's one mixer on every channel of the group, and a record device per
// input group. IDs keep "BASSASIO:<device>:<master channel>"; names say "JACK".

#include "audio/base_bass_mix_playback_device.h"
#include "audio/base_bass_mixer.h"
#include "audio/base_bass_record_device.h"
#include "audio/bass_asio_physical_device.h"

namespace kestrova {

class IBassASIOPlaybackDevice : public virtual IBassMixPlaybackDevice {
public:
    KESTROVA_INTERFACE("{F6BAEC8A-C188-42D0-B512-AACB93874B0E}");
    virtual TRef<IBassASIOPhysicalDevice> GetPhysicalDevice() = 0;
    virtual int32_t GetChannel() = 0;
};

class TBassASIOPlaybackDevice : public TBaseBassMixPlaybackDevice, public virtual IBassASIOPlaybackDevice {
    KESTROVA_CLASS(TBassASIOPlaybackDevice)
public:
    TBassASIOPlaybackDevice(const TInstanceRef& iInstance, const TRef<IBassASIOPhysicalDevice>& iPhysical,
                            int32_t iChannel, std::string iName);

    std::string GetID() override;
    std::string GetDisplayName() override;
    TRef<IBassASIOPhysicalDevice> GetPhysicalDevice() override { return m_physical; }
    int32_t GetChannel() override { return m_channel; }

protected:
    TRef<IBassMixer> DoGetMixer() override;

private:
    const TRef<IBassASIOPhysicalDevice> m_physical;
    const int32_t m_channel;
    const std::string m_name;
};

// One hold on the group's mixer for as long as it lives; the mixer stays with the physical device.
class TBassASIOPlaybackMixer : public TBaseBassMixer {
    KESTROVA_CLASS(TBassASIOPlaybackMixer)
public:
    // Takes the hold first (Exception or EBassAudio when the group cannot be set up).
    static TRef<IBassMixer> Create(const TInstanceRef& iInstance, const TRef<TBassASIOPlaybackDevice>& iDevice);
    TBassASIOPlaybackMixer(const TInstanceRef& iInstance, const TRef<TBassASIOPlaybackDevice>& iDevice,
                           uint32_t iMixer);
    ~TBassASIOPlaybackMixer() override;

private:
    const TRef<TBassASIOPlaybackDevice> m_device;
    bool m_acquired = false;
};

class TBassASIORecordDevice : public TBaseBassRecordDevice {
    KESTROVA_CLASS(TBassASIORecordDevice)
public:
    std::string GetID() override;
    std::string GetDisplayName() override;
    int32_t GetChannel() const { return m_channel; }

protected:
    // Rate: the server's; channels: the group's; format from "SampleFloat".
    TBassASIORecordDevice(const TInstanceRef& iInstance, const TRef<TBassASIOPhysicalDevice>& iPhysical,
                          int32_t iChannel, std::string iName);
    template <class U, class... A> friend TRef<U> New(A&&...);
    ~TBassASIORecordDevice() override;

    void StartRecording() override;
    void StopRecording() override;

private:
    static uint32_t InputProc(bool iInput, uint32_t iChannel, void* iBuffer, uint32_t iLength, void* iContext);
    void TakeFormat();

    const TRef<TBassASIOPhysicalDevice> m_physical;
    const int32_t m_channel;
    const std::string m_name;
    bool m_recording = false;
};

} // namespace kestrova
