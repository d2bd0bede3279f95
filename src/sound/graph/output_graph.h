#pragma once
// TOutputGraph: the channels played on one output, and the render source that mixes them.
// The control side owns the channels and publishes them in a fixed table of slots; the render
// path reads the slots without a lock. A channel taken off the table is kept until the render
// that may have seen it has finished, so it is never freed under the render path.

#include "sound/graph/sync_list.h"
#include "sound/internal/channel.h"
#include "sound/output/output.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::sound::internal {

class TOutputGraph final : public IRenderSource {
public:
    TOutputGraph(std::shared_ptr<IOutput> output, uint32_t capacity = 256);
    ~TOutputGraph() override;

    IOutput& Output() const { return *m_output; }
    const std::shared_ptr<IOutput>& SharedOutput() const { return m_output; }
    // Control side. Add is false when the table is full; adding a present channel succeeds.
    bool Add(const std::shared_ptr<TChannel>& channel);
    void Remove(const TChannel& channel);
    bool Contains(const TChannel& channel) const;

    // Output frames rendered so far; any thread.
    int64_t Rendered() const { return m_rendered.load(std::memory_order_acquire); }

    void Prepare(uint32_t frames) override;
    void Render(float* out, uint32_t frames) override;

private:
    struct TRetired {
        std::shared_ptr<TChannel> channel;
        uint64_t epoch;
    };
    // Frees what no render can still see (m_lock held).
    void CollectRetired();
    void MixInto(const TChannel& channel, const float* in, int64_t frames, float* out) const;

    std::shared_ptr<IOutput> m_output;
    const uint32_t m_channels;
    const uint32_t m_capacity;
    std::unique_ptr<std::atomic<TChannel*>[]> m_slots;
    // Odd while a render runs; a removed channel may go once it has moved on.
    std::atomic<uint64_t> m_renderEpoch{0};
    std::vector<float> m_scratch; // render path only: one chunk of the widest channel
    std::atomic<int64_t> m_rendered{0}; // written by the render path only
    TDeferredSyncs m_deferred;    // render path only: syncs waiting to be heard

    mutable std::mutex m_lock; // control side: the owners below
    std::vector<std::shared_ptr<TChannel>> m_owned; // by slot
    std::vector<TRetired> m_retired;
};

} // namespace kestrova::sound::internal
