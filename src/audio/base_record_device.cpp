/*
 * Shares one input among its users by counting them: the first acquire starts it and waits for
 * data, the last release stops it. Stream targets have a lock of their own, shared for delivery
 * and exclusive for changes to the list.
 */
#include "audio/base_record_device.h"

#include "core/clock.h"

#include <algorithm>
#include <mutex>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseRecordDevice)

void TBaseRecordDevice::AcquireDevice() {
    TUpdateBracket bracket(this);
    if (m_userCount == 0) {
        // Cleared before the start; a flag left from an earlier run would end the wait at once.
        m_dataArrived.store(false, std::memory_order_release);
        // Attached before the start, so that a manual clock cannot move past the wait unseen.
        TClockSleeper sleeper("RecordDeviceStart");
        sleeper.Attach();
        StartRecording();
        for (int step = 0; step < kRecordStartSteps && !GetDataArrived(); ++step)
            sleeper.Sleep(kRecordStartStepMs);
    }
    // Counted last, so when StartRecording throws the count stays 0 and the next acquire tries
    // again.
    ++m_userCount;
}

void TBaseRecordDevice::ReleaseDevice() {
    TUpdateBracket bracket(this);
    if (--m_userCount == 0) StopRecording();
}

void TBaseRecordDevice::StartRecordingToStream(const TRef<IWritableStream>& iStream) {
    TUpdateBracket bracket(this);
    std::unique_lock guard(m_targetsLock);
    m_targets.push_back(iStream);
}

void TBaseRecordDevice::StopRecordingToStream(const TRef<IWritableStream>& iStream) {
    TUpdateBracket bracket(this);
    std::unique_lock guard(m_targetsLock);
    // Removes one entry per call; a stream that is not in the list is ignored.
    auto it = std::find(m_targets.begin(), m_targets.end(), iStream);
    if (it != m_targets.end()) m_targets.erase(it);
}

void TBaseRecordDevice::AppendToTargets(const void* iBuffer, uint32_t iLength) {
    std::shared_lock guard(m_targetsLock);
    for (const auto& target : m_targets) {
        try {
            target->Append(iBuffer, static_cast<int32_t>(iLength));
        } catch (...) {
            // One broken writer must not cost the other users their recording.
        }
    }
}

} // namespace kestrova
