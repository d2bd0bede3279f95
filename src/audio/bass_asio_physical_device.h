#pragma once
// The JACK server as a physical channel-group device ("BASSASIO" in its IDs, "ASIO Device <n>" in
// its configuration section, so stored assignments keep working). At creation it probes the
// server, divides its playback and capture ports into channel groups and lists one playback
// device per output group and one record device per input group. It counts its users: our
// client is opened for the first and closed after the last. Each output group in use has one
// decoding mixer that JACK's callback pulls; each input group hands its blocks, on a delivery
// thread, to the procedure StartInput registered. The rate is the server's for every group.

#include "core/enum_table.h"
#include "core/contracts/logger.h"
#include "core/persistent_list_item.h"
#include "core/update_object.h"
#include "sound/jack/asio.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

#define KESTROVA_BASS_ASIO_DEVICE_OPTIONS(X)                                                       \
    X(bado, IgnoreDevice, N_("Ignore this device"))                                                \
    X(bado, SampleFloat, N_("Use floating point data (BASS_SAMPLE_FLOAT)"))                        \
    X(bado, SeparateThread, N_("Use a separate thread for processing."))
KESTROVA_ENUM(TBassASIODeviceOption, KESTROVA_BASS_ASIO_DEVICE_OPTIONS);
using TBassASIODeviceOptions = EnumSet<TBassASIODeviceOption>;

// Called with (input flag, master channel, buffer, length in bytes, context); returns the bytes
// it took.
using TBassASIOInputProc = uint32_t (*)(bool iInput, uint32_t iChannel, void* iBuffer, uint32_t iLength,
                                        void* iContext);
struct TBassASIOInputCallback {
    TBassASIOInputProc Proc = nullptr;
    void* Context = nullptr;
};

class IBassASIOPhysicalDevice : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{97B8671E-1D99-4174-A738-F3E50B686E53}");
    virtual int32_t GetIndex() = 0;
    virtual std::string GetName() = 0;
    virtual int32_t GetSamplerate() = 0;
    virtual void SetSamplerate(int32_t iValue) = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual void SetBufferSize(int32_t iValue) = 0;
    virtual TBassASIODeviceOptions GetOptions() = 0;
    virtual void SetOptions(TBassASIODeviceOptions iValue) = 0;
    // The effective group size at the channel (0: not a master channel).
    virtual int32_t GetOutputGroupSize(int32_t iChannel) = 0;
    virtual int32_t GetInputGroupSize(int32_t iChannel) = 0;
    // The use count, named apart from the reference count's Release. The first user opens the
    // driver (EBassAudio "BASS_ASIO_Init: ..." when it cannot).
    virtual void AcquireDevice() = 0;
    // ELogicError "Assertion failure" without a user; the last closes the driver.
    virtual void ReleaseDevice() = 0;
    // One user of the group's mixer, set up with the first (Exception "Invalid channel." or
    // "Channel %d is not a master channel"; EBassAudio when the set-up fails, which gives the use
    // back, so the next request tries again).
    virtual uint32_t AcquireOutputMixer(int32_t iChannel) = 0;
    // ELogicError "Assertion failure" when the group has no mixer.
    virtual void ReleaseOutputMixer(int32_t iChannel) = 0;
    // One user of the input group; its set-up runs on every call.
    virtual void StartInput(int32_t iChannel, TBassASIOInputCallback iCallback) = 0;
    virtual void StopInput(int32_t iChannel) = 0;
};

// Raises EBassAudio "<label>: <error text>" with the driver calls' last error when success is false.
void CheckASIO(const std::string& iLabel, bool iSuccess);

// The effective group sizes from the configured ones: walking down from the last channel, a
// size above 0 starts a group there (cut at the last channel) and clears the channels it covers,
// so a lower group swallows masters inside it.
std::vector<int32_t> ComputeASIOChannelGroups(const std::vector<int32_t>& iConfigured);

