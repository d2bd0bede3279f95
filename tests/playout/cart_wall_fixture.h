#pragma once
// The cart wall's world: the players' world (manual clock, silence items on "TEST:1", a real
// audio device configuration and remote controller) with the silence item class known to the
// factory, so stored slots load, and a cart wall made from the settings written before.

#include "core/factory_class_adapter.h"
#include "core/ini_file_configuration.h"
#include "support/player_fixture.h"
#include "playlist/silence_playlist_item.h"
#include "playout/cart_wall_control.h"

namespace kestrova::test {

class CartWallFixture : public PlayerFixture {
protected:
    void TearDown() override {
        clock.WaitUntilSettled();
        wall = nullptr;
        clock.WaitUntilSettled();
        PlayerFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        PlayerFixture::RegisterCreators(target);
        target.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TSilencePlaylistItem::Class()), 0);
    }

    // A new wall (the one before goes first) from settings written to "Kestrova.ini"; every
    // pad observed by the recording queue.
    TCartWallControl& MakeWall(const std::string& settings = "") {
        clock.WaitUntilSettled();
        wall = nullptr;
        clock.WaitUntilSettled();
        WriteBytes(folder.Path() + "/Kestrova.ini", settings);
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        wall = New<TCartWallControl>(Inst());
        for (int32_t i = 0; i < wall->GetPlayerCount(); ++i) wall->GetPlayer(i).AddObserver(observer->Handle());
        clock.WaitUntilSettled();
        ClearPosted();
        return *wall;
    }
    TCartPlayerControl& Pad(int32_t index) { return wall->GetPlayer(index); }

    // Silence items of seconds titled as given.
    TRef<IPlaylistItem> Cart(const std::string& title, TTimeValue seconds = 3) {
        TRef<IPlaylistItem> item = Silence(seconds);
        item->SetTitle(title);
        return item;
    }
    // The titles put on pad's stack; the first is loaded once this returns.
    std::vector<TRef<IPlaylistItem>> Fill(TCartPlayerControl& pad, std::vector<std::string> titles) {
        std::vector<TRef<IPlaylistItem>> items;
        for (const auto& title : titles) {
            items.push_back(Cart(title));
            pad.GetStack()->Add(IBaseList::TItem(items.back().get()));
        }
        EXPECT_TRUE(Loaded(pad, 0));
        return items;
    }
    // True once pad holds the stack item at index, loaded.
    bool Loaded(TCartPlayerControl& pad, int32_t index) {
        return Eventually([&] { return pad.GetState() == psLoaded && pad.GetStackIndex() == index; });
    }
    std::string LoadedTitle(TCartPlayerControl& pad) {
        TRef<IPlaylistItem> item = pad.GetItem();
        return item ? item->GetTitle() : "";
    }
    std::vector<std::string> StackTitles(TCartPlayerControl& pad) {
        std::vector<std::string> titles;
        TRef<IPlaylist> stack = pad.GetStack();
        for (int32_t i = 0; i < stack->GetCount(); ++i) titles.push_back(stack->GetItem(i)->GetTitle());
        return titles;
    }
    // Pads playing, fading, ... as the tests set them up.
    void Play(TCartPlayerControl& pad) {
        pad.DoStart();
        clock.WaitUntilSettled();
    }

    TRef<TCartWallControl> wall;
};

} // namespace kestrova::test
