/*
 * Mixes the playing channels of one output into the block it asks for. Add and Remove edit an
 * owner table under the lock and mirror it into atomic slots, which Render reads without locking.
 * Prepare fills the channels' buffers ahead, while Render pulls their sound in chunks through one
 * scratch buffer. An epoch counter, raised at both ends of Render, tells the control side when a
 * removed channel can be let go.
 */
#include "sound/graph/output_graph.h"

#include "sound/graph/routing.h"

#include <algorithm>
#include <cstring>

namespace kestrova::sound::internal {

namespace {
constexpr uint32_t kOutputChunkFrames = 1024;
constexpr uint32_t kMaxChannels = 32;
} // namespace

TOutputGraph::TOutputGraph(std::shared_ptr<IOutput> output, uint32_t capacity)
    : m_output(std::move(output)), m_channels(m_output->Channels()), m_capacity(capacity),
      m_slots(new std::atomic<TChannel*>[capacity]), m_scratch(static_cast<size_t>(kOutputChunkFrames) * kMaxChannels),
      m_owned(capacity) {
    // Slots must be null before SetSource below, since the output may call Render from then on.
    for (uint32_t i = 0; i < m_capacity; ++i) m_slots[i].store(nullptr, std::memory_order_relaxed);
    m_output->SetSource(this);
}

TOutputGraph::~TOutputGraph() { m_output->SetSource(nullptr); }

bool TOutputGraph::Add(const std::shared_ptr<TChannel>& channel) {
    std::lock_guard guard(m_lock);
    CollectRetired();
    if (std::find(m_owned.begin(), m_owned.end(), channel) != m_owned.end()) return true;
    auto free = std::find(m_owned.begin(), m_owned.end(), nullptr);
    if (free == m_owned.end()) return false;
    *free = channel;
    // Published after the owner is stored; the release pairs with the acquire in Render.
    m_slots[free - m_owned.begin()].store(channel.get(), std::memory_order_release);
    return true;
}

void TOutputGraph::Remove(const TChannel& channel) {
    std::lock_guard guard(m_lock);
    for (uint32_t i = 0; i < m_capacity; ++i) {
        if (m_owned[i].get() != &channel) continue;
        // The slot is cleared before the epoch is read. The other way round, a render starting in
        // between could pick up the channel while the even epoch recorded lets it go at once.
        m_slots[i].store(nullptr, std::memory_order_seq_cst);
        m_retired.push_back(TRetired{std::move(m_owned[i]), m_renderEpoch.load(std::memory_order_seq_cst)});
        m_owned[i] = nullptr;
    }
    CollectRetired();
}

bool TOutputGraph::Contains(const TChannel& channel) const {
    std::lock_guard guard(m_lock);
    return std::any_of(m_owned.begin(), m_owned.end(), [&](const auto& owned) { return owned.get() == &channel; });
}

// A channel removed at epoch 7 stays until the counter reads 8; one removed at 6 goes at once.
void TOutputGraph::CollectRetired() {
    const uint64_t now = m_renderEpoch.load(std::memory_order_seq_cst);
    // Taken off while no render ran (even epoch), or the render that ran then has finished.
    std::erase_if(m_retired, [&](const TRetired& r) { return r.epoch % 2 == 0 || now != r.epoch; });
}

void TOutputGraph::Prepare(uint32_t frames) {
    // Shared copies keep the channels alive, so Prefill runs without holding up Add and Remove.
    std::vector<std::shared_ptr<TChannel>> playing;
    {
        std::lock_guard guard(m_lock);
        CollectRetired();
        for (const auto& owned : m_owned)
            if (owned && owned->PlayState() == ACTIVE_PLAYING) playing.push_back(owned);
    }
    for (const auto& channel : playing) channel->Prefill(frames);
}

void TOutputGraph::Render(float* out, uint32_t frames) {
    m_renderEpoch.fetch_add(1, std::memory_order_seq_cst);
    std::fill(out, out + static_cast<size_t>(frames) * m_channels, 0.0f);
    const int64_t latency = m_output->LatencyFrames();
    const int64_t rendered = m_rendered.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < m_capacity; ++i) {
        TChannel* channel = m_slots[i].load(std::memory_order_acquire);
        // A channel wider than kMaxChannels would overrun the scratch buffer.
        if (!channel || channel->PlayState() != ACTIVE_PLAYING || channel->Channels() > kMaxChannels) continue;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t chunk = std::min(kOutputChunkFrames, frames - done);
            const TSyncTiming timing{&m_deferred, rendered + done, latency};
            const int64_t got = channel->RenderFloat(m_scratch.data(), chunk, &timing);
            if (got < 0) {
                // The end: nothing more to give. The channel plays on until its last frame is heard.
                int64_t end = channel->EndFrame();
                // Set once, as later blocks come here again while the tail is still unheard. With
                // end 1000, latency 480 and blocks of 512, the channel stops in the block from
                // 1024, because 1480 < 1536.
                if (end < 0) {
                    end = rendered + done;
                    channel->SetEndFrame(end);
                }
                if (end + latency < rendered + frames) channel->SetPlayState(ACTIVE_STOPPED); // with its end sync
                break;
            }
            if (got == 0) break; // an underrun: the rest of this block stays silent
            // Levels are recorded before the volume is applied.
            channel->HeardLevels().Record(rendered + done, m_scratch.data(), got, channel->Channels());
            channel->ApplyVolume(m_scratch.data(), static_cast<uint32_t>(got), &timing);
            MixInto(*channel, m_scratch.data(), got, out + static_cast<size_t>(done) * m_channels);
            done += static_cast<uint32_t>(got);
        }
    }
    m_rendered.store(rendered + frames, std::memory_order_release);
    // Takes the block's last frame, not the next one: 1535 after 512 frames from 1024.
    m_deferred.Release(rendered + frames - 1);
    m_renderEpoch.fetch_add(1, std::memory_order_seq_cst);
}

void TOutputGraph::MixInto(const TChannel& channel, const float* in, int64_t frames, float* out) const {
    TRoute route;
    // Only the base pair depends on the channel; its volume is already in the samples.
    route.base = PairBase(channel.Speakers());
    MixRouted(in, channel.Channels(), frames, out, m_channels, route, 1.0f, nullptr);
}

} // namespace kestrova::sound::internal
