#pragma once
// The playback engine's world: the playout playlists' world on the manual clock (events module,
// root folder, silence items the factory can rebuild from a desktop) with a client list, so the
// engine can join the instance, and players that leave their items alone unless a test moves
// them.

#include "automation_fixture.h"
#include "core/client_list.h"
#include "core/factory_class_adapter.h"
#include "playlist/silence_playlist_item.h"
#include "playout/event_list_item.h"
#include "playout/playback_engine.h"

#include <atomic>
#include <memory>
#include <sstream>

namespace kestrova::test {

class EngineFixture : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        clients = MakeRef<TClientList>();
        instance->SetClients(TRef<IClientList>(clients.get()));
        AddEventsModule();
    }
    void TearDown() override {
        DropEngine();
        instance->SetClients(nullptr);
        clients = nullptr;
        AutomationFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        AutomationFixture::RegisterCreators(target);
        target.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TSilencePlaylistItem::Class()), 0);
    }

    // Settings for playlists whose players neither load nor unload by themselves and keep their
    // played items, plus extra.
    static std::string EngineSettings(int32_t playlists, const std::string& extra = "") {
        std::ostringstream text;
        text << "[General]\nPlaylistCount=" << playlists << "\n";
        for (int32_t i = 0; i < playlists; ++i) {
            text << "[Playlist" << i << "]\nCleanUpHistory=off\n";
            for (int32_t j = 0; j < 2; ++j)
                text << "[Player" << i << "_" << j
                     << "]\nAutoLoad=off\nAutoUnloadEOF=off\nAutoStopOnEOF=off\nAutoUnloadSTOP=off\n";
        }
        return text.str() + extra;
    }

    // A new engine (the one before finalized and gone) from settings, initialized.
    TPlaybackEngine& MakeEngine(const std::string& settings, bool noPlaylists = false) {
        DropEngine();
        WriteSettings(settings);
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        engine = New<TPlaybackEngine>(Inst(), noPlaylists);
        engine->Initialize();
        clock.WaitUntilSettled();
        return *engine;
    }
    void DropEngine() {
        clock.WaitUntilSettled();
        if (engine) engine->Finalize();
        clock.WaitUntilSettled();
        engine = nullptr;
        clock.WaitUntilSettled();
    }

    // Waits until the engine's queue has handled everything posted so far.
    void Deliver() {
        clock.WaitUntilSettled();
        std::atomic<bool> reached{false};
        auto marker = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        marker->SetOnMessage([&](const TMessageRef&) { reached = true; });
        instance->Dispatcher().PostMessage(marker->Handle(), NewMessage("TEST_MARKER", 0));
        EXPECT_TRUE(Eventually([&] { return reached.load(); }));
    }

    TPlaybackControl& Playlist(int32_t index) {
        return dynamic_cast<TPlaybackControl&>(*engine->GetPlaybackControl(index));
    }
    TCartWallControl& Wall() { return dynamic_cast<TCartWallControl&>(*engine->GetCartwallControl()); }

    TRef<IPlaylistItem> Titled(const std::string& title, TTimeValue seconds = 30) {
        TRef<IPlaylistItem> item = Silence(seconds);
        item->SetTitle(title);
        return item;
    }
    void AddTitles(IPlaylist& target, const std::vector<std::string>& titles) {
        for (const auto& title : titles) target.Add(IBaseList::TItem(Titled(title).get()));
    }
    static std::vector<std::string> TitlesOf(IPlaylist& source) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < source.GetCount(); ++i) titles.push_back(source.GetItem(i)->GetTitle());
        return titles;
    }
    TRef<TEventListItem> AddEvent(IEventList& target, const std::string& description) {
        TRef<TEventListItem> event = New<TEventListItem>(Inst());
        event->SetDescription(description);
        target.Add(IBaseList::TItem(static_cast<IEventListItem*>(event.get())));
        return event;
    }
    static std::vector<std::string> EventsOf(IEventList& source) {
        std::vector<std::string> descriptions;
        for (int32_t i = 0; i < source.GetCount(); ++i) descriptions.push_back(source.GetItem(i)->GetDescription());
        return descriptions;
    }

    // The file passes xmllint; tests writing files require the tool first.
    static void ExpectWellFormed(const std::string& fileName) {
        auto result = RunTool("xmllint --noout " + ShellQuote(fileName) + " 2>&1");
        EXPECT_EQ(result.exitCode, 0) << fileName << ": " << result.output;
    }
    // The names of the root's children of a saved desktop, in order.
    static std::vector<std::string> RootChildren(const std::string& fileName) {
        std::vector<std::string> names;
        for (const XmlElement& child : LoadXMLFile(fileName)->DocumentElement().ChildElements())
            names.push_back(child.NodeName());
        return names;
    }

    TRef<TClientList> clients;
    TRef<TPlaybackEngine> engine;
};

} // namespace kestrova::test
