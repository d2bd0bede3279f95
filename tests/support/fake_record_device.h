#pragma once
// A record device double: an input named by its ID that writes down what its users ask of it
// and records nothing. Tests that need client streams derive from it.

#include "core/contracts/audio_device.h"
#include "core/ref_counted.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

class TFakeRecordDevice : public TRefCounted, public virtual IRecordDevice {
public:
    explicit TFakeRecordDevice(std::string id = "Fake") : m_id(std::move(id)) {}
    std::string GetID() override { return m_id; }
    std::string GetDisplayName() override { return "Input " + m_id; }
    TRef<IInterface> GetLocker() override { return TRef<IInterface>(this); }
    void AcquireDevice() override { calls.push_back("Acquire"); }
    void ReleaseDevice() override { calls.push_back("Release"); }
    int32_t GetSamplerate() override { return 44100; }
    int32_t GetChannelCount() override { return 2; }
    TSampleFormat GetSampleFormat() override { return sfFloat; }
    void StartRecordingToStream(const TRef<IWritableStream>&) override {}
    void StopRecordingToStream(const TRef<IWritableStream>&) override {}

    std::vector<std::string> calls;

private:
    std::string m_id;
};

} // namespace kestrova::test
