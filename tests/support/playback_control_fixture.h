#pragma once
// A playout playlist over the players' world: settings written to "Kestrova.ini" before it is
// made, silence items of 30 s, and the prebuffer thread driven by advancing the manual clock.

#include "player_fixture.h"
#include "playout/playback_control.h"

namespace kestrova::test {

class PlaybackControlFixture : public PlayerFixture {
protected:
    void TearDown() override {
        clock.WaitUntilSettled();
        control = nullptr;
        clock.WaitUntilSettled();
        PlayerFixture::TearDown();
    }

    void WriteSettings(const std::string& text) { WriteBytes(folder.Path() + "/Kestrova.ini", text); }

    TPlaybackControl& Make(const std::string& settings = "") {
        if (!settings.empty()) WriteSettings(settings);
        control = New<TPlaybackControl>(Inst(), 0);
        if (quietPasses) Quieten(*control);
        clock.WaitUntilSettled();
        return *control;
    }

    // The operator's world: no player loads by itself, ends are left as they are and played
    // items stay, so the assist pass leaves the players to the test.
    static void Quieten(TPlaybackControl& target) {
        target.SetOptions(target.GetOptions() - TPlaybackControlOptions{plcoCleanUpHistory});
        for (int32_t i = 0; i < target.GetPlayerCount(); ++i) {
            TOrdinaryPlayerControl& player = target.GetPlayer(i);
            player.SetOptions(player.GetOptions() -
                              TPlayerControlOptions{poAutoLoad, poAutoUnloadEOF, poAutoStopOnEOF, poAutoUnloadSTOP});
        }
    }

    // Items of 30 s titled "1", "2", ... appended to the playlist.
    std::vector<TRef<IPlaylistItem>> AddItems(int count) {
        std::vector<TRef<IPlaylistItem>> items;
        for (int i = 0; i < count; ++i) {
            TRef<IPlaylistItem> item = Silence(30);
            item->SetTitle(std::to_string(i + 1));
            control->Add(IBaseList::TItem(item.get()));
            items.push_back(item);
        }
        return items;
    }

    // Lets the prebuffer thread run through its idle sleeps.
    void LetPrebufferRun(int cycles = 10) { Advance(cycles * TBasePlaybackControl::kIdleSleepMilliseconds, 100); }

    // The device configuration's nodes whose ID starts with prefix.
    int NodesStartingWith(const std::string& prefix) {
        int nodes = 0;
        for (int32_t i = 0; i < deviceConfig->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string id, defaultID, path;
            TGUID filter;
            deviceConfig->GetNode(i, type, id, defaultID, path, filter);
            nodes += id.starts_with(prefix);
        }
        return nodes;
    }

    TRef<IActivePlaylistItemMetadata> MetadataOf(int32_t index) {
        return control->GetActivePlaylistItemMetadata(index);
    }
    TPlaylistItemStatusFlags FlagsOf(int32_t index) { return MetadataOf(index)->GetStatusFlags(); }
    TPlaylistItemState StateOf(int32_t index) { return MetadataOf(index)->GetState(); }
    int PrebufferedCount() {
        int count = 0;
        for (int32_t i = 0; i < control->GetCount(); ++i) count += control->GetSourceControl(i) != nullptr;
        return count;
    }
    // Loads item synchronously into player index.
    TOrdinaryPlayerControl& LoadInto(int32_t index, const TRef<IPlaylistItem>& item) {
        TOrdinaryPlayerControl& player = control->GetPlayer(index);
        player.LoadItem(item, false);
        clock.WaitUntilSettled();
        return player;
    }

    // A player used for preloading (poAutoLoad) that finds nothing to load by itself.
    void Preloading(TOrdinaryPlayerControl& player) {
        player.SetAutoLoadItemTypes({});
        player.SetOptions(player.GetOptions() | TPlayerControlOptions{poAutoLoad});
    }

    TRef<TPlaybackControl> control;
    // Players that load nothing by themselves and keep their ends, no history clean-up.
    bool quietPasses = true;
};

} // namespace kestrova::test
