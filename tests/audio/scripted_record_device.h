/*
 * Replaces the hardware input of a record device with the test: each delivered block goes straight
 * into the base class's processing on the calling thread. Starting and stopping only leave traces,
 * in atomics that a test can read while another thread uses the device.
 */
#pragma once

#include "audio/base_bass_record_device.h"
#include "core/clock.h"

#include <atomic>
#include <functional>
#include <string>

namespace kestrova::test {

// A record device whose input is the test: blocks arrive when the test delivers them.
class TScriptedRecordDevice final : public TBaseBassRecordDevice {
    KESTROVA_CLASS(TScriptedRecordDevice)
public:
    TScriptedRecordDevice(const TInstanceRef& iInstance, int32_t iRate, int32_t iChannels, TSampleFormat iFormat)
        : TBaseBassRecordDevice(iInstance) {
        m_sampleRate = iRate;
        m_channels = iChannels;
        m_sampleFormat = iFormat;
        SetupLevelStream();
    }
    std::string GetID() override { return "Scripted"; }
    std::string GetDisplayName() override { return "Scripted input"; }

    // The block is this call's own copy, and its length is passed in bytes, not in frames.
    void Deliver(std::string block) { ProcessRecordedData(block.data(), static_cast<uint32_t>(block.size())); }
    void SetChannelsForTest(int32_t iChannels) {
        TUpdateBracket bracket(this);
        // The bracket lasts until the function returns, so the change happens inside one update.
        m_channels = iChannels;
    }
    sound::HSTREAM GetLevelStream() const { return LevelStream(); }

    std::atomic<int> Starts{0};
    std::atomic<int> Stops{0};
    std::atomic<int64_t> StartTick{0};
    // Set it before recording can start, since StartRecording reads it without a lock.
    std::function<void()> OnStart;

protected:
    void StartRecording() override {
        UpdateLevelStream();
        StartTick = TickCount64();
        ++Starts;
        // Runs last, so a callback that reads StartTick or Starts already sees this start.
        if (OnStart) OnStart();
    }
    void StopRecording() override { ++Stops; }
};
inline KESTROVA_CLASS_IMPL(TScriptedRecordDevice)

} // namespace kestrova::test
