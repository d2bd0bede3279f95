#pragma once
// TBaseRecordDevice: an input that several users share. The first user starts the recording,
// the last one's release stops it, and every recorded block goes to the stream targets.

#include "audio/base_audio_device.h"
#include "core/contracts/stream.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <vector>

namespace kestrova {

// How long the first user waits for the input's first block: steps of this many milliseconds...
inline constexpr int kRecordStartStepMs = 10;
// ...at most this many of them. A silent input is counted as started anyway.
inline constexpr int kRecordStartSteps = 100;

class TBaseRecordDevice : public TBaseAudioDevice, public virtual IRecordDevice {
    KESTROVA_CLASS(TBaseRecordDevice)
public:
    explicit TBaseRecordDevice(const TInstanceRef& iInstance) : TBaseAudioDevice(iInstance) {}

    // The first user starts the input and waits (on the program's clock) for its first block
    // while holding the update bracket; the data path never takes the object's lock.
    void AcquireDevice() override;
    void ReleaseDevice() override;
    void StartRecordingToStream(const TRef<IWritableStream>& iStream) override;
    void StopRecordingToStream(const TRef<IWritableStream>& iStream) override;

    int32_t GetUserCount() { return LockedGetInteger(m_userCount); }
    bool GetDataArrived() const { return m_dataArrived.load(std::memory_order_acquire); }

protected:
    virtual void StartRecording() = 0;
    virtual void StopRecording() = 0;

    // Appends the block to every target; a target that raises loses the block, the others
    // still get it.
    void AppendToTargets(const void* iBuffer, uint32_t iLength);
    void SetDataArrived() { m_dataArrived.store(true, std::memory_order_release); }

private:
    int32_t m_userCount = 0;
    std::atomic<bool> m_dataArrived{false};
    std::shared_mutex m_targetsLock; // apart from the object's lock: the data path takes it
    std::vector<TRef<IWritableStream>> m_targets;
};

} // namespace kestrova
