#pragma once
// The fixture of the actions that work on playout playlists: real playout playlists on the
// manual clock, handed out by a small engine among the instance's clients, and action lists
// run as stored lists run them.

#include "automation_fixture.h"
#include "core/client_list.h"
#include "core/contracts/engine.h"
#include "support/stub_engine.h"

namespace kestrova::test {

// The engine the actions find among the instance's clients: it hands out the fixture's playlists.
class TPlayoutActionsTestEngine final : public TStubEngine {
public:
    std::vector<TRef<TPlaybackControl>> playlists;

    int32_t GetPlaybackControlCount() override { return static_cast<int32_t>(playlists.size()); }
    TRef<IPlaybackControl> GetPlaybackControl(int32_t iIndex) override {
        return TRef<IPlaybackControl>(playlists.at(static_cast<size_t>(iIndex)).get());
    }
};

class PlayoutActionFixture : public AutomationFixture {
protected:
    void SetUp() override {
        AutomationFixture::SetUp();
        clients = MakeRef<TClientList>();
        instance->SetClients(TRef<IClientList>(clients.get()));
    }
    void TearDown() override {
        clock.WaitUntilSettled();
        if (engine)
            clients->Remove(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
        for (auto& playlist : others)
            playlist->SetAutomation(false);
        clock.WaitUntilSettled();
        engine = nullptr;
        others.clear();
        instance->SetClients(nullptr);
        clients = nullptr;
        AutomationFixture::TearDown();
    }

    // The engine over playlist 0 (automation as asked) and count - 1 quiet playlists beside it.
    void MakeEngine(bool automation, int32_t count = 1) {
        MakeAutomation("[Playlist0]\nPrebufferCount=0\n", automation);
        engine = MakeRef<TPlayoutActionsTestEngine>();
        engine->playlists.push_back(control);
        for (int32_t i = 1; i < count; ++i) {
            others.push_back(New<TPlaybackControl>(Inst(), i));
            Quieten(*others.back());
            engine->playlists.push_back(others.back());
        }
        clock.WaitUntilSettled();
        clients->Add(TRef<IInterface>(static_cast<IEngine*>(engine.get())));
    }

    // Automation plays item "1" of "1" to "3" for 5 s.
    void PlayFirstOfThree() {
        MakeEngine(true);
        AppendItems(3);
        control->AutomationPlay();
        RunTo(5000);
        ASSERT_EQ(StartedTitles(), std::vector<std::string>{"1"});
        ASSERT_TRUE(control->IsPlaying());
    }

    // Runs the action in a list whose emergency action is titled "emergency"; settles the clock.
    void RunInList(const TRef<IAction>& action, int32_t iPlaylist = 0, int32_t iTimeOffset = 0) {
        TRef<IActionList> list = factory->CreateActionList();
        list->Add(IBaseList::TItem(action.get()));
        AddCountAction(list, "ordinary after");
        TRef<TTestEmergencyAction> emergency = New<TTestEmergencyAction>(Inst());
        emergency->SetTitle("emergency");
        list->Add(IBaseList::TItem(static_cast<IAction*>(emergency.get())));
        list->Execute(iPlaylist, iTimeOffset);
        clock.WaitUntilSettled();
    }
    // A fresh world for the next case of a table inside one test.
    void Restart() {
        TearDown();
        SetUp();
        m_startsBefore = PostsOf("PLAYERCONTROL_START").size();
    }
    // The title of every start since the world was made, in order.
    std::vector<std::string> StartedTitles() {
        std::vector<std::string> titles;
        const auto posts = PostsOf("PLAYERCONTROL_START");
        for (size_t i = m_startsBefore; i < posts.size(); ++i)
            titles.push_back(posts[i].title);
        return titles;
    }
    std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        for (const auto& entry : instance->Logger().Entries())
            if (entry.category == lcError)
                lines.push_back(entry.message);
        return lines;
    }
    // The unique IDs of the playlist's entries, in order.
    std::vector<std::string> UniqueIDs(TPlaybackControl& playlist) {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < playlist.GetCount(); ++i)
            ids.push_back(playlist.GetMetadata(i)->GetUniqueID());
        return ids;
    }

    TRef<TClientList> clients;
    TRef<TPlayoutActionsTestEngine> engine;
    std::vector<TRef<TPlaybackControl>> others;

private:
    size_t m_startsBefore = 0;
};

} // namespace kestrova::test
