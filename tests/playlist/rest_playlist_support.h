#pragma once
// Playout stand-ins for the REST renderers: a real playlist that also answers where each entry
// stands in playback (set by the test per item), and an engine holding such playlists.

#include "support/stub_engine.h"
#include "support/stub_playback_control.h"

#include <map>
#include <vector>

namespace kestrova::test {

struct TFakePlayback {
    TPlaybackState state = pbsNone;
    int32_t player = -1;
    TTimeValue position = -1;
};

class TFakePlaybackControl final : public TStubPlaybackControl {
    KESTROVA_CLASS(TFakePlaybackControl)
public:
    using TStubPlaybackControl::TStubPlaybackControl;

    // Before the playlist is shared with other threads.
    void SetPlayback(const TRef<IPlaylistItem>& iItem, TFakePlayback iPlayback) { m_playback[iItem.get()] = iPlayback; }

    void GetItemPlaybackState(int32_t iIndex, TPlaybackState& oState, int32_t& oPlayerIndex,
                              TTimeValue& oPosition) override {
        TReadBracket lock(this);
        auto found = m_playback.find(GetItem(iIndex).get());
        TFakePlayback playback = found == m_playback.end() ? TFakePlayback{} : found->second;
        oState = playback.state;
        oPlayerIndex = playback.player;
        oPosition = playback.position;
    }

private:
    std::map<IPlaylistItem*, TFakePlayback> m_playback;
};
inline KESTROVA_CLASS_IMPL(TFakePlaybackControl)

class TFakePlayoutEngine final : public TStubEngine, public IEngineInfo {
public:
    std::vector<TRef<TFakePlaybackControl>> controls;

    TRef<IPlaybackControl> GetPlaybackControl(int32_t iIndex) override {
        if (iIndex < 0 || iIndex >= GetPlaybackControlCount()) return nullptr;
        return TRef<IPlaybackControl>(controls[static_cast<size_t>(iIndex)].get());
    }
    int32_t GetPlaybackControlCount() override { return static_cast<int32_t>(controls.size()); }
    int32_t GetPlayerCount(int32_t) override { return 2; }
    int32_t GetCartPlayerCount() override { return 0; }
    void SetCartPlayerCount(int32_t) override {}
};

} // namespace kestrova::test
