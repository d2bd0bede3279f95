/*
 * Plays a whole multi-playlist as one source through a sub-mixer that a stream multiplexer feeds.
 * AfterConstruction builds the sub-mixer, then the multiplexer on top of it, and wires its
 * callbacks and messages back to this source. Starting and pausing act on both the multiplexer and
 * the sub-mixer; seeking, stopping and syncing the playlist go through PlaceAt, which sets the
 * timeline anew. A null m_mixer marks the direct output form throughout, and the multiplexer works
 * under this source's own mutex.
 */
#include "audio/bass_multi_audio_source.h"

#include "audio/bass_cue_data.h"
#include "audio/direct_channel_move.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/bass_options.h"
#include "sound/mixer.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassMultiAudioSource)

TBassMultiAudioSource::TBassMultiAudioSource(const TInstanceRef& iInstance,
                                             const TRef<IPlaylistItem>& iItem,
                                             const TRef<IMultiPlaylist>& iItems,
                                             const TRegions& iRegions, const TMixOutput& iOutput)
    : TBaseBassCueableSource(iInstance, ItemOrSilence(iInstance, iItem)), m_mixer(iOutput.Mixer),
      m_speakers(iOutput.Speakers), m_streamFlags(iOutput.StreamFlags),
      m_multiRegion(iOutput.MultiRegion), m_failsafe(iOutput.Failsafe), m_regions(iRegions),
      m_items(iItems) {}

// Leaves m_mixer null, which the other methods test to tell the output forms apart, and
// m_multiRegion false, so a direct output is stereo and uses no matrix.
TBassMultiAudioSource::TBassMultiAudioSource(const TInstanceRef& iInstance,
                                             const TRef<IPlaylistItem>& iItem,
                                             const TRef<IMultiPlaylist>& iItems,
                                             const TRegions& iRegions, const TDirectOutput& iOutput)
    : TBaseBassCueableSource(iInstance, ItemOrSilence(iInstance, iItem)),
      m_physicalDevice(iOutput.PhysicalDevice), m_speakers(iOutput.Speakers),
      m_streamFlags(iOutput.StreamFlags), m_failsafe(iOutput.Failsafe), m_regions(iRegions),
      m_items(iItems) {}

// Static because it runs while the base class is still being constructed, when no member can be
// used yet.
TRef<IPlaylistItem> TBassMultiAudioSource::ItemOrSilence(const TInstanceRef& iInstance,
                                                         const TRef<IPlaylistItem>& iItem) {
    if (iItem) return iItem;
    return TRef<IPlaylistItem>(iInstance->GetFactory()->CreateSilencePlaylistItem().get());
}

void TBassMultiAudioSource::AfterConstruction() {
    TBaseBassCueableSource::AfterConstruction();
    TUpdateBracket bracket(this);
    SetChannel(CreateSubMixer());
    if (Channel() == 0)
        throw Exception(Format("BASS_Mixer_StreamCreate: %s", BassErrorText(sound::ErrorGetCode())));
    // Moved into a local, so this source lets go of its playlist reference when the method ends.
    TRef<IMultiPlaylist> items = std::move(m_items);
    m_multiplexer = New<TBassStreamMultiplexer>(
                        Instance(), Channel(), items,
                        TBassStreamMultiplexer::TOptions{.Regions = m_regions,
                                                         .UseMatrix = m_multiRegion,
                                                         .Failsafe = m_failsafe},
                        TRef<IMutex>(Mutex()))
                        .get();
    // Both callbacks capture a bare this, so the multiplexer must be freed before the source goes;
    // BeforeDestruction sees to that.
    m_multiplexer->OnItemStart = [this](TBassStreamMultiplexer*, const TRef<IPlaylistItem>& item,
                                        const std::string& guid, TRegion region) {
        ChildStarted(item, guid, region);
    };
    m_multiplexer->OnItemStop = [this](TBassStreamMultiplexer*, const TRef<IPlaylistItem>& item,
                                       TTimeValue played, const std::string& guid, TRegion region) {
        ChildStopped(item, played, guid, region);
    };
    // Cue data of another kind is passed over; here the offset starts at the beginning of the
    // timeline.
    if (auto cueData = dynamic_cast<IBassCueData*>(CueData().get())) cueData->SetOffset(0);
    // The multiplexer's messages reach HandleMessage through this handle, among them the end of
    // the timeline.
    m_multiplexer->AddObserver(GetMessageHandle());
    SetupChannel();
}

