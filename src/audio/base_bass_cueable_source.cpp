/*
 * Runs a seekable BASS channel, translating between the seconds of the source interface and the
 * byte positions of the channel. SetupChannel adds the end sync and passes the channel on to the
 * item's cue data, whose list changes come back through HandleMessage. The volume envelope is one
 * effect that is created on first need and then updated. Cue mode shares its flag, its byte
 * position and its sync between CueModeOn, CueModeOff, the position methods and the loop callback.
 */
#include "audio/base_bass_cueable_source.h"

#include "audio/bass_cue_data.h"
#include "core/contracts/configuration.h"
#include "core/contracts/envelope.h"
#include "core/format.h"
#include "core/gain.h"
#include "sound/bass_errors.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassCueableSource)

TBaseBassCueableSource::TBaseBassCueableSource(const TInstanceRef& iInstance,
                                               const TRef<IPlaylistItem>& iItem)
    : TBaseBassSource(iInstance, iItem) {
    if (TRef<IConfiguration> config = iInstance->GetConfig())
        m_envelopeEnabled = config->ReadOnOff(ccBASS, "General", "VolumeEnvelope", true);
}

void TBaseBassCueableSource::SetupChannel() {
    TBaseBassSource::SetupChannel();
    m_endSync = sound::ChannelSetSync(Channel(), sound::SYNC_END, 0, &BassEndSyncProc,
                                      &CallbackTarget());
    // Without this sync the source would get no end-of-stream callback, so a failure here is
    // raised and not passed over.
    if (m_endSync == 0)
        throw EBassAudio(Format("BASS_ChannelSetSync: error %s",
                                BassErrorText(sound::ErrorGetCode()).c_str()));
    // Cue data that does not offer IBassCueData is skipped without an error.
    if (auto cueData = Supports<IBassCueData>(CueData())) {
        cueData->SetChannel(Channel());
        cueData->SetSyncUser(&CallbackTarget());
        cueData->SetSyncFlags(GetSyncFlags());
    }
}

void TBaseBassCueableSource::HandleMessage(const TMessageRef& iMessage) {
    TBaseBassSource::HandleMessage(iMessage);
    // Only changes to this source's own cue list count, so the sender's ID is compared, after the
    // check that there is cue data at all.
    if (iMessage->GetMessageType() == "LIST_CHANGE" && CueData() &&
        iMessage->GetSender() == CueData()->GetObjectID())
        ChannelParametersChanged();
}

void TBaseBassCueableSource::ChannelParametersChanged() {
    switch (sound::ChannelIsActive(Channel())) {
    case sound::ACTIVE_PAUSED: {
        // The position is read before the stop, as it is the byte to go back to.
        const sound::QWORD position = sound::ChannelGetPosition(Channel(), sound::POS_BYTE);
        sound::ChannelStop(Channel());
        sound::ChannelSetPosition(Channel(), position, sound::POS_BYTE);
        break;
    }
    case sound::ACTIVE_STOPPED:
        sound::ChannelStop(Channel());
        break;
    // A channel that is playing is left running, so data already buffered is still heard with the
    // old parameters.
    default:
        break;
    }
}

TTimeValue TBaseBassCueableSource::DoGetDuration() {
    return sound::ChannelBytes2Seconds(Channel(),
                                       sound::ChannelGetLength(Channel(), sound::POS_BYTE));
}

TTimeValue TBaseBassCueableSource::DoGetPosition() {
    // In cue mode the answer is the fixed cue point, not the real position, which keeps running
    // round the loop.
    if (m_cueMode) return sound::ChannelBytes2Seconds(Channel(), m_cueModeBytes);
    return sound::ChannelBytes2Seconds(Channel(),
                                       sound::ChannelGetPosition(Channel(), sound::POS_BYTE));
}

void TBaseBassCueableSource::DoSetPosition(TTimeValue iValue) {
    // A seek would leave the loop, so it is ignored until CueModeOff; CueModeOn moves the cue
    // point instead.
    if (m_cueMode) return;
    if (sound::ChannelIsActive(Channel()) != sound::ACTIVE_PLAYING) sound::ChannelStop(Channel());
    sound::ChannelSetPosition(Channel(), sound::ChannelSeconds2Bytes(Channel(), iValue),
                              sound::POS_BYTE);
    // A length of 0 lets BASS render its default amount at once, so data from the new position is
    // ready without waiting for the next update.
    sound::ChannelUpdate(Channel(), 0);
}

