#pragma once
// The logical devices of a sound card in the mixing modes, one per speaker pair:
// - separate mix: one stereo mixer per logical device, routed to its pair;
// - shared mix: the card's one mixer with as many channels as the card has speakers, into which
//   every source of the card routes itself to its pair.
// A mixer exists while somebody holds it: made for the first holder, freed with the last, which
// also releases the card. Each mixer object stands for one hold.

#include "audio/base_bass_mix_playback_device.h"
#include "audio/bass_native_physical_playback_device.h"

namespace kestrova {

class IBassNativeMixPlaybackDevice : public virtual IBassMixPlaybackDevice {
public:
    KESTROVA_INTERFACE("{5F3F590A-D4FF-40B6-B70C-144F2231F58D}");
    virtual TRef<IBassNativePhysicalPlaybackDevice> GetPhysicalDevice() = 0;
    virtual int32_t GetSpeakers() = 0;
};

class IBassNativeSeparateMixPlaybackDevice : public virtual IBassNativeMixPlaybackDevice {
public:
    KESTROVA_INTERFACE("{95B087FE-7FAE-4218-BC6E-B0A08E5E19DB}");
    virtual void AcquireMixer() = 0;
    virtual void ReleaseMixer() = 0;
    // ELogicError "Assertion failure" without an acquired mixer.
    virtual sound::HSTREAM GetMixerChannel() = 0;
};

class IBassNativeSharedMixPlaybackDevice : public virtual IBassNativeMixPlaybackDevice {
public:
    KESTROVA_INTERFACE("{EC4F699A-9A22-46F5-8843-4EAEDE7AB1A1}");
};

class TBaseBassNativeMixPlaybackDevice : public TBaseBassMixPlaybackDevice, public virtual IBassNativeMixPlaybackDevice {
    KESTROVA_CLASS(TBaseBassNativeMixPlaybackDevice)
public:
    TBaseBassNativeMixPlaybackDevice(const TInstanceRef& iInstance, int32_t iSpeakers,
                                     const TRef<IBassNativePhysicalPlaybackDevice>& iPhysical);

    // "BASS:<card>:<pair>": the same as the direct device's, so a device keeps its ID when its
    // card's mode changes.
    std::string GetID() override;
    // "PulseAudio: <card> - <pair>".
    std::string GetDisplayName() override;

    TRef<IBassNativePhysicalPlaybackDevice> GetPhysicalDevice() override { return m_physical; }
    int32_t GetSpeakers() override { return m_speakers; }

protected:
    const TRef<IBassNativePhysicalPlaybackDevice> m_physical;
    const int32_t m_speakers;
};

class TBassNativeSeparateMixPlaybackDevice : public TBaseBassNativeMixPlaybackDevice,
                                             public virtual IBassNativeSeparateMixPlaybackDevice {
    KESTROVA_CLASS(TBassNativeSeparateMixPlaybackDevice)
public:
    using TBaseBassNativeMixPlaybackDevice::TBaseBassNativeMixPlaybackDevice;
    ~TBassNativeSeparateMixPlaybackDevice() override;

    void AcquireMixer() override;
    void ReleaseMixer() override;
    sound::HSTREAM GetMixerChannel() override;

    // For tests: the holds on the mixer.
    int32_t MixerUserCount() { return LockedGetInteger(m_mixerUserCount); }

protected:
    TRef<IBassMixer> DoGetMixer() override;

private:
    int32_t m_mixerUserCount = 0;
    sound::HSTREAM m_mixer = 0;
};

class TBassNativeSharedMixPlaybackDevice : public TBaseBassNativeMixPlaybackDevice,
                                           public virtual IBassNativeSharedMixPlaybackDevice {
    KESTROVA_CLASS(TBassNativeSharedMixPlaybackDevice)
public:
    using TBaseBassNativeMixPlaybackDevice::TBaseBassNativeMixPlaybackDevice;

protected:
    TRef<IBassMixer> DoGetMixer() override;
    int32_t GetSpeakerFlags() override { return m_speakers; }
};

} // namespace kestrova
