#include "audio/mixer_hand_over.h"

#include "sound/mixer.h"
#include "sound/sound.h"

#include <thread>

namespace kestrova {

namespace {

// How long a wait for a good moment may take: longer than one refill of a device stream.
constexpr std::chrono::milliseconds kLongestWait{50};
constexpr std::chrono::milliseconds kRetry{2};
constexpr sound::QWORD kFailed = ~sound::QWORD{0};

std::chrono::microseconds Duration(sound::HSTREAM iChannel, sound::QWORD iBytes) {
    return std::chrono::microseconds(static_cast<int64_t>(sound::ChannelBytes2Seconds(iChannel, iBytes) * 1e6));
}

// A mixer that plays on a device; a decoding one is read at its reader's pace and has no heard time.
bool Played(sound::HSTREAM iMixer) {
    sound::TChannelInfo info;
    return sound::ChannelGetInfo(iMixer, info) && (info.flags & sound::STREAM_DECODE) == 0;
}

sound::QWORD RenderedPosition(sound::HSTREAM iMixer) {
    return sound::ChannelGetPosition(iMixer, sound::POS_BYTE | sound::POS_DECODE);
}

// Holds a played mixer still while in scope.
class TRenderHold {
public:
    explicit TRenderHold(sound::HSTREAM iMixer) : m_mixer(iMixer), m_held(sound::ChannelLock(iMixer, true)) {}
    ~TRenderHold() {
        if (m_held) sound::ChannelLock(m_mixer, false);
    }
    TRenderHold(const TRenderHold&) = delete;
    TRenderHold& operator=(const TRenderHold&) = delete;

private:
    sound::HSTREAM m_mixer;
    bool m_held;
};

} // namespace

bool TMixerHandOver::Measure(sound::HSTREAM iMixer, TTimeline& oTimeline, sound::HSTREAM iChannel,
                             sound::QWORD* oChannelPosition) {
    const sound::QWORD before = RenderedPosition(iMixer);
    if (oChannelPosition) *oChannelPosition = sound::ChannelGetPosition(iChannel, sound::POS_BYTE);
    const int32_t unplayed = sound::ChannelGetUnplayed(iMixer);
    const auto now = TClock::now();
    oTimeline.position = RenderedPosition(iMixer);
    oTimeline.heardAt = unplayed > 0 ? now + Duration(iMixer, static_cast<sound::QWORD>(unplayed)) : now;
    // A block rendered while the device was asked would leave position and time apart.
    return before == oTimeline.position && before != kFailed;
}

sound::QWORD TMixerHandOver::PositionHeardAt(sound::HSTREAM iMixer, const TTimeline& iTimeline,
                                             TClock::time_point iHeardAt) {
    if (iTimeline.position == kFailed) return 0;
    if (iHeardAt <= iTimeline.heardAt) return iTimeline.position;
    return iTimeline.position +
           sound::ChannelSeconds2Bytes(iMixer, std::chrono::duration<double>(iHeardAt - iTimeline.heardAt).count());
}

void TMixerHandOver::Move(const TRef<IBassMixer>& iOld, const TRef<IBassMixer>& iNew, sound::HSTREAM iChannel,
                          uint32_t iFlags) {
    const sound::HSTREAM old = iOld->GetChannel();
    const sound::HSTREAM next = iNew->GetChannel();
    // The same mixer goes on from the frame it stopped at (on another pair, say); with a mixer
    // that is read, not played, there is no heard time to follow on from.
    if (old == next || !Played(old) || !Played(next)) {
        sound::Mixer_StreamAddChannel(next, iChannel, iFlags);
        return;
    }
    m_left = iOld;
    const auto giveUp = TClock::now() + kLongestWait;
    for (;;) {
        // The old one last: the channel leaves it right after.
        TTimeline nextTimeline;
        TTimeline left;
        sound::QWORD channelPosition = 0;
        const bool steady = Measure(next, nextTimeline) && Measure(old, left, iChannel, &channelPosition);
        const bool lastTry = TClock::now() >= giveUp;
        if (!lastTry && !(steady && left.heardAt >= nextTimeline.heardAt)) {
            // Right after a block was rendered the next one is a device period away: try again at once.
            if (steady) std::this_thread::sleep_for(kRetry);
            continue;
        }
        // Both held still: neither renders a block until the channel has moved.
        const TRenderHold holdNext(next);
        const TRenderHold holdOld(old);
        // The old mixer may have taken more of the channel since it was measured.
        m_leftSoundEnds = left.heardAt;
        const sound::QWORD channelNow = sound::ChannelGetPosition(iChannel, sound::POS_BYTE);
        if (channelNow != kFailed && channelNow > channelPosition)
            m_leftSoundEnds += Duration(iChannel, channelNow - channelPosition);
        const sound::QWORD start = PositionHeardAt(next, nextTimeline, m_leftSoundEnds);
        // Unless the new mixer has rendered past the start since it was measured, the channel
        // is in before its next block.
        if (lastTry || RenderedPosition(next) <= start) {
            sound::Mixer_StreamAddChannelAt(next, iChannel, iFlags, start);
            return;
        }
    }
}

void TMixerHandOver::Finish() {
    if (!m_left) return;
    std::this_thread::sleep_until(m_leftSoundEnds);
    m_left = nullptr;
}

} // namespace kestrova
