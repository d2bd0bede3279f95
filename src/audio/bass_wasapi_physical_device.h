#pragma once
// The ALSA endpoints as physical devices ("WASAPI" in their IDs and configuration sections, so
// stored assignments keep working). Each reads its endpoint's info and settings ("bass"
// [WASAPI Playback Device <id>] / [WASAPI Record Device <id>]) and fixes its mode and format for
// the run. An output offers one logical device over all its channels and, with more than two
// channels, one per channel pair; all of them play into one shared mixer on the endpoint, opened
// with the first mixer object and closed with the last. An input offers one record device; its
// registered procedures share one capture stream.

#include "core/contracts/logger.h"
#include "core/persistent_list_item.h"
#include "core/update_object.h"
#include "sound/alsa/wasapi.h"
#include "sound/sound.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

class IBassWASAPIPhysicalDevice : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{66CF4034-6A10-4B2B-A630-065BB04B1BA5}");
    virtual int32_t GetIndex() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetDeviceID() = 0;
    virtual bool GetIsPlayback() = 0;
    virtual int32_t GetMixFrequency() = 0;
    virtual int32_t GetMixChannels() = 0;
    virtual std::string GetConfigSection() = 0;
    virtual bool GetExclusive() = 0;
    virtual void SetExclusive(bool iValue) = 0;
    virtual int32_t GetSampleRate() = 0;
    virtual void SetSampleRate(int32_t iValue) = 0;
    virtual int32_t GetChannels() = 0;
    virtual void SetChannels(int32_t iValue) = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual void SetBufferSize(int32_t iValue) = 0;
    virtual int32_t GetUpdatePeriod() = 0;
    virtual void SetUpdatePeriod(int32_t iValue) = 0;
};

class IBassWASAPIPhysicalPlaybackDevice : public virtual IBassWASAPIPhysicalDevice {
public:
    KESTROVA_INTERFACE("{C92F2589-3F84-4009-8F8E-9CCD575CEF01}");
    // One user of the shared mixer; the first opens the endpoint (EBassAudio when that fails,
    // and the count stays as it was, so the next request tries again).
    virtual sound::HSTREAM AcquireMixer() = 0;
    // ELogicError "Assertion failure" without a user.
    virtual void ReleaseMixer() = 0;
};

// Receives each recorded block (float frames) on the endpoint's delivery thread.
using TWASAPIInputProc = sound::WASAPIPROC;

class IBassWASAPIPhysicalRecordDevice : public virtual IBassWASAPIPhysicalDevice {
public:
    KESTROVA_INTERFACE("{974CEFC5-72D5-46D0-8D2A-8C0103667BBE}");
    // The first procedure opens the input (EBassAudio when that fails; nothing is registered).
    virtual void StartInput(int32_t iPairIndex, TWASAPIInputProc iProcedure, void* iContext) = 0;
    // Removes the first registration of the procedure; the last one closes the input.
    // ELogicError "Assertion failure" on an empty list.
    virtual void StopInput(TWASAPIInputProc iProcedure) = 0;
};

class TBaseBassWASAPIPhysicalDevice : public TUpdateObject, public virtual IBassWASAPIPhysicalDevice {
    KESTROVA_CLASS(TBaseBassWASAPIPhysicalDevice)
public:
    int32_t GetIndex() override { return m_index; }
    std::string GetName() override { return m_name; }
    std::string GetDeviceID() override { return m_deviceID; }
    bool GetIsPlayback() override { return m_isPlayback; }
    int32_t GetMixFrequency() override { return m_mixFrequency; }
    int32_t GetMixChannels() override { return m_mixChannels; }
    std::string GetConfigSection() override;
    bool GetExclusive() override { return LockedGetBoolean(m_exclusive); }
    void SetExclusive(bool iValue) override { LockedSetBoolean(m_exclusive, iValue, cdAll); }
    int32_t GetSampleRate() override { return LockedGetInteger(m_sampleRate); }
    void SetSampleRate(int32_t iValue) override { LockedSetInteger(m_sampleRate, iValue, cdAll); }
    int32_t GetChannels() override { return LockedGetInteger(m_channels); }
    void SetChannels(int32_t iValue) override { LockedSetInteger(m_channels, iValue, cdAll); }
    int32_t GetBufferSize() override { return LockedGetInteger(m_bufferSize); }
    void SetBufferSize(int32_t iValue) override { LockedSetInteger(m_bufferSize, iValue, cdAll); }
    int32_t GetUpdatePeriod() override { return LockedGetInteger(m_updatePeriod); }
    void SetUpdatePeriod(int32_t iValue) override { LockedSetInteger(m_updatePeriod, iValue, cdAll); }

