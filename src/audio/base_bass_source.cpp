/*
 * Drives one channel of the sound layer for a source: setup checks the channel and prepares its
 * callback target and amplification effect, and the Do methods then play, pause, stop and fade it.
 * Sync procedures do not call the source; what they report comes back as messages, which
 * HandleMessage turns into end of file, end of fade or a reached cue. Volumes are kept in decibels
 * and converted to linear values before they reach the channel.
 */
#include "audio/base_bass_source.h"

#include "audio/bass_cue_data.h"
#include "core/format.h"
#include "core/gain.h"
#include "sound/bass_errors.h"
#include "sound/channel_levels.h"

#include <cmath>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseBassSource)

TBaseBassSource::TBaseBassSource(const TInstanceRef& iInstance, const TRef<IPlaylistItem>& iItem)
    : TBaseAudioSource(iInstance, iItem), m_bassManager(GetBassManager(iInstance)) {}

// The cue data shares the source's mutex, so source and cues are guarded by one lock and not by
// two that could be taken in opposite orders.
TRef<ICueData> TBaseBassSource::CreateCueData() {
    return TRef<ICueData>(
        NewWithSharedLock<TBassCueData>(TRef<IMutex>(Mutex()), Instance()).get());
}

void TBaseBassSource::SetupChannel() {
    // The error code is that of the last call into the layer, so a descendant must make no other
    // call between creating the channel and this check.
    if (m_channel == 0) throw EBassAudio(BassErrorText(sound::ErrorGetCode()));
    sound::ChannelGetInfo(m_channel, m_channelInfo);
    // Filled before syncs are placed, since they get the address of this member and read it when
    // they fire.
    m_callbackTarget = TCallbackTarget{Instance(), GetMessageHandle()};
    m_volumeFX = sound::ChannelSetFX(m_channel, sound::FX_BFX_VOLUME, 0);
    sound::ChannelUpdate(m_channel, 0);
}

void TBaseBassSource::BeforeDestruction() {
    MarkClosed();
    {
        // The cues go while the channel still exists, because their syncs belong to it.
        TUpdateBracket bracket(this);
        if (CueData()) CueData()->Clear();
    }
    // Freeing the channel drops its queued sync events and waits for a procedure that runs, so
    // no procedure reads the target after this.
    if (m_channel != 0) sound::StreamFree(m_channel);
    m_channel = 0;
    m_callbackTarget = TCallbackTarget{};
    TBaseAudioSource::BeforeDestruction();
}

void TBaseBassSource::HandleMessage(const TMessageRef& iMessage) {
    TBaseAudioSource::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    // Sender 0 marks messages from the sync procedures; for others the base class call above is
    // enough.
    if (iMessage->GetSender() != 0) return;
    if (type == "BASS_EOF") {
        EndOfFile();
    } else if (type == "BASS_ENDOFFADE") {
        EndOfFade();
    } else if (type == "BASS_CUESYNC") {
        auto cueData = Supports<IBassCueData>(CueData());
        if (!cueData || iMessage->GetDataCount() < 1) return;
        const auto sync = static_cast<sound::HSYNC>(iMessage->GetData(0).AsInt64());
        if (TRef<ICueDataItem> item = cueData->FindItemBySync(sync)) CueDataItemReached(item);
    }
}

// Setting the volume first also undoes a finished fade-out, which leaves the channel at 0. Playing
// without restart continues a paused channel where it stood.
void TBaseBassSource::DoStart() {
    sound::ChannelSetAttribute(m_channel, sound::ATTRIB_VOL,
                               static_cast<float>(DBToLinear(GetVolume())));
    // A channel that did not start is never heard and never ends: the caller must know.
    CheckBass("BASS_ChannelPlay", sound::ChannelPlay(m_channel, false));
}

void TBaseBassSource::DoPause() {
    sound::ChannelPause(m_channel);
    sound::ChannelUpdate(m_channel, 0);
}

void TBaseBassSource::DoStop() {
    const auto volume = static_cast<float>(DBToLinear(GetVolume()));
    sound::ChannelStop(m_channel);
    if (sound::ChannelIsSliding(m_channel, sound::ATTRIB_VOL)) {
        // A stop ends a running fade at the stored volume, without its end being reported.
        sound::ChannelRemoveSync(m_channel, m_fadeSync);
        sound::ChannelSlideAttribute(m_channel, sound::ATTRIB_VOL, volume, 0);
    } else {
        sound::ChannelSetAttribute(m_channel, sound::ATTRIB_VOL, volume);
    }
    // DoStart does not rewind, so the position must be reset here for the next start to begin at
    // the first byte.
    sound::ChannelSetPosition(m_channel, 0, sound::POS_BYTE);
    sound::ChannelUpdate(m_channel, 0);
}

// The sync is placed before the slide begins, so the end of even a very short fade is caught; if
// placing it fails, the volume has not moved yet. The duration is cut to whole milliseconds: 2.5 s
// becomes 2500.
void TBaseBassSource::DoFadeOut(TTimeValue iDuration) {
    m_fadeSync = sound::ChannelSetSync(m_channel, sound::SYNC_SLIDE | sound::SYNC_ONETIME, 0,
                                       &BassFadeSyncProc, &m_callbackTarget);
    if (m_fadeSync == 0)
        throw EBassAudio(Format("BASS_ChannelSetSync: error %s",
                                BassErrorText(sound::ErrorGetCode()).c_str()));
    sound::ChannelSlideAttribute(m_channel, sound::ATTRIB_VOL, 0,
                                 static_cast<uint32_t>(std::trunc(iDuration * 1000)));
}

// Clearing the handle makes a second call do nothing.
void TBaseBassSource::RemoveFadeSync() {
    if (m_fadeSync != 0) sound::ChannelRemoveSync(m_channel, m_fadeSync);
    m_fadeSync = 0;
}

void TBaseBassSource::ApplyVolume(float iValue) {
    sound::ChannelSetAttribute(m_channel, sound::ATTRIB_VOL, static_cast<float>(DBToLinear(iValue)));
}

// Without the effect the amplification is skipped. The hook runs after the new parameters are set,
// so descendants react to the changed state.
void TBaseBassSource::ApplyAmplification(float iValue) {
    if (m_volumeFX == 0) return;
    const sound::TBfxVolume parameters{0, static_cast<float>(DBToLinear(iValue))};
    sound::FXSetParameters(m_volumeFX, &parameters);
    ChannelParametersChanged();
}

bool TBaseBassSource::GetLevels(TLevelArray& oLevels) {
    sound::HSTREAM channel = 0;
    bool isMixerChannel = false;
    {
        // The lock covers only the copying of handle and flag; the levels are read after it is
        // released, so metering does not hold up the source.
        TReadBracket lock(this);
        channel = m_channel;
        isMixerChannel = m_isMixerChannel;
    }
    return GetChannelLevels(channel, isMixerChannel, oLevels, GetVolume());
}

} // namespace kestrova
