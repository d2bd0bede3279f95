#pragma once
// TBassStreamMultiplexer: plays a multi-playlist's timeline into one mixer stream of the sound
// layer. Every item of the selected regions is decoded from its own stream and plugged into the
// mixer at its offset, cut at its cue-out, faded through a volume envelope in item time and,
// when asked, routed to its region's speaker pair. Start and stop of each item and the end of
// the timeline come back as messages on the multiplexer's own queue.
//
// Not reference counted: its owner creates it with New<> and frees it with Free(). It shares
// the lock it is given (its owner's), so its events run under the owner's lock.

#include "audio/bass_callback_target.h"
#include "core/contracts/playlist.h"
#include "core/contracts/stream.h"
#include "core/update_object.h"
#include "sound/sound.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class TBassStreamMultiplexer;

// One item of the timeline, in playlist order.
struct TItemInfo {
    TRef<IPlaylistItem> Item;
    TTimeValue Offset = 0;   // timeline time of the item's position 0
    TTimeValue Duration = 0; // decoded length (the item's own for unselected regions)
    TTimeValue CueIn = 0;
    TTimeValue FadeOut = 0;
    TTimeValue CueOut = 0;
    TTimeValue PlayEnd = 0; // CueOut when after CueIn, else Duration
    TRef<IStream> Stream;
    sound::HSTREAM Channel = 0; // 0 when the item's region is not selected
    TRegion Region = 0;
    int32_t ChannelCount = 0;
    sound::HSYNC StartSync = 0;
    sound::HSYNC StopSync = 0;
    bool Active = false;
    bool WasActive = false;
    std::string PlayGUID;
    int64_t StartBytes = 0;
};

using TItemStartEvent = std::function<void(TBassStreamMultiplexer* iSender,
                                           const TRef<IPlaylistItem>& iItem,
                                           const std::string& iPlayGUID, TRegion iRegion)>;
using TItemStopEvent = std::function<void(TBassStreamMultiplexer* iSender,
                                          const TRef<IPlaylistItem>& iItem,
                                          TTimeValue iPlayedTime, const std::string& iPlayGUID,
                                          TRegion iRegion)>;

class TBassStreamMultiplexer final : public TUpdateObject {
    KESTROVA_CLASS(TBassStreamMultiplexer)
public:
    static bool IsRefCounted() { return false; }

    struct TOptions {
        TRegions Regions;
        bool UseMatrix = false;
        bool Failsafe = false;
    };

    // Builds a private copy of iPlaylist and places it at its MinCueIn. Raises "Playlist must
    // not be empty." and "Cannot handle item "%s": %s".
    TBassStreamMultiplexer(const TInstanceRef& iInstance, sound::HSTREAM iMixer,
                           const TRef<IMultiPlaylist>& iPlaylist, const TOptions& iOptions,
                           const TRef<IMutex>& iSharedLock);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    int32_t GetItemCount();
    void GetItemInfo(int32_t iIndex, TItemInfo& oInfo);

    // Takes the offsets and cue positions of iPlaylist's items (found by identity).
    void SyncPlaylist(const TRef<IMultiPlaylist>& iPlaylist);
    // (Re)builds the mixer's schedule so that its byte 0 is timeline time iPosition.
    void StartAt(TTimeValue iPosition);
    // Around a pause of the owner: sounding items report their stop, and start again (with new
    // GUIDs) on Resume.
    void Suspend();
    void Resume();

    // Read under the shared lock.
    TTimeValue MinCueIn() { return LockedGet(m_minCueIn); }
    TTimeValue Length() { return LockedGet(m_length); }
    TTimeValue StartPosition() { return LockedGet(m_startPosition); }
    int64_t MixerStartBytes() { return LockedGet(m_mixerStartBytes); }
    bool Ended() { return LockedGet(m_ended); }

    // Set by the owner before it plays the mixer; called under the shared lock.
    TItemStartEvent OnItemStart;
    TItemStopEvent OnItemStop;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    void OpenItems(const TRef<IMultiPlaylist>& iPlaylist, bool iFailsafe);
    void OpenItem(TItemInfo& ioInfo, bool iFailsafe);
    sound::HSTREAM DecodeStream(const TRef<IStream>& iStream, uint32_t iFlags);
    void PlaceItem(TItemInfo& ioInfo, TTimeValue iPosition);
    void SetupItemEnvelope(TItemInfo& ioInfo);
    void SetupItemMatrix(const TItemInfo& iInfo);
    void RemoveItemSyncs(TItemInfo& ioInfo);
    void ItemStarted(TItemInfo& ioInfo);
    void ItemStopped(TItemInfo& ioInfo);
    TItemInfo* FindItemOfChannel(int64_t iChannel);
    uint64_t MixerBytes(TTimeValue iSeconds) const;

    const sound::HSTREAM m_mixer;
    int32_t m_mixerChannels = 2;
    const TRegions m_regions;
    std::vector<TItemInfo> m_items;
    TTimeValue m_minCueIn = 0;
    TTimeValue m_length = 0;
    TTimeValue m_startPosition = 0;
    int64_t m_mixerStartBytes = 0;
    sound::HSYNC m_endSync = 0;
    bool m_ended = false;
    bool m_suspended = false;
    const bool m_useMatrix;
    const bool m_failsafe;
    TRef<IMultiPlaylist> m_initialPlaylist; // until AfterConstruction has built the items
    TCallbackTarget m_callbackTarget;
};

} // namespace kestrova
