#pragma once
// The world of the event tests: the test instance with the real factory and the playout
// creators, the test kinds of actions for the event's action lists, and a program clock (FakeNow) that
// moves together with the manual tick clock the scheduler thread waits on.

#include "core/contracts/action.h"
#include "core/time_text.h"
#include "playout/event_list.h"
#include "playout/event_list_item.h"
#include "playout/playout_registration.h"
#include "support/instance_fixture.h"
#include "support/test_files.h"
#include "test_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {


inline TByteSet Bytes(std::initializer_list<int> members) {
    TByteSet set;
    for (int m : members) set.set(m);
    return set;
}

inline TDateTime At(const std::string& text) { return YMDHMSToDateTime(text, TDateTime(-2)); }
inline TDateTime Milliseconds(int64_t ms) { return TDateTime(ms / static_cast<double>(kMSecsPerDay)); }
// "yyyy-mm-dd hh:nn:ss.zzz", or "none" for -1.
inline std::string TimeText(TDateTime t) {
    if (t.Value == -1) return "none";
    return DateTimeToYMDHMS(t) + "." + std::to_string(1000 + DecodeDateTime(t).MilliSecond).substr(1);
}

// One announcement of the list, with the program clock at the moment it was made.
struct TAnnouncement {
    TObjectID eventID;
    bool regardless;
    TDateTime clock;
};

class TEventFixture : public TInstanceFixture {
protected:
    void SetUp() override {
        TInstanceFixture::SetUp();
        SetNow(At("2024-03-01 10:00:00"));
    }
    void TearDown() override {
        if (observer) instance->Dispatcher().DeleteQueue(observer);
        TInstanceFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        RegisterPlayoutCreators(target);
        RegisterTestActions(target);
    }

    TRef<TEventListItem> NewEvent() { return New<TEventListItem>(Inst()); }

    // The program clock without time correction.
    void SetNow(TDateTime t) {
        std::lock_guard guard(m_nowLock);
        m_base = t;
        m_elapsed = 0;
        instance->SetFixedNow(t);
    }
    TDateTime ProgramClock() { return instance->FakeNow(); }

    // A list whose thread has run its first cycle, observed by a recorder of its announcements
    // that runs in the scheduler thread itself.
    TRef<TEventList> NewObservedList() {
        auto list = New<TEventList>(Inst());
        observer = instance->Dispatcher().CreateQueue(
            [this](const TMessageRef& m) {
                if (m->GetMessageType() != "EVENTLIST_EVENT") return;
                std::lock_guard guard(m_nowLock);
                announcements.push_back({m->GetData(0).AsInt64(), m->GetData(1).AsBoolean(),
                                         instance->FakeNow()});
            },
            true);
        list->AddObserver(observer);
        EXPECT_TRUE(WaitForCycle(*list, 0));
        return list;
    }

    // Moves both clocks on by ms and waits until the scheduler has looked at them once.
    void Step(TEventList& list, int64_t ms = 100) {
        const int64_t before = list.GetCycleCount();
        {
            std::lock_guard guard(m_nowLock);
            m_elapsed += ms; // counted in whole milliseconds, so many steps add up exactly
            instance->SetFixedNow(m_base + Milliseconds(m_elapsed));
        }
        clock.Advance(ms);
        ASSERT_TRUE(WaitForCycle(list, before)) << "the scheduler thread did not run";
    }
    // Steps of 100 ms until the program clock has moved on by ms.
    void Run(TEventList& list, int64_t ms) {
        for (int64_t done = 0; done < ms; done += 100) Step(list);
    }

    static bool WaitForCycle(TEventList& list, int64_t before) {
        for (int i = 0; i < 10000; ++i) {
            if (list.GetCycleCount() > before) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<TAnnouncement> Announcements() {
        std::lock_guard guard(m_nowLock);
        return announcements;
    }

    TMessageHandle observer = 0;
    std::vector<TAnnouncement> announcements;

private:
    std::mutex m_nowLock;
    TDateTime m_base;
    int64_t m_elapsed = 0;
};

// How many threads of this process carry the name (as the kernel keeps it: 15 characters).
inline int ThreadsNamed(const std::string& name) {
    const std::string kept = name.substr(0, 15);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        if (ReadBytes(entry.path().string() + "/comm") == kept + "\n") ++count;
    return count;
}

} // namespace kestrova::test
