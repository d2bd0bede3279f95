/*
 * Turns a copy of the playlist into decoding channels that one mixer pulls on a schedule. Opening
 * fills m_items, SyncPlaylist works out cue points and play ends, and StartAt plugs the channels
 * in, so the three have to run in that order. The mixer's syncs post channel handles to the
 * message queue, and HandleMessage turns these into the owner's start and stop events. Suspend and
 * Resume raise the same events around a pause, without touching the mixer.
 */
#include "audio/bass_stream_multiplexer.h"

#include "core/base_message.h"
#include "core/contracts/envelope.h"
#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/gain.h"
#include "core/guid.h"
#include "core/translate.h"
#include "playlist/envelope.h"
#include "playlist/silence_stream.h"
#include "sound/bass_errors.h"
#include "sound/bass_file_procs.h"
#include "sound/mixer.h"

#include <algorithm>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBassStreamMultiplexer)

namespace {

// The sync procedures run on the sound layer's sync-dispatch thread: they only post.
void EndProc(sound::HSYNC, sound::HSTREAM, uint32_t, void* user) {
    PostToCallbackTarget(user, "MULTIPLEXER_EOF");
}

void StartProc(sound::HSYNC, sound::HSTREAM channel, uint32_t, void* user) {
    PostToCallbackTarget(user, "MULTIPLEXER_STARTSYNC", {TVariant(static_cast<int64_t>(channel))});
}

// The item is over. Nothing is stopped here: the mixer takes the item only up to its play end
// (the length it was added with), and its envelope holds it silent after its fade end.
void StopProc(sound::HSYNC, sound::HSTREAM channel, uint32_t, void* user) {
    PostToCallbackTarget(user, "MULTIPLEXER_STOPSYNC", {TVariant(static_cast<int64_t>(channel))});
}

} // namespace

TBassStreamMultiplexer::TBassStreamMultiplexer(const TInstanceRef& iInstance,
                                               sound::HSTREAM iMixer,
                                               const TRef<IMultiPlaylist>& iPlaylist,
                                               const TOptions& iOptions,
                                               const TRef<IMutex>& iSharedLock)
    : TUpdateObject(iInstance), m_mixer(iMixer), m_regions(iOptions.Regions),
      m_useMatrix(iOptions.UseMatrix), m_failsafe(iOptions.Failsafe), m_initialPlaylist(iPlaylist) {
    if (iSharedLock) SetSharedLock(iSharedLock);
    sound::TChannelInfo info;
    if (sound::ChannelGetInfo(m_mixer, info)) m_mixerChannels = static_cast<int32_t>(info.chans);
}

std::unique_ptr<TMessageQueue> TBassStreamMultiplexer::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

void TBassStreamMultiplexer::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // StartAt registers syncs that carry the address of this member, so it is filled first, and
    // BeforeDestruction removes them before the member goes away.
    m_callbackTarget = {Instance(), GetMessageHandle()};
    TRef<IMultiPlaylist> playlist = std::move(m_initialPlaylist);
    TUpdateBracket bracket(this);
    OpenItems(playlist, m_failsafe);
    SyncPlaylist(playlist);
    StartAt(m_minCueIn);
}

// Only the copying holds the source playlist's read lock, released on the error path too; the slow
// opening of streams then works on the copy.
void TBassStreamMultiplexer::OpenItems(const TRef<IMultiPlaylist>& iPlaylist, bool iFailsafe) {
    TRef<IMultiPlaylist> copy = Instance()->GetFactory()->CreateMultiPlaylist();
    iPlaylist->BeginRead();
    try {
        copy->Assign(TRef<IBaseList>(iPlaylist.get()));
    } catch (...) {
        iPlaylist->EndRead();
        throw;
    }
    iPlaylist->EndRead();
    const int32_t count = copy->GetCount();
    if (count == 0) throw Exception(_("Playlist must not be empty."));
    m_items.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        TItemInfo& info = m_items[i];
        info.Item = copy->GetItem(i);
        TRef<IMultiPlaylistItemMetadata> metadata = copy->GetMetadata(i);
        info.Offset = metadata->GetOffset();
        info.Region = metadata->GetRegion();
        if (m_regions.test(info.Region)) {
            try {
                OpenItem(info, iFailsafe);
            } catch (const std::exception& e) {
                throw Exception(
                    Format(_("Cannot handle item \"%s\": %s"), info.Item->GetSummary(), e.what()));
            }
        } else {
            // An item of an unselected region keeps its entry with channel 0. Placement skips it,
            // yet SyncPlaylist still counts it toward the earliest start and the length.
            info.Channel = 0;
            info.Duration = info.Item->GetDuration();
        }
    }
}