void TBaseBassCueableSource::DoSetVolumeEnvelope(const TRef<IEnvelope>& iValue) {
    if (!m_envelopeEnabled) return;
    TTimeValueArray positions;
    TSingleArray values;
    // No envelope leaves the arrays empty and so takes the same path as an envelope without
    // points: the effect is removed.
    if (iValue) iValue->GetSortedPoints(positions, values);
    if (positions.empty()) {
        if (m_envelopeFX != 0) sound::ChannelRemoveFX(Channel(), m_envelopeFX);
        m_envelopeFX = 0;
        return;
    }
    if (m_envelopeFX == 0)
        m_envelopeFX = sound::ChannelSetFX(Channel(), sound::FX_BFX_VOLUME_ENV, 0);
    if (m_envelopeFX == 0) return; // left unapplied
    std::vector<sound::TBfxEnvNode> nodes;
    nodes.reserve(positions.size() + 2);
    // Nodes at full level frame the envelope at the start and the end of the stream. One point at
    // 10 s in a stream of 60 s gives three nodes, at 0, 10 and 60 s, so the level runs from 1 to
    // the point's value and back to 1.
    nodes.push_back({0.0, 1.0f});
    for (size_t i = 0; i < positions.size(); ++i)
        nodes.push_back({positions[i], static_cast<float>(DBToLinear(values[i]))});
    nodes.push_back({sound::ChannelBytes2Seconds(
                         Channel(), sound::ChannelGetLength(Channel(), sound::POS_BYTE)),
                     1.0f});
    const sound::TBfxVolumeEnv parameters{-1, static_cast<int32_t>(nodes.size()), nodes.data(),
                                          true};
    sound::FXSetParameters(m_envelopeFX, &parameters);
}

void TBaseBassCueableSource::CueModeOn(TTimeValue iPosition) {
    TUpdateBracket bracket(this);
    // The old sync has to go before m_cueModeBytes changes, because CueModeLoopProc reads that
    // field without a lock.
    sound::ChannelRemoveSync(Channel(), m_cueModeSync);
    // While cue mode is already on, DoSetPosition ignores seeks, so moving the cue point relies on
    // the direct ChannelSetPosition below.
    if (!m_cueMode) SetPosition(iPosition);
    m_cueModeBytes = sound::ChannelSeconds2Bytes(Channel(), iPosition);
    // A mixtime sync fires when the decoder reaches the position, not when it is heard, so the
    // jump leaves no gap. With a cue point at 12.5 s it fires at 12.6 s and goes back to 12.5 s.
    m_cueModeSync = sound::ChannelSetSync(
        Channel(), sound::SYNC_POS | sound::SYNC_MIXTIME | sound::SYNC_INLINE_JUMP,
        sound::ChannelSeconds2Bytes(Channel(), iPosition + kCueModeLoopSeconds), &CueModeLoopProc,
        this);
    sound::ChannelSetPosition(Channel(), m_cueModeBytes, sound::POS_BYTE);
    DoStart();
    // Set last, since SetPosition above needs the flag still off on first entry. If DoStart raises
    // then, the source is not left in cue mode.
    m_cueMode = true;
}

void TBaseBassCueableSource::CueModeOff() {
    TUpdateBracket bracket(this);
    // Only the loop is taken away: the channel is not stopped here and plays on from where it is.
    sound::ChannelRemoveSync(Channel(), m_cueModeSync);
    m_cueModeSync = 0;
    m_cueMode = false;
}

void TBaseBassCueableSource::CueModeLoopProc(sound::HSYNC, sound::HSTREAM channel, uint32_t,
                                             void* user) {
    // The cue point is fixed while the sync exists: removing or replacing the sync waits for a
    // running call, so reading it without the source's lock is safe.
    const auto* source = static_cast<const TBaseBassCueableSource*>(user);
    sound::ChannelSetPosition(channel, source->m_cueModeBytes, sound::POS_BYTE);
}

} // namespace kestrova
