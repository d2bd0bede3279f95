#pragma once
// A playout playlist that plays by itself on the manual clock: real action lists with the test
// kinds, a real recycle bin, the root folder in a temporary folder, and a record of what the
// players and the playlist posted with the clock reading (milliseconds after t0) of each post.

#include "core/contracts/events_module.h"
#include "audio/audio_registration.h"
#include "core/feature_modules.h"
#include "core/module_list.h"
#include "support/playback_control_fixture.h"
#include "playlist/break_playlist_item.h"
#include "playlist/command_playlist_item.h"
#include "playlist/dummy_playlist_item.h"
#include "playout/playout_registration.h"
#include "test_actions.h"

#include "core/format_date_time.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace kestrova::test {

struct TTimedPost {
    std::string type;
    int64_t at;       // milliseconds after t0
    int32_t player;   // third data value of player messages, else -1
    std::string title; // the item of the player, when it has one
};

// The instance's message thread as the kernel names it (15 characters).
inline const std::string kInstanceMessageThread = std::string("MessageThread TTestInstance").substr(0, 15);

class AutomationFixture : public PlaybackControlFixture {
protected:
    void SetUp() override {
        TActionJournal::Clear();
        quietPasses = false;
        RegisterAudioLibrary(); // the infinite silence of fixed-time waits
        PlaybackControlFixture::SetUp();
        // Lists handed to ExecuteAsync run where the program runs them.
        instance->UseMessageThread();
        instance->SetRootFolder(folder.Path());
        std::filesystem::create_directory(folder.File("config"));
        bin = factory->CreateRecycleBinPlaylist();
        instance->SetRecycleBin(bin);
        timed = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        timed->SetOnMessage([this](const TMessageRef& m) { Note(m); });
    }
    void TearDown() override {
        clock.WaitUntilSettled();
        if (control) control->SetAutomation(false);
        clock.WaitUntilSettled();
        control = nullptr;
        timed.reset();
        modules = nullptr;
        bin = nullptr;
        TActionJournal::Clear();
        PlaybackControlFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        RegisterPlaylistCreators(target);
        RegisterPlayoutCreators(target);
        RegisterTestActions(target);
    }

    // With the events module among the instance's modules.
    void AddEventsModule() {
        modules = MakeRef<TModuleList>();
        instance->SetModules(TRef<IModuleList>(modules.get()));
        modules->Add(TRef<IModule>(New<TEventsModule>(Inst()).get()));
    }

    // The playlist made with settings, its players and itself observed; automation on, clock at t0.
    TPlaybackControl& MakeAutomation(const std::string& settings = "[Playlist0]\n", bool automation = true) {
        WriteSettings(settings);
        // A fresh configuration: the one before may have read the file already.
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        Make();
        control->AddObserver(timed->Handle());
        for (int32_t i = 0; i < control->GetPlayerCount(); ++i) control->GetPlayer(i).AddObserver(timed->Handle());
        if (automation) control->SetAutomation(true);
        clock.WaitUntilSettled();
        t0 = clock.TickCount64();
        return *control;
    }

    // An item of duration seconds with Start Next at startNext (none when below 0).
    TRef<IPlaylistItem> Item(const std::string& title, TTimeValue duration = 30, TTimeValue startNext = 28) {
        TRef<IPlaylistItem> item = startNext >= 0 ? Silence(duration, {{ptStartNext, startNext}}) : Silence(duration);
        item->SetTitle(title);
        return item;
    }
    TRef<IPlaylistItem> Append(TRef<IPlaylistItem> item) {
        control->Add(IBaseList::TItem(item.get()));
        return item;
    }
    std::vector<TRef<IPlaylistItem>> AppendItems(int count) {
        std::vector<TRef<IPlaylistItem>> items;
        for (int i = 1; i <= count; ++i) items.push_back(Append(Item(std::to_string(i))));
        return items;
    }
    template <class T> TRef<IPlaylistItem> Kind(const std::string& title) {
        TRef<IPlaylistItem> item(New<T>(Inst()).get());
        item->SetTitle(title);
        return item;
    }