// The channel only decodes, as the mixer pulls its data. The sound layer gets a bare pointer to
// iStream, so the item's Stream reference has to outlive the channel.
sound::HSTREAM TBassStreamMultiplexer::DecodeStream(const TRef<IStream>& iStream, uint32_t iFlags) {
    return sound::StreamCreateFileUser(sound::STREAMFILE_NOBUFFER,
                                       sound::STREAM_DECODE | sound::SAMPLE_FLOAT | iFlags,
                                       &BassStreamFileProcs(), iStream.get());
}

// With iFailsafe, a file that cannot be opened is replaced by silence of the item's own duration;
// otherwise the error is raised. An unknown item type raises in both cases.
void TBassStreamMultiplexer::OpenItem(TItemInfo& ioInfo, bool iFailsafe) {
    const TRef<IPlaylistItem>& item = ioInfo.Item;
    auto silence = [&] {
        ioInfo.Stream = TRef<IStream>(New<TSilenceStream>(Instance(), item->GetDuration()).get());
        ioInfo.Channel = DecodeStream(ioInfo.Stream, 0);
        if (ioInfo.Channel == 0) RaiseBassError("BASS_StreamCreateFile");
    };
    if (auto file = dynamic_cast<IFilePlaylistItem*>(item.get())) {
        // Prescanning makes opening slower but gives exact lengths and seeks for files of variable
        // bit rate, on which cue points and play end rely.
        const uint32_t flags = item->GetOptions().Contains(pioVBR) ? sound::STREAM_PRESCAN : 0;
        // A file that cannot even be reached reads as the decoder's "can't open the file".
        try {
            ioInfo.Stream = file->CreateFileStream();
        } catch (const std::exception&) {
            ioInfo.Stream = nullptr;
        }
        ioInfo.Channel = ioInfo.Stream ? DecodeStream(ioInfo.Stream, flags) : 0;
        if (ioInfo.Channel == 0) {
            const int32_t code = ioInfo.Stream ? sound::ErrorGetCode() : sound::ERROR_FILEOPEN;
            if (!iFailsafe) throw Exception(Format("BASS_StreamCreateFile: %s", BassErrorText(code)));
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcWarning,
                                  Format(_("Error opening item \"%s\": %s. Playing silence instead."),
                                         item->GetSummary(), BassErrorText(code)));
            silence();
        }
    } else if (dynamic_cast<ISilencePlaylistItem*>(item.get())) {
        silence();
    } else {
        throw Exception(_("Invalid item type"));
    }
    const auto length = sound::ChannelGetLength(ioInfo.Channel, sound::POS_BYTE);
    ioInfo.Duration = sound::ChannelBytes2Seconds(ioInfo.Channel, length);
    item->SetDuration(ioInfo.Duration);
    sound::ChannelSetAttribute(ioInfo.Channel, sound::ATTRIB_VOL,
                               static_cast<float>(DBToLinear(item->GetAmplification())));
    sound::TChannelInfo channelInfo;
    sound::ChannelGetInfo(ioInfo.Channel, channelInfo);
    ioInfo.ChannelCount = static_cast<int32_t>(channelInfo.chans);
}

