#pragma once
// TBaseBassRecordDevice: a record device on the sound layer. Each recorded block runs through a
// level stream for the meters, goes to every client push stream and to every stream target.
// Subclasses own the input and hand its blocks to ProcessRecordedData on one thread of theirs.

#include "audio/base_record_device.h"
#include "audio/bass_record_device.h"
#include "core/contracts/level_info.h"
#include "sound/channel_levels.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kestrova {

class TBaseBassRecordDevice : public TBaseRecordDevice,
                              public virtual ILevelInfo,
                              public virtual IBassRecordDevice {
    KESTROVA_CLASS(TBaseBassRecordDevice)
public:
    // Frees every client stream, then the level stream.
    ~TBaseBassRecordDevice() override;

    int32_t GetSamplerate() override { return LockedGetInteger(m_sampleRate); }
    int32_t GetChannelCount() override { return LockedGetInteger(m_channels); }
    TSampleFormat GetSampleFormat() override { return LockedGet(m_sampleFormat); }

    int32_t GetLevelChannelCount() override;
    bool GetLevels(TLevelArray& oLevels) override;

    uint32_t CreateClientStream(uint32_t iExtraFlags) override;
    void FreeClientStream(uint32_t iStream) override;

protected:
    explicit TBaseBassRecordDevice(const TInstanceRef& iInstance) : TBaseRecordDevice(iInstance) {}
    template <class U, class... A> friend TRef<U> New(A&&...);

    // Makes the level stream for the current rate, channels and format; call it once they are
    // known.
    void SetupLevelStream();
    // Sets the level stream up again when rate, channels or format changed since it was made;
    // a start of the input calls it first, so the meters read the blocks the input now sends.
    void UpdateLevelStream();
    // One recorded block (whole frames of the device's format). Takes neither the object's
    // lock nor waits for users; runs on the subclass's delivery thread. The block may be
    // rewritten in place by the level stream with the same samples.
    void ProcessRecordedData(void* iBuffer, uint32_t iLength);
    sound::HSTREAM LevelStream() const { return m_levelStream.load(); }

    // Under the update bracket; the values apply from the input's next start.
    int32_t m_sampleRate = 44100;
    int32_t m_channels = 2;
    TSampleFormat m_sampleFormat = sfFloat;

private:
    uint32_t StreamFlags() const { return m_sampleFormat == sf16bit ? 0u : sound::SAMPLE_FLOAT; }
    void FreeLevelStream();

    std::mutex m_clientsLock;
    std::vector<uint32_t> m_clients;

    // The level stream and what it was made for. The lock is taken by the setup and the meters'
    // readers only; the DSP writes the per-channel atomics.
    std::mutex m_levelLock;
    std::atomic<uint32_t> m_levelStream{0};
    std::unique_ptr<TBassStreamingLevelData> m_levels;
    int32_t m_levelRate = 0;
    int32_t m_levelChannels = 0;
    TSampleFormat m_levelFormat = sfFloat;
};

} // namespace kestrova
