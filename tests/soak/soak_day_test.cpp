// A broadcast day on the manual clock: the engine with two playlists and the cart wall, the
// event scheduler firing every quarter hour, planned faults in the hours, and the logger's
// record of every start and stop checked against the plan (see soak_plan.h). The first hour runs
// with the suite; KESTROVA_SOAK_HOURS=24 (`make soak`) runs the whole day.

#include "engine_fixture.h"
#include "core/persistent_list.h"
#include "playlist/kvp_storage.h"
#include "playout/event_schedule.h"
#include "playout/string_actions.h"
#include "soak_ledger.h"
#include "soak_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kestrova::test {
namespace {

constexpr uint32_t kSoakSeed = 20261218;
constexpr int64_t kSoakCycleMs = TPlaybackControl::kUpdateCycleMilliseconds;

int32_t SoakHours() {
    const char* text = std::getenv("KESTROVA_SOAK_HOURS");
    const int hours = text ? std::atoi(text) : 1;
    return hours >= 1 && hours <= 24 ? hours : 1;
}

// Resident memory in KiB and threads of this process.
int64_t SoakResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
size_t SoakThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TByteSet SoakBytes(std::initializer_list<int> members) {
    TByteSet set;
    for (int m : members) set.set(static_cast<size_t>(m));
    return set;
}

class SoakDayTest : public EngineFixture {
protected:
    void RegisterCreators(TFactory& target) override {
        EngineFixture::RegisterCreators(target);
        // The rest of the day goes to a .kvp file and comes back through a LOAD command.
        target.RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        target.RegisterClass(IPlaylistExporter::IID, TKVPPlaylistExporter::FactoryClass(), 0);
    }
    void TearDown() override {
        TActionJournal::Clear();
        EngineFixture::TearDown();
    }

    void Build(const TSoakPlan& plan) {
        // The day begins a minute before midnight, so that the first hour's top waits for its time
        // as every other does, and the scheduler sees the first quarter coming. Set before the
        // events exist: a clock set forward fires what it jumped over.
        SetProgramClock(23, 59, 0);
        MakeEngine("[General]\nPlaylistCount=2\n");
        for (const TSoakItem& item : plan.automation) {
            if (item.fault == TSoakFault::BuildFails) device->FailingTitles[item.title] = "File not found: " + item.title;
            if (item.fault == TSoakFault::StartFails)
                device->FailingStartTitles[item.title] = "The output refused " + item.title;
            Playlist(0).Add(IBaseList::TItem(ItemOf(item).get()));
        }
        for (const TSoakItem& item : plan.assist) Playlist(1).Add(IBaseList::TItem(ItemOf(item).get()));
        for (int32_t pad = 0; pad < TSoakPlan::kCartPads; ++pad)
            Wall().GetPlayer(pad).GetStack()->Add(
                IBaseList::TItem(Titled("Cart " + std::to_string(pad + 1), TSoakPlan::kCartSeconds).get()));
        TRef<IEventList> events = Playlist(0).GetEventList();
        AddSoakEvent(*events, "quarter", ByteSetRange(0, 23), SoakBytes({0, 15, 30, 45}), Counting("quarter"));
        AddSoakEvent(*events, "chain", ByteSetRange(0, 23), SoakBytes({5, 20, 35, 50}), Command("PLAYLIST 2 NEXT"));
        for (int32_t pad = 0; pad < TSoakPlan::kCartPads; ++pad) {
            TByteSet hours;
            for (int h = pad; h < 24; h += TSoakPlan::kCartPads) hours.set(static_cast<size_t>(h));
            AddSoakEvent(*events, "cart", hours, SoakBytes({TSoakPlan::kCartMinutes[0], TSoakPlan::kCartMinutes[1]}),
                         Command("CARTWALL " + std::to_string(pad + 1) + " START"));
        }
        // At 00:45 the rest of the day, from the next hour's top on, is loaded over the running
        // playlist by a remote command, as an operator replaces the log of the coming hours.
        const std::string rest = folder.File("rest of the day.kvp");
        TRef<IPlaylist> later = instance->GetFactory()->CreatePlaylist();
        for (const TSoakItem& item : plan.automation)
            if (item.fixMs >= 3600 * 1000 || (later->GetCount() > 0))
                later->Add(IBaseList::TItem(ItemOf(item).get()));
        Supports<IPersistentList>(later)->SaveToFile(rest);
        AddSoakEvent(*events, "load", SoakBytes({0}), SoakBytes({45}), Command("PLAYLIST 1 LOAD " + rest));
        TActionJournal::SetOnExecute([this](const std::string& title) {
            std::lock_guard guard(m_runsLock);
            m_runs.push_back({title, clock.TickCount64() - t0});
        });
        clock.WaitUntilSettled();
        Playlist(1).SetAutomation(false);
        Playlist(0).SetAutomation(true);
        clock.WaitUntilSettled();
        t0 = clock.TickCount64() + 60 * 1000;
        Playlist(0).AutomationPlay();
        clock.WaitUntilSettled();
    }