// Items are stopped while their channels still exist, because ItemStopped reads the channel
// position for the stop report. The syncs go next, since they point at m_callbackTarget. The
// stream reference is dropped after the channel that reads from it.
void TBassStreamMultiplexer::BeforeDestruction() {
    MarkClosed();
    {
        TUpdateBracket bracket(this);
        if (m_endSync) sound::ChannelRemoveSync(m_mixer, m_endSync);
        m_endSync = 0;
        for (TItemInfo& info : m_items) {
            ItemStopped(info);
            RemoveItemSyncs(info);
            if (info.Channel) sound::StreamFree(info.Channel);
            info.Channel = 0;
            info.Stream = nullptr;
        }
    }
    TUpdateObject::BeforeDestruction();
}

int32_t TBassStreamMultiplexer::GetItemCount() {
    return static_cast<int32_t>(LockedGet(m_items).size());
}

void TBassStreamMultiplexer::GetItemInfo(int32_t iIndex, TItemInfo& oInfo) {
    IMutex* lock = LockRead();
    try {
        oInfo = m_items.at(static_cast<size_t>(iIndex));
    } catch (...) {
        lock->EndRead();
        throw;
    }
    lock->EndRead();
}

// Offsets are collected under the playlist's read lock and applied after its release. An item no
// longer in iPlaylist keeps its previous offset. Channels already in the mixer are not moved: that
// takes a StartAt.
void TBassStreamMultiplexer::SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist) {
    TUpdateBracket bracket(this);
    m_minCueIn = 0;
    m_length = 0;
    iPlaylist->BeginRead();
    std::vector<TTimeValue> offsets(m_items.size());
    std::vector<bool> found(m_items.size());
    try {
        for (size_t i = 0; i < m_items.size(); ++i) {
            const int32_t index = iPlaylist->IndexOf(TRef<IInterface>(m_items[i].Item.get()));
            found[i] = index >= 0;
            if (found[i]) offsets[i] = iPlaylist->GetMetadata(index)->GetOffset();
        }
    } catch (...) {
        iPlaylist->EndRead();
        throw;
    }
    iPlaylist->EndRead();
    for (size_t i = 0; i < m_items.size(); ++i) {
        TItemInfo& info = m_items[i];
        if (found[i]) info.Offset = offsets[i];
        info.CueIn = info.Item->GetCuePosition(ptCueIn);
        info.FadeOut = info.Item->GetCuePosition(ptFadeOut);
        info.CueOut = info.Item->GetCuePosition(ptCueOut);
        // A cue-out at or before the cue-in counts as not set: cue-in 2, cue-out 0 and duration
        // 180 give a play end of 180.
        info.PlayEnd = info.CueOut > info.CueIn ? info.CueOut : info.Duration;
        const TTimeValue start = info.Offset + info.CueIn;
        if (i == 0 || start < m_minCueIn) m_minCueIn = start;
        m_length = std::max(m_length, info.Offset + std::max(0.0, info.PlayEnd - info.CueIn));
    }
}

// Converts in the mixer's format, which may differ from an item's: one second is 352800 bytes in a
// 44100 Hz stereo float mixer. Negative times become 0.
uint64_t TBassStreamMultiplexer::MixerBytes(TTimeValue iSeconds) const {
    return sound::ChannelSeconds2Bytes(m_mixer, std::max(0.0, iSeconds));
}

// The mixer is stopped and emptied before the rewind, so no channel of the former schedule is left
// when items are placed anew. It is not started again here; that is up to the caller.
void TBassStreamMultiplexer::StartAt(TTimeValue iPosition) {
    TUpdateBracket bracket(this);
    if (m_endSync) sound::ChannelRemoveSync(m_mixer, m_endSync);
    m_endSync = 0;
    m_startPosition = iPosition;
    sound::ChannelStop(m_mixer);
    for (TItemInfo& info : m_items)
        if (info.Channel) sound::Mixer_ChannelRemove(info.Channel);
    sound::ChannelSetPosition(m_mixer, 0, sound::POS_BYTE);
    for (TItemInfo& info : m_items)
        if (info.Channel) PlaceItem(info, iPosition);
    m_endSync = sound::ChannelSetSync(m_mixer, sound::SYNC_END, 0, EndProc, &m_callbackTarget);
    m_mixerStartBytes = static_cast<int64_t>(sound::ChannelGetPosition(m_mixer, sound::POS_BYTE));
    m_ended = false;
    m_suspended = false;
}

