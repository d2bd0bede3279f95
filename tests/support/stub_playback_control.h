/*
 * Lays an idle playout over a working TPlaylist: the item handling is inherited, while the playout
 * queries report that nothing is loaded or playing and the playout commands return without effect.
 * Where no neutral answer is offered (a player, a source control, item metadata) the method
 * throws, so a test that reaches it by accident fails with a message that names the cause.
 */
#pragma once
// The playout playlist stand-in the tests of the playlist's callers derive from: a real playlist
// whose playout operations do nothing (no players, assist mode, no events). A test double
// overrides what its test reaches.

#include "core/contracts/playback_control.h"
#include "core/exceptions.h"
#include "playlist/playlist.h"

namespace kestrova::test {

class TStubPlaybackControl : public TPlaylist, public virtual IPlaybackControl {
public:
    using TPlaylist::TPlaylist;

    // IActivePlaylist
    void GetItemPlaybackState(int32_t, TPlaybackState& oState, int32_t& oPlayerIndex,
                              TTimeValue& oPosition) override {
        // The outputs are written for whatever index is asked, without a range check, so a caller
        // never reads its own old values. Player -1 matches the answer of GetPlayerOfItem.
        oState = pbsNone;
        oPlayerIndex = -1;
        oPosition = -1;
    }
    bool GetAutomation() override { return false; }
    // The value is dropped: after SetAutomation(true), GetAutomation still returns false.
    void SetAutomation(bool) override {}
    bool GetAutomationPlaying() override { return false; }
    void AutomationPlay() override {}
    void AutomationStop() override {}
    void AutomationNext() override {}
    void AutomationForceNext() override {}
    // The playout's own types are unknown here: a double that builds sources overrides these.
    TRef<ISourceControl> GetSourceControl(int32_t) override { throw ELogicError("stub playlist builds no sources"); }
    TRef<IActivePlaylistItemMetadata> GetActivePlaylistItemMetadata(int32_t) override {
        throw ELogicError("stub playlist keeps no playout metadata");
    }

    // IPlaybackControl
    int32_t GetIndex() override { return 0; }
    // Zero whatever SetPlayerCount was given, which is why GetPlayer has no valid index.
    int32_t GetPlayerCount() override { return 0; }
    void SetPlayerCount(int32_t) override {}
    // The result is a reference, so there is no null to return; even GetPlayer(0) throws "Player
    // index out of range (0)".
    IPlaylistPlayerControl& GetPlayer(int32_t iIndex) override {
        throw ERangeError("Player index out of range (" + std::to_string(iIndex) + ")");
    }
    int32_t GetPlayerOfItem(const TRef<IPlaylistItem>&) override { return -1; }
    bool IsPlaying() override { return false; }
    bool PlayerAutoLoad(int32_t, bool) override { return false; }
    void AssistNext() override {}
    void AutomationJump(const TRef<IPlaylistItem>&) override {}
    void AutomationJumpSoft(const TRef<IPlaylistItem>&) override {}
    void AutomationBreak() override {}
    void SwapPlayers(int32_t, int32_t) override {}
    void PlayItemDetached(const TRef<IPlaylistItem>&, const TRef<IPlaybackDevice>&) override {}
    void ReleaseBackgroundSources() override {}
    // Null rather than an empty list: code under test that walks the events must check first.
    TRef<IEventList> GetEventList() override { return nullptr; }
    int32_t GetMaxHistoryCount() override { return 0; }
    void SetMaxHistoryCount(int32_t) override {}
    // Zero even when the playlist holds items with a duration.
    TTimeValue GetRemainingDuration() override { return 0; }
    TPlaybackControlOptions GetOptions() override { return {}; }
    void SetOptions(TPlaybackControlOptions) override {}
    // -1 means no next item, also while the playlist is filled.
    int32_t GetNextIndex() override { return -1; }
    // History is not modelled: the item stays where it is in the playlist.
    void MoveToHistory(const TRef<IPlaylistItem>&) override {}
    void RecycleFromHistory(const TRef<IPlaylistItem>&) override {}
    void SkipTo(const TRef<IPlaylistItem>&) override {}
    void LoadFromXMLEx(const XmlNode&) override {}
    XmlElement SaveAsXMLEx(const TRef<XmlDocument>&) override { return {}; }
};

} // namespace kestrova::test
