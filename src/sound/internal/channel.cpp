/*
 * Carries float frames from a derived source through the DSP chain to a reader. GetData (caller's
 * format) and RenderFloat (plain floats) both loop over ReadChunk, which calls the source's
 * ReadFrames, runs the chain, moves the position and raises the syncs passed. The read lock covers
 * a whole such pass, and real-time readers only try it. The DSP chain is replaced as a whole
 * through an atomic pointer, so changing it does not need that lock.
 */
#include "sound/internal/channel.h"

#include "sound/graph/sync_list.h"
#include "sound/device.h"
#include "sound/pulse/playback_devices.h"
#include "sound/realtime_thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrova::sound::internal {

TChannel::TChannel(uint32_t sampleRate, uint32_t channels, uint32_t flags, uint32_t kind)
    : m_scratch(static_cast<size_t>(kChunkFrames) * channels, 0.0f), m_sampleRate(sampleRate),
      m_channels(channels), m_flags(flags), m_kind(kind), m_speakers(flags & SPEAKER_MASK),
      m_syncs(std::make_shared<TSyncList>()) {
    // A decoding channel keeps a sink home of zeros, since the caller pulls its data and it has no
    // output.
    if (IsDecoding()) return;
    m_sinkHome.device = pulse::CurrentSinkDevice();
    if (m_sinkHome.device == 0) return;
    m_sinkHome.bufferMs = GetConfig(CONFIG_BUFFER);
    m_sinkHome.periodMs = GetConfig(CONFIG_UPDATEPERIOD);
}

TChannel::~TChannel() { m_syncs->Clear(); }

TChannelInfo TChannel::Info() const {
    TChannelInfo info;
    info.freq = m_sampleRate;
    info.chans = m_channels;
    info.flags = m_flags;
    info.ctype = m_kind;
    return info;
}

int32_t TChannel::GetData(void* buffer, uint32_t length, int32_t& bytes) {
    bytes = 0;
    std::unique_lock guard(m_readLock, std::defer_lock);
    if (IsCurrentThreadRealTime()) {
        if (!guard.try_lock()) return 0; // a seek or a DSP change is under way: nothing this time
    } else {
        guard.lock();
    }
    // Only whole frames are delivered: for 16-bit stereo, a length of 4099 bytes gives 1024 frames
    // and 4096 bytes.
    const uint32_t frames = length / BytesPerFrame();
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    bool ended = false;
    while (done < frames) {
        const int64_t n = ReadChunk(m_scratch.data(), std::min(frames - done, kChunkFrames), nullptr);
        if (n <= 0) {
            ended = n < 0;
            break;
        }
        Deliver(m_scratch.data(), static_cast<uint32_t>(n), out + static_cast<size_t>(done) * BytesPerFrame());
        done += static_cast<uint32_t>(n);
    }
    // The end is reported only by a call that got nothing. Frames read just before the end are
    // returned as a normal short read, and the next call gives -1 and ERROR_ENDED.
    if (done == 0 && frames > 0 && ended) {
        bytes = -1;
        return ERROR_ENDED;
    }
    bytes = static_cast<int32_t>(done * BytesPerFrame());
    return 0;
}

int64_t TChannel::RenderFloat(float* out, uint32_t frames, const TSyncTiming* timing, bool tellEnd) {
    std::unique_lock guard(m_readLock, std::try_to_lock);
    if (!guard.owns_lock()) return 0;
    // Stream events that came while the channel was not being read are heard from here.
    if (timing) m_syncs->RaiseQueued(timing);
    int64_t done = 0;
    while (done < frames) {
        TSyncTiming at;
        if (timing) {
            at = *timing;
            // Each chunk's syncs are timed from where it starts in this block: after a first chunk
            // of 4096 frames, the second is timed 4096 output frames later.
            at.outputFrame += done;
        }
        const int64_t n = ReadChunk(out + done * m_channels, std::min<int64_t>(frames - done, kChunkFrames),
                                    timing ? &at : nullptr, tellEnd);
        if (n < 0) return done == 0 ? -1 : done;
        if (n == 0) break;
        done += n;
    }
    return done;
}

namespace {
// The channel whose inline jump procedure runs on this thread: its position call must not wait
// for the read lock the render already holds.
thread_local TChannel* t_jumping = nullptr;
} // namespace

TChannel* InlineJumpChannel() { return t_jumping; }