void TBassStreamMultiplexer::RemoveItemSyncs(TItemInfo& ioInfo) {
    if (ioInfo.StartSync) sound::Mixer_ChannelRemoveSync(ioInfo.Channel, ioInfo.StartSync);
    if (ioInfo.StopSync) sound::Mixer_ChannelRemoveSync(ioInfo.Channel, ioInfo.StopSync);
    ioInfo.StartSync = 0;
    ioInfo.StopSync = 0;
}

// Take an item with offset 10, cue-in 2 and play end 30, heard from 12 to 40 on the timeline. From
// position 5 it is delayed by 7 seconds and plays 28 from its cue-in. From position 20 it starts
// at once at item time 10 and plays 20. From position 40 it is over and is not placed, so it gets
// no syncs.
void TBassStreamMultiplexer::PlaceItem(TItemInfo& ioInfo, TTimeValue iPosition) {
    RemoveItemSyncs(ioInfo);
    const uint32_t flags = m_useMatrix ? sound::MIXER_MATRIX : 0;
    const sound::HSTREAM channel = ioInfo.Channel;
    TTimeValue itemPosition;
    if (ioInfo.Offset + ioInfo.CueIn > iPosition) {
        itemPosition = ioInfo.CueIn;
        sound::ChannelSetPosition(channel, sound::ChannelSeconds2Bytes(channel, itemPosition),
                                  sound::POS_BYTE);
        CheckBass("BASS_Mixer_StreamAddChannelEx",
                  sound::Mixer_StreamAddChannelEx(m_mixer, channel, flags,
                                                  MixerBytes(ioInfo.Offset + ioInfo.CueIn - iPosition),
                                                  MixerBytes(ioInfo.PlayEnd - ioInfo.CueIn)));
    } else if (ioInfo.Offset + ioInfo.PlayEnd > iPosition) {
        itemPosition = iPosition - ioInfo.Offset;
        sound::ChannelSetPosition(channel, sound::ChannelSeconds2Bytes(channel, itemPosition),
                                  sound::POS_BYTE);
        CheckBass("BASS_Mixer_StreamAddChannel",
                  sound::Mixer_StreamAddChannelEx(m_mixer, channel, flags, 0,
                                                  MixerBytes(ioInfo.PlayEnd - itemPosition)));
    } else {
        return;
    }
    SetupItemEnvelope(ioInfo);
    // Envelope nodes are in item time. Without this step, an item entered at 10 seconds with a
    // fade at 25 would fade after 25 seconds instead of 15.
    CheckBass("BASS_Mixer_SetEnvelopePos",
              sound::Mixer_ChannelSetEnvelopePos(channel, sound::MIXER_ENV_VOL,
                                                 MixerBytes(itemPosition)));
    // The sync sits on the first frame the mixer will take, so a delayed item reports its start
    // when it begins to sound, not when it is plugged in.
    ioInfo.StartSync = sound::Mixer_ChannelSetSync(
        channel, sound::SYNC_POS, sound::ChannelGetPosition(channel, sound::POS_BYTE), StartProc,
        &m_callbackTarget);
    // An item heard to its play end never has the frame at that end taken: its stop is then
    // reported with its last frame instead of never.
    const sound::QWORD fadeEnd = sound::ChannelSeconds2Bytes(channel, ioInfo.Item->GetFadeEnd());
    const sound::QWORD playEnd = sound::ChannelSeconds2Bytes(channel, ioInfo.PlayEnd);
    // Items decode as float.
    const auto frameBytes = static_cast<sound::QWORD>(std::max(1, ioInfo.ChannelCount) * sizeof(float));
    // Unsigned values: a play end shorter than one frame has to give 0 instead of wrapping. A
    // stereo frame is 8 bytes, so play end 800000 gives 799992, which caps a fade end of 900000,
    // while 700000 stands.
    const sound::QWORD lastFrame = playEnd >= frameBytes ? playEnd - frameBytes : 0;
    ioInfo.StopSync = sound::Mixer_ChannelSetSync(channel, sound::SYNC_POS,
                                                  std::min(fadeEnd, lastFrame), StopProc,
                                                  &m_callbackTarget);
    if (m_useMatrix && ioInfo.Region != 0) SetupItemMatrix(ioInfo);
}

