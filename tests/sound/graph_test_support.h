#pragma once
// Helpers of the audio graph tests: float WAV fixtures written by the test, tones, peaks, and a
// recorder of sync procedure calls.

#include "sound/sound.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::sound {
// The rate of the graph tests' mixers and fixtures, where a test names none of its own.
inline constexpr uint32_t kRate = 44100;
} // namespace kestrova::sound

namespace kestrova::test {

// A 32-bit float WAV file of interleaved samples.
void WriteFloatWav(const std::string& path, uint32_t rate, uint32_t channels, const std::vector<float>& samples);
// A sine of frequency Hz and amplitude for frames frames, the same on every channel.
std::vector<float> Tone(double frequency, float amplitude, uint32_t rate, uint32_t channels, int64_t frames);
// Frame f's value on every channel: distinct for 1,000,000 frames, so a wrong frame shows.
inline float FrameMark(int64_t frame) { return static_cast<float>(frame % 1000000 + 1) / 1048576.0f; }
std::vector<float> MarkedFrames(uint32_t channels, int64_t frames);
float Peak(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX);

// Records every call of its procedure: which sync, channel and data, on which thread, and how
// far the watched output had rendered then.
class TSyncRecorder {
public:
    struct TCall {
        sound::HSYNC sync;
        sound::HSTREAM channel;
        uint32_t data;
        std::thread::id thread;
        int64_t rendered;
    };
    static void Proc(sound::HSYNC sync, sound::HSTREAM channel, uint32_t data, void* user);
    // The rendered count recorded with each call.
    void SetRendered(int64_t rendered);
    // Waits until the dispatcher has delivered every event posted so far, then copies the calls.
    std::vector<TCall> Calls();
    size_t CountOf(sound::HSYNC sync);

private:
    std::mutex m_lock;
    std::vector<TCall> m_calls;
    int64_t m_rendered = 0;
};

} // namespace kestrova::test
