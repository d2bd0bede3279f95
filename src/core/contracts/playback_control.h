#pragma once
// IPlaybackControl: one playout playlist with its players, as the engine hands it out by index.
// Players are not reference counted: a reference to one is valid while the playlist keeps it
// (until SetPlayerCount drops it or the playlist goes).

#include "core/contracts/active_playlist.h"
#include "core/contracts/event_list.h"
#include "core/xml.h"

namespace kestrova {

class IPlaylistPlayerControl; // playout/playlist_player_interface.h
class IPlaybackDevice;        // core/contracts/audio_device.h

class IPlaybackControl : public virtual IActivePlaylist {
public:
    KESTROVA_INTERFACE("{321C3BC2-1FBC-4326-B55A-51BA6E04B136}");
    virtual int32_t GetIndex() = 0; // 0-based
    virtual int32_t GetPlayerCount() = 0;
    virtual void SetPlayerCount(int32_t iValue) = 0;
    // Raises the range error outside the players.
    virtual IPlaylistPlayerControl& GetPlayer(int32_t iIndex) = 0;
    // The first player holding iItem (the same object); -1 for none or no item.
    virtual int32_t GetPlayerOfItem(const TRef<IPlaylistItem>& iItem) = 0;
    // Some player plays and has not reached its start-next point yet.
    virtual bool IsPlaying() = 0;
    virtual bool PlayerAutoLoad(int32_t iPlayer, bool iAsync) = 0;
    virtual void AssistNext() = 0;
    virtual void AutomationJump(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void AutomationJumpSoft(const TRef<IPlaylistItem>& iItem) = 0;
    // Halts without a fade: what plays plays to its end.
    virtual void AutomationBreak() = 0;
    virtual void SwapPlayers(int32_t iPlayer1, int32_t iPlayer2) = 0;
    virtual void PlayItemDetached(const TRef<IPlaylistItem>& iItem,
                                  const TRef<IPlaybackDevice>& iDevice) = 0;
    virtual void ReleaseBackgroundSources() = 0;
    // None without the events module.
    virtual TRef<IEventList> GetEventList() = 0;
    virtual int32_t GetMaxHistoryCount() = 0;
    virtual void SetMaxHistoryCount(int32_t iValue) = 0;
    virtual TTimeValue GetRemainingDuration() = 0;
    virtual TPlaybackControlOptions GetOptions() = 0;
    virtual void SetOptions(TPlaybackControlOptions iValue) = 0;
    // Where the next entry goes in: after what plays or is loaded; -1 when nothing does.
    virtual int32_t GetNextIndex() = 0;
    virtual void MoveToHistory(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void RecycleFromHistory(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void SkipTo(const TRef<IPlaylistItem>& iItem) = 0;
    // The playlist's desktop element "PlaybackControl": a "Playlist" child replaces the entries,
    // an "EventList" child the events (when the playlist has an event list).
    virtual void LoadFromXMLEx(const XmlNode& iXML) = 0;
    // "PlaybackControl" created in iDocument (the caller places it): the entries with their
    // metadata, then the events without theirs when the playlist keeps them in desktops.
    virtual XmlElement SaveAsXMLEx(const TRef<XmlDocument>& iDocument) = 0;
};

} // namespace kestrova
