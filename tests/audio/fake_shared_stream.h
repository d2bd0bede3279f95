#pragma once
// A shared stream double: one 16-bit push stream as its client, which the test fills, and the
// connection reports the test asks for.

#include "audio/bass_shared_stream.h"
#include "core/update_object.h"
#include "sound/sound.h"
#include "sound/sound_graph.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace kestrova::test {

constexpr uint32_t kClientRate = 44100;
constexpr uint32_t kClientChannels = 2;
constexpr uint32_t kFrameBytes = kClientChannels * 2;

// A shared stream that hands out one 16-bit push stream and reports what the test says.
class TFakeSharedStream final : public TUpdateObject, public IBassSharedStream {
    KESTROVA_CLASS(TFakeSharedStream)
public:
    explicit TFakeSharedStream(const TInstanceRef& iInstance, bool iDynamicTitle = true)
        : TUpdateObject(iInstance), m_dynamicTitle(iDynamicTitle) {}

    uint32_t GetClientStream(uint32_t iExtraFlags) override {
        const uint32_t flags = (iExtraFlags & ~sound::SAMPLE_FLOAT) | sound::STREAM_RESTRATE;
        m_client = sound::StreamCreate(kClientRate, kClientChannels, flags, sound::STREAMPROC_PUSH, nullptr);
        return m_client;
    }
    void FreeClientStream(uint32_t iHandle) override {
        freed.push_back(iHandle);
        sound::StreamFree(iHandle);
    }
    bool HasDynamicTitle() override { return m_dynamicTitle; }
    std::string GetDynamicTitle() override { return "On air now"; }

    // The source's queue starts observing while the source is built.
    void AddObserver(TMessageHandle iHandle) override {
        TUpdateObject::AddObserver(iHandle);
        std::lock_guard guard(m_lock);
        m_observed = true;
        m_changed.notify_all();
    }
    bool WaitUntilObserved() {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [this] { return m_observed; });
    }

    void Put(const std::vector<int16_t>& samples) {
        sound::StreamPutData(m_client, samples.data(), static_cast<uint32_t>(samples.size() * 2));
    }
    void ReportLost(int64_t iMilliseconds) { NotifyEx("CONNECTION_LOST", {TVariant(iMilliseconds)}); }
    sound::HSTREAM Client() const { return m_client; }
    std::vector<uint32_t> freed; // the handles given back

private:
    const bool m_dynamicTitle;
    sound::HSTREAM m_client = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_observed = false;
};
inline KESTROVA_CLASS_IMPL(TFakeSharedStream)

} // namespace kestrova::test
