/*
 * Carries sync events from the sound layer to the source that placed them. Each procedure hands
 * its user pointer to PostToCallbackTarget, which looks up the dispatcher and posts to the
 * target's queue.
 */
#include "audio/bass_callback_target.h"

#include "core/base_message.h"
#include "core/message_dispatcher.h"

namespace kestrova {

void PostToCallbackTarget(void* user, const char* messageType, TVariantArray data) {
    const auto* target = static_cast<const TCallbackTarget*>(user);
    // Without a target, an instance or a queue the event is dropped silently, as there is nobody
    // to receive it.
    if (!target || !target->Instance || target->QueueHandle == 0) return;
    if (IMessageDispatcher* dispatcher = target->Instance->GetMessageDispatcher())
        dispatcher->PostMessage(target->QueueHandle, NewMessage(messageType, 0, std::move(data)));
}

void BassEndSyncProc(sound::HSYNC, sound::HSTREAM, uint32_t, void* user) {
    PostToCallbackTarget(user, "BASS_EOF");
}

void BassFadeSyncProc(sound::HSYNC, sound::HSTREAM, uint32_t, void* user) {
    PostToCallbackTarget(user, "BASS_ENDOFFADE");
}

void BassCueSyncProc(sound::HSYNC handle, sound::HSTREAM, uint32_t, void* user) {
    // The handle lets the receiver find the cue item through FindItemBySync.
    PostToCallbackTarget(user, "BASS_CUESYNC", {TVariant(static_cast<int64_t>(handle))});
}

void BassStallSyncProc(sound::HSYNC, sound::HSTREAM, uint32_t data, void* user) {
    PostToCallbackTarget(user, "BASS_STALL", {TVariant(static_cast<int64_t>(data))});
}

} // namespace kestrova