void TChannel::TellEnd(const TSyncTiming* timing) {
    std::unique_lock guard(m_readLock, std::try_to_lock);
    // When the lock is busy the flag stays clear, so a later call can still tell the end.
    if (!guard.owns_lock() || m_endRaised) return;
    m_syncs->Raise(SYNC_END, 0, 0, timing);
    m_endRaised = true;
}

void TChannel::RunInlineJumps(int64_t frame) {
    t_jumping = this;
    m_syncs->RunInlineJumps(frame);
    t_jumping = nullptr;
}

// Handles one chunk in a fixed order: jumps due at the present frame, the read itself, the DSP
// chain, then the position and its syncs. A jump procedure may move the position, so it is read
// again before the chunk is sized. With the position at 1000, a jump at 1500 and 4096 frames asked
// for, the read is cut to 500 frames; the next call starts at 1500 and runs the jump before
// reading on.
int64_t TChannel::ReadChunk(float* out, int64_t frames, const TSyncTiming* timing, bool tellEnd) {
    int64_t from = Position();
    if (!m_syncs->Empty()) {
        if (m_syncs->NextInlineJump(from, 1) == from) {
            RunInlineJumps(from);
            from = Position();
        }
        // A read stops at the next jump, so that it happens at exactly its frame; where the
        // position runs at a pace of its own, as near to it as that pace tells.
        if (!CountsOwnPosition()) {
            if (const int64_t jump = m_syncs->NextInlineJump(from + 1, frames - 1); jump > 0) frames = jump - from;
        } else if (const int64_t jump = m_syncs->NextInlineJump(from + 1, INT64_MAX / 4); jump > 0) {
            // At least one frame is asked for, even when the estimate rounds to 0, so that the
            // read can still make progress towards the jump; the caller's count stays the upper
            // limit.
            frames = std::clamp<int64_t>(FramesForPositionStep(jump - from), 1, frames);
        }
    }
    // The timing may live on the caller's stack, so the pointer is set only while ReadFrames runs.
    m_readTiming = timing;
    const int64_t n = ReadFrames(out, frames);
    m_readTiming = nullptr;
    if (n < 0) {
        // A reader that passed tellEnd false still gets -1, but the flag stays clear so that its
        // later TellEnd raises the sync.
        if (!tellEnd) return -1;
        if (!m_endRaised) m_syncs->Raise(SYNC_END, 0, 0, timing);
        m_endRaised = true;
        return -1;
    }
    if (n == 0) return 0;
    // Frames arrived, for instance after a seek back from the end, so the next end is told again.
    m_endRaised = false;
    RunDSPs(out, static_cast<uint32_t>(n));
    if (CountsOwnPosition()) {
        // Syncs stay in the position's frames; their offsets are the nearest output frame.
        const int64_t to = Position();
        // ReadFrames has already moved the position here, so n is not added. If it moved
        // backwards, the range is held at 0 frames instead of going negative.
        m_syncs->CheckRange(from, std::max<int64_t>(0, to - from), timing);
        // The position moves in steps of its own and may pass a jump's frame without standing
        // on it: a jump passed in this read is taken at its end.
        if (to > from && !m_syncs->Empty())
            if (const int64_t jump = m_syncs->NextInlineJump(from + 1, to - from); jump > 0) RunInlineJumps(jump);
        return n;
    }
    m_position.fetch_add(n, std::memory_order_acq_rel);
    m_syncs->CheckRange(from, n, timing);
    return n;
}

int32_t TChannel::GetAvailable(int32_t& bytes) {
    bytes = 0;
    return 0;
}

int32_t TChannel::GetLength(int64_t& frames) const {
    frames = -1;
    return ERROR_NOTAVAIL;
}

int32_t TChannel::SetPosition(int64_t) { return ERROR_NOTAVAIL; }

int32_t TChannel::GetTags(uint32_t, std::vector<std::string>&) { return ERROR_NOTAVAIL; }

// The published chain is never edited, because a render pass may be walking it; the new entry goes
// into a copy. With priorities 5, 3, 3, 1 in the chain, a new 3 lands just before the 1. Handle 0
// is skipped when the counter wraps.
HDSP TChannel::AddDSP(DSPPROC proc, void* user, int32_t priority, std::shared_ptr<void> owner) {
    static std::atomic<HDSP> s_lastDSP{0};
    HDSP handle = s_lastDSP.fetch_add(1) + 1;
    if (handle == 0) handle = s_lastDSP.fetch_add(1) + 1;
    std::lock_guard guard(m_dspLock);
    auto chain = std::make_shared<TDSPChain>(m_dspOwned ? *m_dspOwned : TDSPChain{});
    // After every entry of the same or a higher priority: equal priorities keep their order.
    auto at = std::find_if(chain->begin(), chain->end(), [&](const TDSPEntry& e) { return e.priority < priority; });
    chain->insert(at, TDSPEntry{handle, proc, user, priority, std::move(owner)});
    PublishDSPs(std::move(chain));
    return handle;
}

