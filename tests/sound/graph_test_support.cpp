/*
 * Builds known audio signals, writes them as float WAV files and measures or records what comes
 * out, so tests can compare a stream with its exact source. Samples are interleaved throughout.
 * The recorder is fed by sync procedure calls that may come from another thread, so its calls and
 * rendered count are shared under one lock, and reading them first waits for the dispatcher.
 */
#include "graph_test_support.h"

#include "sound/graph/sync_dispatcher.h"
#include "support/test_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrova::test {

void WriteFloatWav(const std::string& path, uint32_t rate, uint32_t channels, const std::vector<float>& samples) {
    const auto bytes = static_cast<uint32_t>(samples.size() * 4);
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // Format 3 is IEEE float. The RIFF size counts what follows it: 36 bytes of header plus the
    // samples. The numbers are copied as they lie in memory, which suits the format only on a
    // little-endian machine.
    const std::string header = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(3) +
                               u16(static_cast<uint16_t>(channels)) + u32(rate) + u32(rate * channels * 4) +
                               u16(static_cast<uint16_t>(channels * 4)) + u16(32) + "data" + u32(bytes);
    std::string data(bytes, '\0');
    std::memcpy(data.data(), samples.data(), bytes);
    WriteBytes(path, header + data);
}

std::vector<float> Tone(double frequency, float amplitude, uint32_t rate, uint32_t channels, int64_t frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int64_t f = 0; f < frames; ++f) {
        const auto value = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * f / rate));
        for (uint32_t c = 0; c < channels; ++c) samples[f * channels + c] = value;
    }
    return samples;
}

std::vector<float> MarkedFrames(uint32_t channels, int64_t frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int64_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) samples[f * channels + c] = FrameMark(f);
    return samples;
}

float Peak(const std::vector<float>& samples, size_t from, size_t to) {
    float peak = 0.0f;
    // The end is clamped to the vector, so the default range covers everything; an empty range
    // gives 0.
    for (size_t i = from; i < std::min(to, samples.size()); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

void TSyncRecorder::Proc(sound::HSYNC sync, sound::HSTREAM channel, uint32_t data, void* user) {
    auto& self = *static_cast<TSyncRecorder*>(user);
    std::lock_guard guard(self.m_lock);
    self.m_calls.push_back(TCall{sync, channel, data, std::this_thread::get_id(), self.m_rendered});
}

void TSyncRecorder::SetRendered(int64_t rendered) {
    std::lock_guard guard(m_lock);
    m_rendered = rendered;
}

std::vector<TSyncRecorder::TCall> TSyncRecorder::Calls() {
    // Must come before the lock: Proc takes the same lock, so waiting while holding it would block
    // the very delivery being waited for.
    sound::internal::TSyncDispatcher::Instance().WaitIdle();
    std::lock_guard guard(m_lock);
    return m_calls;
}

size_t TSyncRecorder::CountOf(sound::HSYNC sync) {
    const auto calls = Calls();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const TCall& c) { return c.sync == sync; }));
}

} // namespace kestrova::test