// The fade is built in decibels, merged with the item's volume envelope and turned into linear
// gain at mixer byte positions. One read lock spans all reading of the item, so its values belong
// together.
void TBassStreamMultiplexer::SetupItemEnvelope(TItemInfo& ioInfo) {
    const TRef<IPlaylistItem>& item = ioInfo.Item;
    TRef<IEnvelope> fade(New<TEnvelope>(Instance()).get());
    TRef<IEnvelope> merged;
    item->BeginRead();
    try {
        const TTimeValue fadeOut = item->GetCuePosition(ptFadeOut);
        // A fade-out of 0 means none, and the fade envelope stays empty. Otherwise a fade from 170
        // to 175 in an item of 180 seconds goes from 0 dB to silence and stays silent until 180.
        if (fadeOut > 0) {
            fade->AddPoint(fadeOut, 0.0f, {});
            fade->AddPoint(item->GetFadeEnd(), static_cast<float>(kSilenceDB), {});
            fade->AddPoint(item->GetDuration(), static_cast<float>(kSilenceDB), {});
        }
        merged = item->GetVolumeEnvelope()->Merge(fade, item->GetDuration());
    } catch (...) {
        item->EndRead();
        throw;
    }
    item->EndRead();
    TTimeValueArray positions;
    TSingleArray values;
    merged->GetSortedPoints(positions, values);
    if (positions.empty()) {
        // Zero nodes clear an envelope left by an earlier placement of this channel.
        CheckBass("BASS_Mixer_ChannelSetEnvelope",
                  sound::Mixer_ChannelSetEnvelope(ioInfo.Channel, sound::MIXER_ENV_VOL, nullptr, 0));
        return;
    }
    // Full gain before the first point and after the item, so the held ends of the envelope
    // never decide what a later placement of the same channel hears.
    std::vector<sound::TMixerNode> nodes;
    nodes.reserve(positions.size() + 2);
    nodes.push_back({0, 1.0f});
    for (size_t i = 0; i < positions.size(); ++i)
        nodes.push_back({MixerBytes(positions[i]), static_cast<float>(DBToLinear(values[i]))});
    nodes.push_back({MixerBytes(ioInfo.Duration), 1.0f});
    // An added end node is dropped where a point already sits at the same byte. Points at 0, 170,
    // 175 and 180 seconds with duration 180 make six nodes, of which indexes 1 to 4 are passed.
    size_t first = nodes[1].pos == 0 ? 1 : 0;
    size_t last = nodes.size() - 1;
    if (nodes[last - 1].pos == nodes[last].pos) --last;
    CheckBass("BASS_Mixer_ChannelSetEnvelope",
              sound::Mixer_ChannelSetEnvelope(ioInfo.Channel, sound::MIXER_ENV_VOL, &nodes[first],
                                              static_cast<uint32_t>(last - first + 1)));
}