    TRef<IPlaylistItem> ItemOf(const TSoakItem& planned) {
        TRef<IPlaylistItem> item = Titled(planned.title, planned.seconds);
        if (planned.startNext >= 0) item->SetCuePosition(ptStartNext, planned.startNext);
        if (planned.fix != TSoakItem::Free) {
            item->SetTiming(planned.fix == TSoakItem::Hard ? timHard : timSoft);
            item->SetFixTime(TDateTime(planned.fixMs / static_cast<double>(kMSecsPerDay)));
        }
        if (planned.linked) item->SetOptions(item->GetOptions() | TPlaylistItemOptions{pioLinked});
        return item;
    }
    TRef<IAction> Counting(const std::string& title) {
        TRef<TTestCountAction> action = New<TTestCountAction>(Inst());
        action->SetTitle(title);
        return TRef<IAction>(static_cast<IAction*>(action.get()));
    }
    TRef<IAction> Command(const std::string& text) {
        TRef<TExecuteCommandAction> action = New<TExecuteCommandAction>(Inst());
        action->SetData(text);
        return TRef<IAction>(static_cast<IAction*>(action.get()));
    }
    void AddSoakEvent(IEventList& list, const std::string& description, const TByteSet& hours, const TByteSet& minutes,
                      const TRef<IAction>& action) {
        TRef<TEventListItem> event = AddEvent(list, description);
        TUpdateBracket bracket(event.get());
        event->SetHour(hours);
        event->SetMinute(minutes);
        event->SetSecond(SoakBytes({0}));
        event->SetRunInAutomation(true);
        event->SetRunInAssist(true);
        event->GetActions()->Add(IBaseList::TItem(action.get()));
    }

    std::vector<TSoakPlay> Plays() {
        clock.WaitUntilSettled();
        std::vector<TSoakPlay> plays;
        for (const TRecordedPlay& play : instance->Logger().Plays())
            plays.push_back({play.start, play.title, play.uniqueID, play.tick - t0, play.playedTime});
        return plays;
    }
    std::vector<TSoakRun> Runs() {
        clock.WaitUntilSettled();
        std::lock_guard guard(m_runsLock);
        return m_runs;
    }

private:
    std::mutex m_runsLock;
    std::vector<TSoakRun> m_runs;
};

TEST_F(SoakDayTest, TheDayPlaysAsPlannedAndNothingIsLost) {
    const int32_t hours = SoakHours();
    // An hour more is planned than is run, so that the day's last hour runs as every other,
    // with the next one waiting in the playlist.
    const TSoakPlan plan = MakeSoakPlan(hours + 1, kSoakSeed);
    Build(plan);
    const auto begin = std::chrono::steady_clock::now();
    std::vector<int64_t> residentKiB;
    std::vector<size_t> threads;
    for (int32_t hour = 1; hour <= hours; ++hour) {
        if (hour == 1) {
            // The event list's file is rewritten while the scheduler runs: the running list goes on
            // as it was (the program reads the file at start only) and nothing of the new one runs.
            RunTo(50 * 60 * 1000, kSoakCycleMs);
            TRef<IEventList> rewritten = instance->GetFactory()->CreateEventList();
            AddSoakEvent(*rewritten, "stray", ByteSetRange(0, 23), ByteSetRange(0, 59), Counting("stray"));
            Supports<IPersistentList>(rewritten)->SaveToFile(folder.File("standard0.kve"));
        }
        RunTo(hour * 3600 * 1000, kSoakCycleMs);
        residentKiB.push_back(SoakResidentKiB());
        threads.push_back(SoakThreadCount());
        std::printf("hour %2d done after %5.1f s: %lld KiB resident, %zu threads\n", hour,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                    static_cast<long long>(residentKiB.back()), threads.back());
        std::fflush(stdout);
    }
    const int64_t endMs = hours * 3600LL * 1000;
    // Shut down as the program does: whatever still plays logs its stop.
    DropEngine();
    TSoakLedger ledger(plan, kSoakCycleMs);
    const std::vector<std::string> findings = ledger.Check(Plays(), Runs(), endMs);
    const TSoakFigures& figures = ledger.Figures();
    std::printf("%d hours: %d plays, %d passed over by hard fixed times, longest gap %lld ms, hard fixed starts at "
                "most %lld ms late, soft at most %lld ms off\n",
                hours, figures.started, figures.passedOver, static_cast<long long>(figures.longestGapMs),
                static_cast<long long>(figures.worstHardMs), static_cast<long long>(figures.worstSoftMs));
    for (const std::string& finding : findings) ADD_FAILURE() << finding;

    // Each planned fault: one warning that the item was skipped, and one ahead of it when the
    // playlist found the fault while prebuffering; nothing else warned of.
    std::vector<std::string> warnings = Warnings();
    auto naming = [&warnings](const std::string& start, const std::string& title) {
        return std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
            return w.starts_with(start) && w.find(title) != std::string::npos;
        });
    };
    for (const TSoakItem& item : plan.automation) {
        if (item.fault == TSoakFault::None) continue;
        // A fault of the hour after the run may have been prebuffered, never reached.
        EXPECT_EQ(naming("Skipping erroneous item", item.title), item.hour < hours ? 1 : 0) << item.title;
        EXPECT_LE(naming("Error prebuffering item", item.title), 1) << item.title;
        std::erase_if(warnings, [&](const std::string& w) { return w.find(item.title) != std::string::npos; });
    }
    for (const std::string& warning : warnings) ADD_FAILURE() << "warned: " << warning;

    if (hours >= 3) {
        EXPECT_LE(residentKiB.back(), residentKiB[1] * 11 / 10) << "hour 2 " << residentKiB[1] << " KiB";
        // Loader threads come and go with the items: none may stay behind.
        EXPECT_LE(threads.back(), *std::max_element(threads.begin(), threads.begin() + 3));
    }
}

} // namespace
} // namespace kestrova::test
