#pragma once
// Moving a playing channel from one played mixer to another without a gap or a repeat. The old
// mixer has already taken the channel's next frames and still holds them unheard: they play out
// there, and the new mixer starts the channel (at the frame the old one stopped at) at its own
// frame that is heard just when the old one's sound of it ends. The old mixer is held until then.
//
// The start is a frame of the new mixer, not a delay from "now": a mixer renders a block whenever
// its device asks, also while the channel moves, and a start counted from the move would then
// land a block late. The new mixer is held still from the last look at it until the channel is in.

#include "audio/base_bass_mixer.h"

#include <chrono>

namespace kestrova {

class TMixerHandOver {
public:
    // Moves iChannel from iOld into iNew with iFlags. The new mixer cannot sound before what it
    // has buffered is heard, so this waits (for at most one refill of the streams) for a moment
    // when the old one holds at least as much. Into or out of a decoding mixer it moves at once.
    void Move(const TRef<IBassMixer>& iOld, const TRef<IBassMixer>& iNew, sound::HSTREAM iChannel, uint32_t iFlags);
    // Waits until the old mixer's sound of the channel has been heard, then lets go of it.
    void Finish();

private:
    using TClock = std::chrono::steady_clock;
    // A mixer's rendered byte position and when that frame will be heard.
    struct TTimeline {
        sound::QWORD position = 0;
        TClock::time_point heardAt{};
    };
    static bool Measure(sound::HSTREAM iMixer, TTimeline& oTimeline, sound::HSTREAM iChannel = 0,
                        sound::QWORD* oChannelPosition = nullptr);
    // The new mixer's byte position heard at iHeardAt; its next frame when that is sooner.
    static sound::QWORD PositionHeardAt(sound::HSTREAM iMixer, const TTimeline& iTimeline,
                                        TClock::time_point iHeardAt);

    TRef<IBassMixer> m_left;
    TClock::time_point m_leftSoundEnds{};
};

} // namespace kestrova