// Rows are mixer outputs, columns item channels, and a region owns two neighbouring rows. Region 1
// in stereo on a mixer of 6 channels sets entries 4 and 7 of 12. Region 3 has no pair there, so
// its matrix stays zero and the item is silent.
void TBassStreamMultiplexer::SetupItemMatrix(const TItemInfo& iInfo) {
    const int32_t columns = std::max(1, iInfo.ChannelCount);
    std::vector<float> matrix(static_cast<size_t>(m_mixerChannels * columns), 0.0f);
    const int32_t region = iInfo.Region;
    if (region < m_mixerChannels / 2) {
        auto at = [&](int32_t row, int32_t column) -> float& {
            return matrix[static_cast<size_t>(row * columns + column)];
        };
        if (iInfo.ChannelCount == 2) {
            at(2 * region, 0) = 1.0f;
            at(2 * region + 1, 1) = 1.0f;
        } else if (iInfo.ChannelCount == 1) {
            at(2 * region, 0) = 1.0f;
            at(2 * region + 1, 0) = 1.0f;
        }
    }
    sound::Mixer_ChannelSetMatrix(iInfo.Channel, matrix.data());
}

// Reached by the start sync and by Resume; the Active check drops a repeated start. Each accepted
// start gets a new GUID, which its stop reports again.
void TBassStreamMultiplexer::ItemStarted(TItemInfo& ioInfo) {
    if (ioInfo.Active) return;
    ioInfo.Active = true;
    ioInfo.PlayGUID = CreateGUIDString();
    ioInfo.StartBytes =
        static_cast<int64_t>(sound::Mixer_ChannelGetPosition(ioInfo.Channel, sound::POS_BYTE));
    if (OnItemStart) OnItemStart(this, ioInfo.Item, ioInfo.PlayGUID, ioInfo.Region);
}

void TBassStreamMultiplexer::ItemStopped(TItemInfo& ioInfo) {
    if (!ioInfo.Active) return;
    ioInfo.Active = false;
    if (!OnItemStop) return;
    const auto position =
        static_cast<int64_t>(sound::Mixer_ChannelGetPosition(ioInfo.Channel, sound::POS_BYTE));
    // A channel started at 2 seconds and stopped at 30 reports 28. A position before the start, or
    // the -1 of a failed query, counts as 0.
    const TTimeValue played = sound::ChannelBytes2Seconds(
        ioInfo.Channel, static_cast<sound::QWORD>(std::max<int64_t>(0, position - ioInfo.StartBytes)));
    OnItemStop(this, ioInfo.Item, played, ioInfo.PlayGUID, ioInfo.Region);
}

void TBassStreamMultiplexer::Suspend() {
    TUpdateBracket bracket(this);
    for (TItemInfo& info : m_items) {
        // Remembered before ItemStopped clears Active, so Resume knows which items to start again.
        info.WasActive = info.Active;
        ItemStopped(info);
    }
    m_suspended = true;
}

void TBassStreamMultiplexer::Resume() {
    TUpdateBracket bracket(this);
    // Without a preceding Suspend nothing restarts. The same holds after StartAt, which clears the
    // flag, so the start syncs report the items instead.
    if (m_suspended)
        for (TItemInfo& info : m_items)
            if (info.WasActive) ItemStarted(info);
    m_suspended = false;
}

// Channel 0 is excluded because items of unselected regions share it.
TItemInfo* TBassStreamMultiplexer::FindItemOfChannel(int64_t iChannel) {
    for (TItemInfo& info : m_items)
        if (info.Channel != 0 && static_cast<int64_t>(info.Channel) == iChannel) return &info;
    return nullptr;
}

void TBassStreamMultiplexer::HandleMessage(const TMessageRef& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    const std::string& type = iMessage->GetMessageType();
    if (type == "MULTIPLEXER_EOF") {
        // Set before the notification, so an observer that asks Ended already gets true.
        m_ended = true;
        Notify("STREAMMULTIPLEXER_EOF");
    } else if (type == "MULTIPLEXER_STARTSYNC" || type == "MULTIPLEXER_STOPSYNC") {
        if (iMessage->GetDataCount() < 1) return;
        TItemInfo* info = FindItemOfChannel(iMessage->GetData(0).AsInt64());
        if (!info) return;
        if (type == "MULTIPLEXER_STARTSYNC") ItemStarted(*info);
        else ItemStopped(*info);
    }
}

} // namespace kestrova