bool TChannel::RemoveDSP(HDSP dsp) {
    std::lock_guard guard(m_dspLock);
    if (!m_dspOwned) return false;
    auto chain = std::make_shared<TDSPChain>(*m_dspOwned);
    auto at = std::find_if(chain->begin(), chain->end(), [&](const TDSPEntry& e) { return e.handle == dsp; });
    if (at == chain->end()) return false;
    chain->erase(at);
    PublishDSPs(std::move(chain));
    // The caller may free what the procedure uses as soon as this returns.
    m_dspRetirer.WaitForRunningPass();
    return true;
}

// The new pointer is stored before the old chain is retired, so a pass starting afterwards cannot
// pick up the retired one. An empty chain is published as null, which lets the render path skip
// it. m_dspOwned keeps the chain behind the raw pointer alive.
void TChannel::PublishDSPs(std::shared_ptr<const TDSPChain> chain) {
    m_dsps.store(chain->empty() ? nullptr : chain.get(), std::memory_order_release);
    if (m_dspOwned) m_dspRetirer.Retire(std::const_pointer_cast<TDSPChain>(std::move(m_dspOwned)));
    m_dspOwned = std::move(chain);
}

void TChannel::RunDSPs(float* samples, uint32_t frames) {
    // Enter has to come before the pointer is loaded and Leave after the last procedure returns;
    // between them the retirer must not free the chain in use.
    m_dspRetirer.Enter();
    if (const TDSPChain* chain = m_dsps.load(std::memory_order_acquire)) {
        // The procedures get a length in bytes of float data, whatever the caller's format: 1024
        // stereo frames are 8192 bytes.
        const uint32_t length = frames * m_channels * static_cast<uint32_t>(sizeof(float));
        for (const TDSPEntry& dsp : *chain) dsp.proc(dsp.handle, m_handle, samples, length, dsp.user);
    }
    m_dspRetirer.Leave();
}

uint32_t TChannel::AddEventHandler(TChannelEventProc proc) {
    std::lock_guard guard(m_eventLock);
    const uint32_t id = m_nextEventID++;
    m_eventHandlers.push_back(TEventHandler{id, std::move(proc)});
    return id;
}

bool TChannel::RemoveEventHandler(uint32_t id) {
    std::lock_guard guard(m_eventLock);
    auto at = std::find_if(m_eventHandlers.begin(), m_eventHandlers.end(),
                           [&](const TEventHandler& h) { return h.id == id; });
    if (at == m_eventHandlers.end()) return false;
    m_eventHandlers.erase(at);
    return true;
}

void TChannel::RaiseEvent(TChannelEvent event, uint32_t data) {
    // The lock is held through the whole delivery, so a removal on another thread returns only
    // once the running handlers are done. It is recursive, so a handler can add or remove handlers
    // itself.
    std::lock_guard guard(m_eventLock);
    const std::vector<TEventHandler> handlers = m_eventHandlers; // a handler may remove itself
    for (const TEventHandler& h : handlers) h.proc(m_handle, event, data);
}

void TChannel::Deliver(const float* samples, uint32_t frames, uint8_t* out) const {
    const size_t count = static_cast<size_t>(frames) * m_channels;
    if (IsFloat()) {
        std::memcpy(out, samples, count * sizeof(float));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // Full scale is 32768, one more than the largest int16_t, hence the clamp before the cast:
        // 0.5 becomes 16384, -1.0 becomes -32768 and 1.0 is held at 32767.
        const float scaled = std::nearbyint(samples[i] * 32768.0f);
        const auto value = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
        std::memcpy(out + i * 2, &value, 2);
    }
}

void TChannel::Accept(const uint8_t* in, uint32_t frames, float* samples) const {
    const size_t count = static_cast<size_t>(frames) * m_channels;
    if (IsFloat()) {
        std::memcpy(samples, in, count * sizeof(float));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        int16_t value;
        std::memcpy(&value, in + i * 2, 2);
        // Divides by the same 32768 that Deliver multiplies by, so 16-bit samples survive the
        // round trip unchanged: 16384 becomes 0.5 and then 16384 again.
        samples[i] = static_cast<float>(value) / 32768.0f;
    }
}

} // namespace kestrova::sound::internal
