#pragma once
// TBassNativeRecordDevice: a record device on one input of the sound server (a PulseAudio source;
// a sink's monitor is how a station records what it plays). Its settings live in "bass"
// [Record Device <n>]; rate and channels set while it records apply from its next start.

#include "audio/base_bass_record_device.h"
#include "sound/bass_options.h"
#include "sound/record.h"

#include <string>
#include <vector>

namespace kestrova {

class IBassNativeRecordDevice : public virtual IRecordDevice {
public:
    KESTROVA_INTERFACE("{28444134-0FB3-4E19-BEEB-24F562571551}");
    virtual std::string GetDeviceName() = 0;
    virtual int32_t GetSampleRate() = 0;
    virtual void SetSampleRate(int32_t iValue) = 0;
    virtual int32_t GetChannels() = 0;
    virtual void SetChannels(int32_t iValue) = 0;
    virtual TBassNativeRecordDeviceOptions GetOptions() = 0;
    virtual void SetOptions(TBassNativeRecordDeviceOptions iValue) = 0;
};

// The period of the input's blocks, in the high word of the record flags.
inline constexpr uint32_t kNativeRecordPeriodMs = 10;

class TBassNativeRecordDevice : public TBaseBassRecordDevice, public virtual IBassNativeRecordDevice {
    KESTROVA_CLASS(TBassNativeRecordDevice)
public:
    // Reads the settings and the input's name; EBassAudio "BASS_RecordDeviceInfo(<n>): ..." for
    // an input number never given out.
    TBassNativeRecordDevice(const TInstanceRef& iInstance, int32_t iDevice);
    ~TBassNativeRecordDevice() override;

    std::string GetID() override;
    std::string GetDisplayName() override;

    std::string GetDeviceName() override { return m_deviceName; }
    int32_t GetSampleRate() override { return LockedGetInteger(m_sampleRate); }
    void SetSampleRate(int32_t iValue) override;
    int32_t GetChannels() override { return LockedGetInteger(m_channels); }
    void SetChannels(int32_t iValue) override;
    TBassNativeRecordDeviceOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TBassNativeRecordDeviceOptions iValue) override;

protected:
    void StartRecording() override;
    void StopRecording() override;

private:
    static bool RecordProc(sound::HRECORD iHandle, const void* iBuffer, uint32_t iLength, void* iUser);
    std::string Section() const;

    const int32_t m_device;
    std::string m_deviceName;
    TBassNativeRecordDeviceOptions m_options;
    sound::HRECORD m_recordHandle = 0;
    std::vector<uint8_t> m_block; // the delivery thread's copy of the block
};

} // namespace kestrova
