/*
 * Moves a playing channel from one direct device to another and keeps the hold on the card in step
 * with it. The target card and speaker pair are compared with the recorded placement: a new card
 * means a new hold first, then the channel's move, then the speaker flags, and the placement is
 * recorded last.
 */
#include "audio/direct_channel_move.h"

#include "audio/bass_native_direct_playback_device.h"
#include "core/format.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"
#include "sound/mixer.h"

namespace kestrova {

void SelectCard(const TRef<IBassNativePhysicalPlaybackDevice>& iCard) {
    const int32_t card = iCard->GetDeviceIndex();
    if (!sound::SetDevice(static_cast<uint32_t>(card)))
        throw EBassAudio(Format("BASS_SetDevice: error %d (device %d)", sound::ErrorGetCode(), card));
}

bool IsDirectDevice(const TRef<IPlaybackDevice>& iDevice) {
    return Supports<IBassNativeDirectPlaybackDevice>(iDevice) != nullptr;
}

void MoveDirectChannel(sound::HSTREAM iChannel, TDirectPlacement& ioPlacement, const TRef<IPlaybackDevice>& iDevice,
                       const TLockerSwap& iSwapLocker) {
    TRef<IBassNativeDirectPlaybackDevice> device = Supports<IBassNativeDirectPlaybackDevice>(iDevice);
    if (!device) throw Exception("ChangeDevice: not supported");
    const TRef<IBassNativePhysicalPlaybackDevice> card = device->GetPhysicalDevice();
    const int32_t speakers = device->GetSpeakers();
    // Nothing to do also means that iSwapLocker is not called and the present hold stays.
    if (card == ioPlacement.physical && speakers == ioPlacement.speakers) return;
    // The old hold goes with this local, after the channel has left its card.
    TRef<IInterface> oldLocker;
    // Another pair on the same card needs no new hold and goes straight to the flags.
    if (card != ioPlacement.physical) {
        oldLocker = iSwapLocker(TRef<IInterface>(card->CreateLocker(0).get()));
        if (!sound::ChannelSetDevice(iChannel, static_cast<uint32_t>(card->GetDeviceIndex()))) {
            const int32_t error = sound::ErrorGetCode();
            if (error != sound::ERROR_ALREADY) {
                // The new card's locker comes back as the unused result here and is let go at
                // once.
                iSwapLocker(oldLocker);
                throw Exception(Format("BASS_ChannelSetDevice: Error %d", error));
            }
        }
    }
    // The layer reports failure as a word with all bits set, not as zero.
    if (sound::ChannelFlags(iChannel, SpeakerFlags(speakers), sound::SPEAKER_FRONT) == static_cast<uint32_t>(-1))
        throw Exception(Format("BASS_ChannelFlags: Error %d", sound::ErrorGetCode()));
    ioPlacement.physical = card;
    ioPlacement.speakers = speakers;
}

} // namespace kestrova
