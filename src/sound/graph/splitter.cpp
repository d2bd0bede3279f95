/*
 * Lets several channels read one decoding source, each at its own pace. The splits of a source
 * share one TSplitSource, found through a registry, which keeps the recent frames in a ring. The
 * reader furthest ahead pulls new frames into the ring, and those behind copy what is already
 * there. Copies take no lock: the writer announces what it will overwrite, and a reader checks
 * that after copying. A reader that falls more than a ring behind jumps forward and counts a skip.
 */
#include "sound/graph/splitter.h"

#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"
#include "sound/mixer.h"
#include "sound/realtime_thread.h"
#include "sound/stream_kind.h"

#include <algorithm>
#include <unordered_map>

namespace kestrova::sound {

namespace internal {

namespace {
constexpr int64_t kPullFrames = 4096;

struct TSplitRegistry {
    std::mutex lock;
    // Weak entries, so the registry keeps no ring alive: it goes with the last split that holds
    // it.
    std::unordered_map<const TChannel*, std::weak_ptr<TSplitSource>> sources;
};

TSplitRegistry& Splits() {
    static TSplitRegistry registry;
    return registry;
}
} // namespace

TSplitSource::TSplitSource(std::shared_ptr<TChannel> source, int64_t ringFrames)
    : m_source(std::move(source)), m_channels(m_source->Channels()), m_ringFrames(std::max<int64_t>(ringFrames, 2)),
      m_ring(std::make_unique<std::atomic<float>[]>(static_cast<size_t>(m_ringFrames) * m_channels)),
      m_pull(static_cast<size_t>(kPullFrames) * m_channels, 0.0f) {
    for (size_t i = 0; i < static_cast<size_t>(m_ringFrames) * m_channels; ++i)
        m_ring[i].store(0.0f, std::memory_order_relaxed);
}

// The ring length counts just for the first split of a source; later ones join the existing ring
// whatever they ask for. The registry lock is held throughout, so two splits made at once cannot
// each build a ring and take turns stealing frames from the source.
std::shared_ptr<TSplitSource> TSplitSource::Of(const std::shared_ptr<TChannel>& source, int64_t ringFrames) {
    std::lock_guard guard(Splits().lock);
    std::erase_if(Splits().sources, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<TSplitSource>& entry = Splits().sources[source.get()];
    std::shared_ptr<TSplitSource> shared = entry.lock();
    if (!shared) {
        shared = std::make_shared<TSplitSource>(source, ringFrames);
        entry = shared;
    }
    return shared;
}

// Runs under m_pullLock, so there is one writer at a time and its own marks can be loaded relaxed.
// If another reader has already pulled past target, the loop does nothing.
void TSplitSource::Pull(int64_t target) {
    int64_t written = m_written.load(std::memory_order_relaxed);
    while (written < target && !m_ended.load(std::memory_order_relaxed)) {
        const int64_t got =
            m_source->RenderFloat(m_pull.data(), static_cast<uint32_t>(std::min(kPullFrames, target - written)));
        if (got < 0) m_ended.store(true, std::memory_order_release);
        if (got <= 0) break;
        // Readers check this after their copy: frames below it minus the ring may be gone.
        m_writing.store(written + got, std::memory_order_relaxed);
        // Pairs with the acquire fence in Copy: a reader that picked up any overwritten sample
        // then also sees the raised m_writing and rejects its copy.
        std::atomic_thread_fence(std::memory_order_release);
        for (int64_t f = 0; f < got; ++f) {
            const size_t slot = static_cast<size_t>((written + f) % m_ringFrames) * m_channels;
            for (uint32_t c = 0; c < m_channels; ++c)
                m_ring[slot + c].store(m_pull[static_cast<size_t>(f) * m_channels + c], std::memory_order_relaxed);
        }
        written += got;
        m_written.store(written, std::memory_order_release);
    }
}

// False when the copied frames may have been overwritten meanwhile. With a ring of 1000 and
// m_writing at 5200, a copy from 4200 stands and one from 4199 does not.
bool TSplitSource::Copy(int64_t at, float* out, int64_t count) const {
    for (int64_t f = 0; f < count; ++f) {
        const size_t slot = static_cast<size_t>((at + f) % m_ringFrames) * m_channels;
        for (uint32_t c = 0; c < m_channels; ++c)
            out[f * m_channels + c] = m_ring[slot + c].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return at >= m_writing.load(std::memory_order_relaxed) - m_ringFrames;
}

int64_t TSplitSource::Read(int64_t& at, float* out, int64_t frames, std::atomic<uint32_t>& skips) {
    // Half a ring at most, so a pull for this reader leaves the other half intact for those behind
    // it.
    frames = std::min(frames, m_ringFrames / 2);
    if (m_written.load(std::memory_order_acquire) < at + frames && !m_ended.load(std::memory_order_acquire)) {
        // The reader in front pulls the source; nobody waits for the readers behind, and a
        // real-time reader does not wait for one that pulls either.
        std::unique_lock guard(m_pullLock, std::defer_lock);
        if (IsCurrentThreadRealTime() ? guard.try_lock() : (guard.lock(), true)) Pull(at + frames);
    }
    for (;;) {
        const int64_t written = m_written.load(std::memory_order_acquire);
        // With a ring of 1000, written 5000 and at 3900, the reader is 1100 behind and goes to
        // 4500. Landing half a ring back leaves it data to read and room before the writer catches
        // it again.
        if (written - at > m_ringFrames) {
            at = written - m_ringFrames / 2;
            skips.fetch_add(1, std::memory_order_relaxed);
        }
        const int64_t count = std::max<int64_t>(0, std::min(frames, written - at));
        // On failure the position is set one frame beyond the ring's reach, which makes the check
        // above fire on the next round.
        if (!Copy(at, out, count)) {
            // Overwritten while copying: this reader is a ring behind, and jumps (counted above).
            at = written - m_ringFrames - 1;
            continue;
        }
        at += count;
        return count == 0 && m_ended.load(std::memory_order_acquire) ? -1 : count;
    }
}

// A new split starts at the newest frame, not at the oldest one still in the ring. The base reads
// shared before it is moved into m_shared, and m_at then has to go through m_shared.
TSplitChannel::TSplitChannel(std::shared_ptr<TSplitSource> shared, uint32_t flags)
    : TChannel(shared->Source().SampleRate(), shared->Source().Channels(), flags, CTYPE_STREAM_SPLIT),
      m_shared(std::move(shared)), m_at(m_shared->Written()), m_atSeen(m_at) {}

int64_t TSplitChannel::ReadFrames(float* out, int64_t frames) {
    const int64_t got = m_shared->Read(m_at, out, frames, m_skips);
    // m_at belongs to the reading side; this atomic copy is what GetAvailable uses from other
    // threads.
    m_atSeen.store(m_at, std::memory_order_release);
    if (got < 0) m_ended.store(true, std::memory_order_release);
    return got;
}

int32_t TSplitChannel::GetAvailable(int32_t& bytes) {
    const int64_t frames = std::max<int64_t>(0, m_shared->Written() - m_atSeen.load(std::memory_order_acquire));
    bytes = static_cast<int32_t>(std::min<int64_t>(frames * BytesPerFrame(), INT32_MAX));
    return 0;
}

uint32_t TSplitChannel::IsActive() const {
    return m_ended.load(std::memory_order_acquire) ? ACTIVE_STOPPED : ACTIVE_PLAYING;
}

void TSplitChannel::Prefill(int64_t frames) { m_shared->Source().Prefill(frames); }

} // namespace internal

using namespace internal;

HSTREAM Split_StreamCreate(HSTREAM source, uint32_t flags, const int32_t* chanmap) {
    std::shared_ptr<TChannel> channel = FindHandle(source);
    if (!channel) return Fail(ERROR_HANDLE, HSTREAM{0});
    if (!channel->IsDecoding()) return Fail(ERROR_DECODE, HSTREAM{0});
    if (chanmap) return Fail(ERROR_ILLPARAM, HSTREAM{0});
    // The setting is divided as milliseconds: 2000 at 48000 Hz makes a ring of 96000 frames.
    const int64_t ringFrames = static_cast<int64_t>(GetConfig(CONFIG_SPLIT_BUFFER)) * channel->SampleRate() / 1000;
    auto split = std::make_shared<TSplitChannel>(TSplitSource::Of(channel, ringFrames), flags);
    return Succeed(AddHandle(split));
}

} // namespace kestrova::sound