sound::HSTREAM TBassMultiAudioSource::CreateSubMixer() {
    if (m_mixer) {
        // With several regions the sub-mixer is as wide as the device's mixer, for example 8
        // channels for 8; otherwise it is stereo.
        const uint32_t channels = m_multiRegion ? static_cast<uint32_t>(m_mixer->GetChannelCount()) : 2;
        SetIsMixerChannel(true);
        // STREAM_DECODE lets it be an input of the device's mixer, and taking that mixer's rate
        // avoids a resampling step between the two. MIXER_END ends the sub-mixer once it has no
        // active inputs left.
        return sound::Mixer_StreamCreate(static_cast<uint32_t>(m_mixer->GetSamplerate()), channels,
                                         m_streamFlags | sound::STREAM_DECODE | sound::MIXER_END);
    }
    // A stereo mixer made for the card, so it plays there.
    SetDeviceLocker(TRef<IInterface>(m_physicalDevice->CreateLocker(0).get()));
    // BASS creates a stream on the calling thread's current device, so the card is selected before
    // the mixer is made.
    SelectCard(m_physicalDevice);
    // Without STREAM_DECODE the mixer can be played directly. The speaker flags go in here,
    // whereas the mix form gives them when DoStart adds the channel.
    return sound::Mixer_StreamCreate(static_cast<uint32_t>(m_physicalDevice->GetSampleRate()), 2,
                                     m_streamFlags | sound::MIXER_END | SpeakerFlags(m_speakers));
}

void TBassMultiAudioSource::BeforeDestruction() {
    if (m_multiplexer) {
        // Reports the stop of the children still sounding, under the shared lock.
        m_multiplexer->Free();
        m_multiplexer = nullptr;
    }
    // Comes after the multiplexer is gone, because freeing it still calls ChildStopped, which uses
    // this source's members.
    TBaseBassCueableSource::BeforeDestruction();
}

// Both must agree: logging is switched on for the source, and its own item does not opt out. The
// children's items are not asked.
bool TBassMultiAudioSource::LogsChildren() {
    return Options().Contains(asoLogging) && !Item()->GetOptions().Contains(pioNoLogging);
}

void TBassMultiAudioSource::ChildStarted(const TRef<IPlaylistItem>& iItem,
                                         const std::string& iPlayGUID, TRegion iRegion) {
    TUpdateBracket bracket(this);
    m_currentItem = iItem;
    if (LogsChildren())
        if (TRef<ILogger> logger = Instance()->GetLogger()) logger->StartLog(iItem, iRegion, iPlayGUID);
}

// m_currentItem is left as it is, so the title of a finished child stays until another child
// starts or the source is stopped or repositioned.
void TBassMultiAudioSource::ChildStopped(const TRef<IPlaylistItem>& iItem, TTimeValue iPlayedTime,
                                         const std::string& iPlayGUID, TRegion iRegion) {
    TUpdateBracket bracket(this);
    if (LogsChildren())
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->StopLog(iItem, iRegion, iPlayGUID, iPlayedTime);
}

void TBassMultiAudioSource::HandleMessage(const TMessageRef& iMessage) {
    TBaseBassCueableSource::HandleMessage(iMessage);
    // Comes beside the sub-mixer's own end sync: the second report finds the source stopped.
    if (iMessage->GetMessageType() == "STREAMMULTIPLEXER_EOF") EndOfFile();
}

// Turns a source position into a timeline position. With an earliest cue-in of 2 s, source
// position 5 starts the multiplexer at 7, while the cue data gets the 5 as its offset.
void TBassMultiAudioSource::PlaceAt(TTimeValue iPosition) {
    m_multiplexer->StartAt(m_multiplexer->MinCueIn() + iPosition);
    if (auto cueData = dynamic_cast<IBassCueData*>(CueData().get())) cueData->SetOffset(iPosition);
}

void TBassMultiAudioSource::DoStart() {
    // The multiplexer resumes before the sub-mixer runs; DoPause likewise suspends it before
    // halting the channel.
    m_multiplexer->Resume();
    if (!m_mixer) {
        // The false means no restart: after a pause the channel goes on from where it stood.
        CheckBass("BASS_ChannelPlay", sound::ChannelPlay(Channel(), false));
        return;
    }
    // In the mix form, being an input of the device's mixer is what playing means; DoPause takes
    // the channel out again.
    CheckBass("BASS_Mixer_StreamAddChannel",
              sound::Mixer_StreamAddChannel(m_mixer->GetChannel(), Channel(),
                                            SpeakerFlags(m_speakers) | sound::MIXER_BUFFER));
}

