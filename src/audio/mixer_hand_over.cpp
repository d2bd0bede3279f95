#include "audio/mixer_hand_over.h"

#include "sound/sound.h"

#include <thread>

namespace kestrova {

namespace {

// How long a wait for a good moment may take: longer than one refill of a device stream.
constexpr std::chrono::milliseconds kLongestWait{50};
constexpr std::chrono::milliseconds kRetry{2};

// When what a played mixer has rendered so far will have been heard.
std::chrono::steady_clock::time_point HeardEnd(sound::HSTREAM iMixer) {
    const int32_t bytes = sound::ChannelGetUnplayed(iMixer);
    const auto now = std::chrono::steady_clock::now();
    if (bytes <= 0) return now;
    return now + std::chrono::microseconds(static_cast<int64_t>(sound::ChannelBytes2Seconds(iMixer, bytes) * 1e6));
}

} // namespace

sound::QWORD TMixerHandOver::Prepare(const TRef<IBassMixer>& iOld, const TRef<IBassMixer>& iNew) {
    const sound::HSTREAM old = iOld->GetChannel();
    const sound::HSTREAM next = iNew->GetChannel();
    // The same mixer goes on from the frame it stopped at; nothing to wait for.
    if (old == next) return 0;
    m_left = iOld;
    const auto giveUp = TClock::now() + kLongestWait;
    TClock::time_point newSoundStarts;
    for (;;) {
        // The old one last: the channel leaves it right after.
        newSoundStarts = HeardEnd(next);
        m_leftSoundEnds = HeardEnd(old);
        if (m_leftSoundEnds >= newSoundStarts || TClock::now() >= giveUp) break;
        std::this_thread::sleep_for(kRetry);
    }
    if (m_leftSoundEnds <= newSoundStarts) return 0;
    return sound::ChannelSeconds2Bytes(next, std::chrono::duration<double>(m_leftSoundEnds - newSoundStarts).count());
}

void TMixerHandOver::Finish() {
    if (!m_left) return;
    std::this_thread::sleep_until(m_leftSoundEnds);
    m_left = nullptr;
}

} // namespace kestrova
