/*
 * Plays nothing and ends a fade by a message to itself. DoFadeOut posts a token with a delay, and
 * HandleMessage ends the source only if that token is still the current one.
 */
#include "audio/infinite_silence_audio_source.h"

#include "core/message_dispatcher.h"

#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TInfiniteSilenceAudioSource)

TRef<TInfiniteSilenceAudioSource> TInfiniteSilenceAudioSource::Create(
    const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem) {
    return New<TInfiniteSilenceAudioSource>(iInstance, iItem);
}

TInfiniteSilenceAudioSource::TInfiniteSilenceAudioSource(const TInstanceRef& iInstance,
                                                         const TRef<IPlaylistItem>& iItem)
    : TBaseAudioSource(iInstance, iItem), m_random(std::random_device{}()) {}

void TInfiniteSilenceAudioSource::DoStart() { m_fadeToken = kNoFade; }

void TInfiniteSilenceAudioSource::DoFadeOut(TTimeValue iDuration) {
    // A new fade replaces the token, so the message of an earlier one no longer matches. The range
    // starts at 0 and so cannot yield kNoFade, -1.
    m_fadeToken = std::uniform_int_distribution<int32_t>(0, 0x7FFFFFFE)(m_random);
    // The duration is in seconds: 2.5 becomes a delay of 2500 milliseconds.
    Instance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), static_cast<int32_t>(std::trunc(iDuration * 1000)),
        NewMessage("ENDOFFADE", GetObjectID(), {TVariant(m_fadeToken)}));
}

void TInfiniteSilenceAudioSource::HandleMessage(const TMessageRef& iMessage) {
    TBaseAudioSource::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != "ENDOFFADE" || !Playing()) return;
    if (iMessage->GetDataCount() == 1 && iMessage->GetData(0).AsInteger() == m_fadeToken) EndOfFade();
}

} // namespace kestrova
