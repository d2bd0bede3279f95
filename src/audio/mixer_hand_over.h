#pragma once
// Moving a playing channel from one played mixer to another without a gap or a repeat. The old
// mixer has already taken the channel's next frames and still holds them unheard: they play out
// there, and the new mixer, which is heard only after what it has buffered itself, starts the
// channel (at the frame the old one stopped at) just when the old one's sound of it ends. The
// old mixer is held until then.

#include "audio/base_bass_mixer.h"

#include <chrono>

namespace kestrova {

class TMixerHandOver {
public:
    // Right before the channel leaves iOld for iNew: the start delay, in iNew's bytes, that makes
    // it follow on. The new mixer cannot sound before what it has buffered is heard, so this
    // waits (for at most one refill of the streams) for a moment when the old one holds at least
    // as much.
    sound::QWORD Prepare(const TRef<IBassMixer>& iOld, const TRef<IBassMixer>& iNew);
    // Waits until the old mixer's sound of the channel has been heard, then lets go of it.
    void Finish();

private:
    using TClock = std::chrono::steady_clock;
    TRef<IBassMixer> m_left;
    TClock::time_point m_leftSoundEnds{};
};

} // namespace kestrova