class TBassASIOPhysicalDevice : public TUpdateObject, public virtual IBassASIOPhysicalDevice {
    KESTROVA_CLASS(TBassASIOPhysicalDevice)
public:
    // Probes the driver; a failing probe is logged (lcError) and leaves the device as far as it got.
    TBassASIOPhysicalDevice(const TInstanceRef& iInstance, int32_t iIndex);
    ~TBassASIOPhysicalDevice() override;

    void AfterConstruction() override;

    int32_t GetIndex() override { return m_index; }
    std::string GetName() override { return LockedGetString(m_name); }
    int32_t GetSamplerate() override { return LockedGetInteger(m_samplerate); }
    void SetSamplerate(int32_t iValue) override { LockedSetInteger(m_samplerate, iValue, cdAll); }
    int32_t GetBufferSize() override { return LockedGetInteger(m_bufferSize); }
    void SetBufferSize(int32_t iValue) override { LockedSetInteger(m_bufferSize, iValue, cdAll); }
    TBassASIODeviceOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TBassASIODeviceOptions iValue) override { LockedSet(m_options, iValue, cdAll); }
    int32_t GetOutputGroupSize(int32_t iChannel) override;
    int32_t GetInputGroupSize(int32_t iChannel) override;
    void AcquireDevice() override;
    void ReleaseDevice() override;
    uint32_t AcquireOutputMixer(int32_t iChannel) override;
    void ReleaseOutputMixer(int32_t iChannel) override;
    void StartInput(int32_t iChannel, TBassASIOInputCallback iCallback) override;
    void StopInput(int32_t iChannel) override;

    std::string GetDriver() { return LockedGetString(m_driver); }
    int32_t GetOutputs() { return static_cast<int32_t>(LockedGet(m_info).outputs); }
    int32_t GetInputs() { return static_cast<int32_t>(LockedGet(m_info).inputs); }
    // The rate the groups run at: the server's, as the probe or the last set-up found it.
    int32_t GetServerRate() { return LockedGetInteger(m_serverRate); }
    // For tests.
    int32_t UseCount() { return LockedGetInteger(m_useCount); }
    uint32_t OutputMixer(int32_t iChannel);

private:
    void Probe();
    void CreateLogicalDevices();
    void CloseDriver();
    void SetupOutputGroup(int32_t iChannel, int32_t iSize);
    void SetupInputGroup(int32_t iChannel, int32_t iSize);
    uint32_t AsioFormat() const;
    // Logs once per server rate that differs from "Samplerate".
    void NoteServerRate(int32_t iRate);
    void LogSystem(TLogCategory iCategory, const std::string& iText);
    void CheckChannel(int32_t iChannel, int32_t iCount);
    static uint32_t InputAdapter(bool iInput, uint32_t iChannel, void* iBuffer, uint32_t iLength, void* iUser);

    struct TInputSlot {
        TBassASIOPhysicalDevice* Owner = nullptr;
        TBassASIOInputCallback Callback;
        int32_t Users = 0;
    };

    const int32_t m_index;
    std::string m_name;
    std::string m_driver;
    sound::TAsioInfo m_info;
    int32_t m_samplerate = 44100;
    int32_t m_bufferSize = 0;
    TBassASIODeviceOptions m_options;
    std::vector<int32_t> m_configuredOutputGroupSizes;
    std::vector<int32_t> m_configuredInputGroupSizes;
    std::vector<int32_t> m_outputGroups;
    std::vector<int32_t> m_inputGroups;
    int32_t m_useCount = 0;
    std::vector<uint32_t> m_outputMixers;
    // Sized by the probe and never again: the delivery threads hold pointers to the slots.
    std::mutex m_inputLock;
    std::vector<TInputSlot> m_inputCallbacks;
    int32_t m_serverRate = 0;
    int32_t m_notedRate = 0;
};

} // namespace kestrova
