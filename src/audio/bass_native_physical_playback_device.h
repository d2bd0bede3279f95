#pragma once
// TBassNativePhysicalPlaybackDevice: one sound card (a sink of the sound server) as the layer
// numbers it. It holds the card's settings ("bass" [Device <n>]), initialises and frees the card
// by counting its users, hands out lockers holding one use each, owns the card-wide mixer of the
// multichannel mode, and at construction creates the card's logical devices, one per speaker
// pair, in the class its mode asks for. It is no playback device itself.

#include "audio/device_locker.h"
#include "core/persistent_list_item.h"
#include "core/update_object.h"
#include "sound/bass_options.h"
#include "sound/device.h"
#include "sound/sound.h"

#include <string>

namespace kestrova {

class IBassNativePhysicalPlaybackDevice : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{B8C679F6-AF9F-41DA-BEA3-5ED753B80BF6}");
    virtual int32_t GetDeviceIndex() = 0;
    virtual std::string GetDeviceName() = 0;
    virtual TBassNativePlaybackDeviceMode GetMode() = 0;
    virtual void SetMode(TBassNativePlaybackDeviceMode iValue) = 0;
    virtual int32_t GetSampleRate() = 0;
    virtual void SetSampleRate(int32_t iValue) = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual void SetBufferSize(int32_t iValue) = 0;
    virtual int32_t GetMixerBufferSize() = 0;
    virtual void SetMixerBufferSize(int32_t iValue) = 0;
    virtual TBassNativePlaybackDeviceOptions GetOptions() = 0;
    virtual void SetOptions(TBassNativePlaybackDeviceOptions iValue) = 0;
    // One user of the initialised card; the first initialises it (EBassAudio when that fails,
    // and the count stays as it was, so the next holder tries again). (Named apart from the
    // reference count's Release.)
    virtual void AcquireDevice(uint32_t iExtraFlags) = 0;
    virtual void ReleaseDevice() = 0;
    virtual TRef<IDeviceLocker> CreateLocker(uint32_t iExtraFlags) = 0;
    // The card-wide mixer of the multichannel mode, one user each.
    virtual void AcquireMixer() = 0;
    virtual void ReleaseMixer() = 0;
    // ELogicError "Assertion failure" without an acquired mixer.
    virtual sound::HSTREAM GetMixerChannel() = 0;
    // The buffer length (ms) of the next stream this thread creates.
    virtual void UseBufferSize(uint32_t iSize) = 0;
};

class TBassNativePhysicalPlaybackDevice : public TUpdateObject, public virtual IBassNativePhysicalPlaybackDevice {
    KESTROVA_CLASS(TBassNativePhysicalPlaybackDevice)
public:
    // Reads the settings and the card's name (EBassAudio "BASS_GetDeviceInfo(): ..." for a number
    // no sink ever had). The logical devices come in AfterConstruction.
    TBassNativePhysicalPlaybackDevice(const TInstanceRef& iInstance, int32_t iDeviceNumber);
    ~TBassNativePhysicalPlaybackDevice() override;

    // Probes the card and adds its logical devices to the instance's playback devices; a card
    // that cannot be initialised is logged and gets fewer (or none).
    void AfterConstruction() override;

    int32_t GetDeviceIndex() override { return m_deviceNumber; }
    std::string GetDeviceName() override { return LockedGet(m_name); }
    TBassNativePlaybackDeviceMode GetMode() override { return LockedGet(m_mode); }
    void SetMode(TBassNativePlaybackDeviceMode iValue) override;
    int32_t GetSampleRate() override { return LockedGetInteger(m_sampleRate); }
    void SetSampleRate(int32_t iValue) override { LockedSetInteger(m_sampleRate, iValue, cdAll); }
    int32_t GetBufferSize() override { return LockedGetInteger(m_bufferSize); }
    void SetBufferSize(int32_t iValue) override { LockedSetInteger(m_bufferSize, iValue, cdAll); }
    int32_t GetMixerBufferSize() override { return LockedGetInteger(m_mixerBufferSize); }
    void SetMixerBufferSize(int32_t iValue) override { LockedSetInteger(m_mixerBufferSize, iValue, cdAll); }
    TBassNativePlaybackDeviceOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TBassNativePlaybackDeviceOptions iValue) override;
    void AcquireDevice(uint32_t iExtraFlags) override;
    void ReleaseDevice() override;
    TRef<IDeviceLocker> CreateLocker(uint32_t iExtraFlags) override;
    void AcquireMixer() override;
    void ReleaseMixer() override;
    sound::HSTREAM GetMixerChannel() override;
    void UseBufferSize(uint32_t iSize) override;

    // For tests: the holds on the card and on its mixer.
    int32_t UserCount() { return LockedGetInteger(m_userCount); }
    int32_t MixerUserCount() { return LockedGetInteger(m_mixerUserCount); }

private:
    std::string Section() const;
    void CreateLogicalDevices();

    const int32_t m_deviceNumber;
    std::string m_name;
    std::string m_driver;
    sound::TBassInfo m_info;
    TBassNativePlaybackDeviceMode m_mode = bndmHardwareMixing;
    int32_t m_sampleRate = 44100;
    int32_t m_bufferSize = 500;
    int32_t m_mixerBufferSize = 100;
    TBassNativePlaybackDeviceOptions m_options;
    int32_t m_userCount = 0;
    sound::HSTREAM m_mixer = 0;
    int32_t m_mixerUserCount = 0;
};

// One hold on a card for as long as it lives.
class TBassNativePhysicalPlaybackDeviceLocker : public TRefCounted, public virtual IDeviceLocker {
public:
    TBassNativePhysicalPlaybackDeviceLocker(const TRef<IBassNativePhysicalPlaybackDevice>& iDevice,
                                            uint32_t iExtraFlags);
    ~TBassNativePhysicalPlaybackDeviceLocker() override;

private:
    bool m_acquired = false;
    TRef<IBassNativePhysicalPlaybackDevice> m_device;
};

} // namespace kestrova