void TBassMultiAudioSource::DoPause() {
    m_multiplexer->Suspend();
    if (m_mixer)
        sound::Mixer_ChannelRemove(Channel());
    else
        sound::ChannelPause(Channel());
}

// Pauses first, so the timeline is put back to its start while nothing is pulling from it.
void TBassMultiAudioSource::DoStop() {
    DoPause();
    PlaceAt(0);
    m_currentItem = nullptr;
}

void TBassMultiAudioSource::DoReset(bool) { DoSetPosition(0); }

TTimeValue TBassMultiAudioSource::DoGetDuration() { return m_multiplexer->Length(); }

// Counts what the sub-mixer has produced since the multiplexer's start bytes and adds the source
// position it was started at. Started at timeline position 7 with an earliest cue-in of 2 s, after
// 3 s of output it gives 3 + (7 - 2) = 8.
TTimeValue TBassMultiAudioSource::DoGetPosition() {
    const sound::QWORD position = sound::ChannelGetPosition(Channel(), sound::POS_BYTE);
    const auto produced = static_cast<int64_t>(position) - m_multiplexer->MixerStartBytes();
    // The difference is signed and held at 0 because a negative one, cast to QWORD, would become
    // an enormous byte count.
    return sound::ChannelBytes2Seconds(Channel(), static_cast<sound::QWORD>(std::max<int64_t>(0, produced))) +
           (m_multiplexer->StartPosition() - m_multiplexer->MinCueIn());
}

// Playing() is asked again after the move, which relies on DoPause halting only the multiplexer
// and the channel, not changing the source's state. The title is empty until a child starts at the
// new place.
void TBassMultiAudioSource::DoSetPosition(TTimeValue iValue) {
    TUpdateBracket bracket(this);
    if (Playing()) DoPause();
    m_currentItem = nullptr;
    PlaceAt(iValue);
    if (Playing()) DoStart();
}

std::string TBassMultiAudioSource::DoGetDynamicTitle() {
    return m_currentItem ? m_currentItem->GetTitle() : std::string();
}

TTimeValue TBassMultiAudioSource::GetMinCueIn() { return m_multiplexer->MinCueIn(); }

TTimeValue TBassMultiAudioSource::GetItemOffset(int32_t iIndex) {
    TItemInfo info;
    m_multiplexer->GetItemInfo(iIndex, info);
    return info.Offset;
}

// Picks the latest item start strictly before the current position, then steps iBefore further
// back, but not below the earliest cue-in. With starts at 0, 10 and 20, an earliest cue-in of 0,
// position 15 and iBefore 2, it picks 10 and returns 8.
TTimeValue TBassMultiAudioSource::FindPreviousOffset(TTimeValue, TTimeValue iBefore) {
    TUpdateBracket bracket(this);
    const TTimeValue position = DoGetPosition();
    const TTimeValue minCueIn = m_multiplexer->MinCueIn();
    TTimeValue best = minCueIn;
    for (int32_t i = 0; i < m_multiplexer->GetItemCount(); ++i) {
        TItemInfo info;
        m_multiplexer->GetItemInfo(i, info);
        const TTimeValue start = info.Offset + info.CueIn;
        if (best < start && start < position) best = start;
    }
    return best - iBefore > minCueIn ? best - iBefore : minCueIn;
}

// The counterpart looks for the earliest start strictly after the position: with the same numbers
// it picks 20 and returns 18. An item starting exactly at the position is skipped, and with no
// later item the timeline's length takes its place.
TTimeValue TBassMultiAudioSource::FindNextOffset(TTimeValue, TTimeValue iBefore) {
    TUpdateBracket bracket(this);
    const TTimeValue position = DoGetPosition();
    TTimeValue best = m_multiplexer->Length();
    for (int32_t i = 0; i < m_multiplexer->GetItemCount(); ++i) {
        TItemInfo info;
        m_multiplexer->GetItemInfo(i, info);
        const TTimeValue start = info.Offset + info.CueIn;
        if (position < start && start < best) best = start;
    }
    return std::max(best - iBefore, m_multiplexer->MinCueIn());
}

void TBassMultiAudioSource::SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) {
    TUpdateBracket bracket(this);
    // Read before the playlist is swapped, because the position is worked out from the
    // multiplexer's current start and earliest cue-in. PlaceAt then applies it to the new
    // timeline, so what is kept is the distance from the earliest cue-in.
    const TTimeValue position = DoGetPosition();
    if (Playing()) DoPause();
    m_multiplexer->SyncPlaylist(iPlaylist);
    PlaceAt(position);
    if (Playing()) DoStart();
}

} // namespace kestrova