    bool EffectiveExclusive() const { return m_effectiveExclusive; }
    int32_t EffectiveChannels() const { return m_effectiveChannels; }
    int32_t EffectiveSampleRate() const { return m_effectiveSampleRate; }

    // Creates the logical devices and adds them to the instance's lists.
    void AfterConstruction() override;

protected:
    // Reads the endpoint's info (EBassAudio "BASS_WASAPI_GetDeviceInfo: ..." when it cannot) and
    // the settings.
    TBaseBassWASAPIPhysicalDevice(const TInstanceRef& iInstance, int32_t iIndex, bool iIsPlayback);
    template <class U, class... A> friend TRef<U> New(A&&...);

    virtual void CreateLogicalDevices() = 0;
    // The Init flags and format of this run: exclusive with the effective format, else shared.
    uint32_t InitFlags() const;
    void LogSystem(TLogCategory iCategory, const std::string& iText);

    const int32_t m_index;
    const bool m_isPlayback;
    std::string m_name;
    std::string m_deviceID;
    int32_t m_mixFrequency = 0;
    int32_t m_mixChannels = 0;
    bool m_exclusive = false;
    int32_t m_sampleRate = 0;
    int32_t m_channels = 0;
    int32_t m_bufferSize = 0;
    int32_t m_updatePeriod = 0;
    bool m_effectiveExclusive = false;
    int32_t m_effectiveChannels = 0;
    int32_t m_effectiveSampleRate = 0;
};

class TBassWASAPIPhysicalPlaybackDevice : public TBaseBassWASAPIPhysicalDevice,
                                          public virtual IBassWASAPIPhysicalPlaybackDevice {
    KESTROVA_CLASS(TBassWASAPIPhysicalPlaybackDevice)
public:
    TBassWASAPIPhysicalPlaybackDevice(const TInstanceRef& iInstance, int32_t iIndex);
    ~TBassWASAPIPhysicalPlaybackDevice() override;

    sound::HSTREAM AcquireMixer() override;
    void ReleaseMixer() override;
    // For tests.
    int32_t UseCount() { return LockedGetInteger(m_useCount); }
    sound::HSTREAM Mixer() { return LockedGet(m_mixer); }

protected:
    void CreateLogicalDevices() override;

private:
    void OpenOutput();
    void CloseOutput();

    int32_t m_useCount = 0;
    sound::HSTREAM m_mixer = 0;
};

class TBassWASAPIPhysicalRecordDevice : public TBaseBassWASAPIPhysicalDevice,
                                        public virtual IBassWASAPIPhysicalRecordDevice {
    KESTROVA_CLASS(TBassWASAPIPhysicalRecordDevice)
public:
    TBassWASAPIPhysicalRecordDevice(const TInstanceRef& iInstance, int32_t iIndex);
    ~TBassWASAPIPhysicalRecordDevice() override;

    void StartInput(int32_t iPairIndex, TWASAPIInputProc iProcedure, void* iContext) override;
    void StopInput(TWASAPIInputProc iProcedure) override;
    // For tests: the registered procedures.
    int32_t CallbackCount();

protected:
    void CreateLogicalDevices() override;

private:
    struct TCallback {
        int32_t PairIndex;
        TWASAPIInputProc Procedure;
        void* Context;
    };
    static uint32_t InputDispatcher(void* iBuffer, uint32_t iLength, void* iUser);
    void CloseInput();

    std::mutex m_callbacksLock;
    std::vector<TCallback> m_callbacks;
};

} // namespace kestrova
