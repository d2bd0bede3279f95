#pragma once
// TVolumeSlide: a channel's volume attribute and its slides. A slide is a linear ramp per sample
// in the channel's rendered time: it advances only while the channel is rendered. The control
// side hands a set or a slide to the render path through one request slot (a sequence lock
// over atomics); a new request replaces the running slide, and a set ends it without SYNC_SLIDE.

#include "sound/graph/sync_list.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kestrova::sound::internal {

class TVolumeSlide {
public:
    // Control side.
    void Set(float value);
    // frames 0 sets the value and tells SYNC_SLIDE to syncs at once.
    void Slide(float target, int64_t frames, TSyncList& syncs);
    bool IsSliding() const;
    // The volume of the moment (the last rendered one during a slide).
    float Value() const { return m_current.load(std::memory_order_relaxed); }

    // Render path: multiplies frames frames by the volume, advancing a slide; SYNC_SLIDE goes to
    // syncs at the frame the slide reaches its target.
    void Apply(float* samples, uint32_t frames, uint32_t channels, TSyncList& syncs, const TSyncTiming* timing);

private:
    enum : uint32_t { kSet = 0, kSlide = 1 };
    // Render path: takes a new request, if any.
    void TakeRequest();

    std::mutex m_controlLock; // one writer of the request at a time
    std::atomic<uint32_t> m_sequence{0}; // odd while the request is written; +2 per request
    std::atomic<uint32_t> m_kind{kSet};
    std::atomic<float> m_target{1.0f};
    std::atomic<int64_t> m_frames{0};
    std::atomic<uint32_t> m_finished{0}; // the sequence of the last slide the render completed

    std::atomic<float> m_current{1.0f};
    // Render path only.
    uint32_t m_seen = 0;
    bool m_sliding = false;
    float m_from = 1.0f;
    float m_to = 1.0f;
    int64_t m_length = 0;
    int64_t m_done = 0;
};

} // namespace kestrova::sound::internal