    // Moves the clock to ms after t0 in steps of stepMs.
    void RunTo(int64_t ms, int64_t stepMs = 100) {
        while (clock.TickCount64() - t0 < ms) clock.Advance(std::min(stepMs, ms - (clock.TickCount64() - t0)));
        clock.WaitUntilSettled();
    }
    int64_t Elapsed() { return clock.TickCount64() - t0; }
    // Makes the program clock (FakeNow) read hh:nn:ss.zzz of the clock's day now.
    void SetProgramClock(int hour, int minute, int second, int millisecond = 0) {
        const TDateTime now = clock.Now();
        const double day = std::floor(now.Value);
        const double target = day + (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / kMSecsPerDay;
        instance->SetTimeCorrection(TDateTime(target - now.Value));
    }
    std::string ProgramClockText() { return FormatDateTimeEx("hh:nn:ss.zzz", instance->FakeNow()); }

    // The posts of one type, in order.
    std::vector<TTimedPost> PostsOf(const std::string& type) {
        clock.WaitUntilSettled();
        std::lock_guard guard(m_lock);
        std::vector<TTimedPost> result;
        for (const auto& post : m_posts)
            if (post.type == type) result.push_back(post);
        return result;
    }
    // "title@ms on player" of every start.
    std::vector<std::string> Starts() {
        std::vector<std::string> result;
        for (const auto& post : PostsOf("PLAYERCONTROL_START"))
            result.push_back(post.title + "@" + std::to_string(post.at) + "/" + std::to_string(post.player));
        return result;
    }
    std::vector<std::string> Warnings() {
        std::vector<std::string> result;
        for (const auto& entry : instance->Logger().Entries())
            if (entry.category == lcWarning) result.push_back(entry.message);
        return result;
    }
    int LogCount(TLogCategory category, const std::string& text) {
        int count = 0;
        for (const auto& entry : instance->Logger().Entries())
            count += entry.category == category && entry.message == text;
        return count;
    }
    int32_t IndexOf(const TRef<IPlaylistItem>& item) { return control->IndexOf(IBaseList::TItem(item.get())); }
    TPlaylistItemState StateOfItem(const TRef<IPlaylistItem>& item) { return StateOf(IndexOf(item)); }
    std::string Titles() {
        std::string result;
        for (int32_t i = 0; i < control->GetCount(); ++i)
            result += (i ? "," : "") + control->GetItem(i)->GetTitle();
        return result;
    }
    // Writes a test action list file with one counting action titled title.
    void WriteActionList(const std::string& path, const std::string& title) {
        WriteBytes(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ActionList>\n  <Action Class=\"TestCount\">\n"
                         "    <Title>" + title + "</Title>\n  </Action>\n</ActionList>\n");
    }
    void AddCountAction(const TRef<IActionList>& list, const std::string& title) {
        TRef<TTestCountAction> action = New<TTestCountAction>(Inst());
        action->SetTitle(title);
        list->Add(IBaseList::TItem(static_cast<IAction*>(action.get())));
    }

    std::atomic<int64_t> t0{0}; // read by the message thread that notes the posts
    TRef<IRecycleBinPlaylist> bin;
    TRef<TModuleList> modules;
    std::unique_ptr<TDefaultMessageQueue> timed;

private:
    void Note(const TMessageRef& m) {
        TTimedPost post{m->GetMessageType(), clock.TickCount64() - t0, -1, ""};
        if (post.type.starts_with("PLAYERCONTROL_") && m->GetDataCount() >= 3) {
            post.player = static_cast<int32_t>(m->GetData(2).AsInteger());
            if (control && post.player < control->GetPlayerCount())
                if (TRef<IPlaylistItem> item = control->GetPlayer(post.player).GetItem()) post.title = item->GetTitle();
        }
        std::lock_guard guard(m_lock);
        m_posts.push_back(post);
    }
    std::mutex m_lock;
    std::vector<TTimedPost> m_posts;
};

} // namespace kestrova::test
