#pragma once
// The holder count of a device mixer, shared by the per-pair and the card-wide mixers: the first
// holder takes the card and creates the mixer; a failure on the way gives back what was taken,
// so the next holder starts afresh. The last holder frees the mixer and lets go of the card.

#include "core/format.h"
#include "sound/bass_errors.h"
#include "sound/sound.h"

#include <cstdint>

namespace kestrova {

template <class TAcquireCard, class TReleaseCard, class TCreate>
void HoldMixer(int32_t& ioCount, TAcquireCard iAcquireCard, TReleaseCard iReleaseCard, TCreate iCreate) {
    if (++ioCount != 1) return;
    try {
        iAcquireCard();
    } catch (...) {
        --ioCount;
        throw;
    }
    try {
        iCreate();
    } catch (...) {
        --ioCount;
        iReleaseCard();
        throw;
    }
}

// Starts a device mixer just made. One that does not start (its sink stream cannot connect) would
// take sources that are never heard and never end: it is freed and the layer's error raised.
inline void StartDeviceMixer(sound::HSTREAM& ioMixer) {
    if (sound::ChannelPlay(ioMixer, false)) return;
    const int32_t code = sound::ErrorGetCode();
    sound::StreamFree(ioMixer);
    ioMixer = 0;
    throw EBassAudio(Format("%s: %s", "BASS_ChannelPlay", BassErrorText(code)));
}

template <class TReleaseCard> void LetGoOfMixer(int32_t& ioCount, sound::HSTREAM& ioMixer, TReleaseCard iReleaseCard) {
    if (ioCount <= 0 || --ioCount != 0) return;
    sound::StreamFree(ioMixer);
    ioMixer = 0;
    iReleaseCard();
}

} // namespace kestrova
