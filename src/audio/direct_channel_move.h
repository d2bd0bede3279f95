#pragma once
// The direct device's channels on their card: making them for it, and moving one played there to
// another direct device, as both direct source classes do it.

#include "audio/bass_native_physical_playback_device.h"
#include "core/contracts/audio_device.h"

#include <functional>

namespace kestrova {

// Where a direct channel plays: the card and the speaker pair.
struct TDirectPlacement {
    TRef<IBassNativePhysicalPlaybackDevice> physical;
    int32_t speakers = 0;
};

// Makes the card the calling thread's device, so the streams it creates next are made for it;
// EBassAudio "BASS_SetDevice: error %d (device %d)" when the card is not initialised.
void SelectCard(const TRef<IBassNativePhysicalPlaybackDevice>& iCard);

// True when iDevice is a direct device.
bool IsDirectDevice(const TRef<IPlaybackDevice>& iDevice);

// Moves iChannel to iDevice (a direct device) and updates ioPlacement. The same card and pair
// change nothing; another card gets a new hold, handed to iSwapLocker, which answers the old one
// (kept until the move is done, and put back when the channel cannot follow, so the card it still
// plays on stays held), and the channel, which goes on there from the frame last heard; then the
// pair's speaker flags. Exception "BASS_ChannelSetDevice: Error %d" or "BASS_ChannelFlags:
// Error %d" when the layer refuses; an "already there" answer of the layer is no error.
using TLockerSwap = std::function<TRef<IInterface>(const TRef<IInterface>&)>;
void MoveDirectChannel(sound::HSTREAM iChannel, TDirectPlacement& ioPlacement, const TRef<IPlaybackDevice>& iDevice,
                       const TLockerSwap& iSwapLocker);

} // namespace kestrova
