/*
 * Background scheduling for a list of timed events. IncUpdateState scans the items and caches the
 * earliest one overall, plus the earliest for assist and for automation. The thread started in
 * AfterConstruction runs RunCycle repeatedly, which compares only the cached overall time with the
 * instance's clock and, when it is reached, notifies the observers and stamps the event. Pacing
 * uses m_clock's tick count while due times use FakeNow, so the two are separate readings.
 * BeforeDestruction has to wind the thread down before the cached references are released.
 */
#include "playout/event_list.h"

#include "core/debug_trace.h"
#include "core/interface_cast.h"
#include "core/standard_creators.h"
#include "playout/event_list_item.h"
#include "playout/event_schedule.h"

#include <algorithm>

namespace kestrova {

namespace {

// Serves both as the distance between cycle starts and as the longest single sleep in WaitUntil.
constexpr int64_t kCycleMs = 100;

// Picks iItem when it is due earlier than the candidate so far; ties keep the first.
void TakeIfEarlier(TRef<IEventListItem>& ioCandidate, TDateTime& ioTime,
                   const TRef<IEventListItem>& iItem, TDateTime iTime) {
    // An item without a next time reports -1 and is passed over. While there is no candidate,
    // ioTime is not compared, so its starting value does not matter.
    if (iTime.Value > -1 && (!ioCandidate || iTime < ioTime)) {
        ioCandidate = iItem;
        ioTime = iTime;
    }
}

} // namespace

KESTROVA_CLASS_IMPL(TEventList)

TEventList::TEventList(const TInstanceRef& iInstance) : TPersistentList(iInstance) {}

void TEventList::AfterConstruction() {
    TPersistentList::AfterConstruction();
    m_clock = &GetClock();
    // The thread starts only now, with the list complete, so it never sees a half-built list.
    m_thread = std::make_unique<TSimpleThread>(
        "EventList ExecuteThread", [this](TSimpleThread& t) { Execute(t); }, true);
    // The callback dereferences m_thread, so it may be registered only once the thread object
    // exists.
    m_clock->AddAdvanceListener(this, [this] { m_thread->WakeUp(); });
    m_thread->Start();
}

void TEventList::BeforeDestruction() {
    // Without the list's lock: a cycle under way takes it and must be able to finish.
    if (m_thread) {
        // Deregistered first, because the callback still uses m_thread.
        m_clock->RemoveAdvanceListener(this);
        m_thread->WaitFor();
    }
    IMutex* m = LockWrite();
    m_nextItem.Reset();
    m_nextItemAssist.Reset();
    m_nextItemAutomation.Reset();
    m->EndWrite();
    TPersistentList::BeforeDestruction();
}

TRef<IEventListItem> TEventList::GetItem(int32_t iIndex) {
    return SupportsOrRaise<IEventListItem>(GetListItem(iIndex));
}

// Both arguments are ignored: whatever class is asked for, the list makes a TEventListItem, in
// step with GetItemClassFromXML, which gives one fixed name.
TRef<IPersistentListItem> TEventList::CreateItemOfClass(const TFactoryClassList&,
                                                        const std::string&) {
    return TRef<IPersistentListItem>(New<TEventListItem>(Instance()).get());
}

void InstallEventListCreators(TStandardCreators& iCreators) {
    iCreators.CreateEventList = [](const TInstanceRef& instance) {
        return TRef<IEventList>(New<TEventList>(instance).get());
    };
    iCreators.CreateEventListItem = [](const TInstanceRef& instance) {
        return TRef<IEventListItem>(New<TEventListItem>(instance).get());
    };
}

// Rebuilds the cache from scratch. With one item due at 09:30 for assist only and another at 10:00
// for automation only, m_nextItem and m_nextItemAssist are the first and m_nextItemAutomation is
// the second. Only the overall time is kept in a member; the other two serve the comparison and
// are dropped.
void TEventList::IncUpdateState() {
    TPersistentList::IncUpdateState();
    m_nextExecution = TDateTime(-1.0);
    // The old choices must go before the scan, or TakeIfEarlier would measure the items against
    // them and could keep one that has since moved or left the list.
    m_nextItem.Reset();
    m_nextItemAssist.Reset();
    m_nextItemAutomation.Reset();
    TDateTime assistTime, automationTime;
    for (int32_t i = 0; i < Count(); ++i) {
        auto item = Supports<IEventListItem>(ItemAt(i));
        if (!item)
            continue;
        // Read once, so all three choices are made from the same time.
        const TDateTime t = item->GetNextExecution();
        TakeIfEarlier(m_nextItem, m_nextExecution, item, t);
        if (item->GetRunInAssist())
            TakeIfEarlier(m_nextItemAssist, assistTime, item, t);
        if (item->GetRunInAutomation())
            TakeIfEarlier(m_nextItemAutomation, automationTime, item, t);
    }
    if (!m_nextItem)
        m_nextExecution = TDateTime(-1.0);
}

void TEventList::LoadFromFile(const std::string& iFilename) {
    TRef<XmlDocument> document = LoadXMLFile(iFilename);
    XmlElement root = document->DocumentElement();
    if (root.NodeName() == ClassXMLNodeName()) {
        LoadFromXML(root);
        return;
    }
    // Only direct children of the root are looked at; if none has the name, nothing is loaded and
    // no error is raised here.
    for (const XmlElement& child : root.ChildElements())
        if (child.NodeName() == ClassXMLNodeName())
            LoadFromXML(child);
}

void TEventList::Execute(TSimpleThread& iThread) {
    while (!iThread.Terminated()) {
        // The deadline counts from the start of the cycle, so work is not added to the period:
        // after 30 ms of work the wait is 70 ms, after 130 ms there is none.
        const int64_t cycleStart = m_clock->TickCount64();
        try {
            RunCycle();
        } catch (const std::exception& e) {
            DebugTrace(std::string("EventList ExecuteThread: ") + e.what());
        }
        // A cycle that threw is counted too. The release half pairs with the acquire in
        // GetCycleCount, so whoever sees the new count also sees what the cycle did.
        m_cycles.fetch_add(1, std::memory_order_acq_rel);
        WaitUntil(iThread, cycleStart + kCycleMs);
    }
}

void TEventList::RunCycle() {
    // Held until return, so the choice, its time and the stamping belong to one update.
    TUpdateBracket bracket(this);
    if (!m_nextItem)
        return;
    const TDateTime now = Instance()->FakeNow();
    if (!ClockReached(now, m_nextExecution))
        return;
    // Keeps its own reference, since a rescan resets m_nextItem.
    TRef<IEventListItem> due = m_nextItem;
    NotifyEx("EVENTLIST_EVENT", {TVariant(static_cast<int64_t>(due->GetObjectID())), TVariant(false)});
    // Stamping is a change of the item, which makes it compute its next time from the clock, and
    // that lies after the current second, so the same occurrence is not announced twice. Missed
    // occurrences are not made up: if an hourly event waits for 10:00 and the clock jumps to
    // 13:20, it is announced once and next comes due at 14:00.
    due->SetLastExecution(now);
    Invalidate();
}

void TEventList::WaitUntil(TSimpleThread& iThread, int64_t iDeadline) {
    for (;;) {
        if (iThread.Terminated())
            return;
        // Measured anew after each sleep, because a wake-up may come before the deadline: if the
        // clock has moved on by only 40 of 100 ms, the loop sleeps again for the other 60. The cap
        // below also keeps the value within an int.
        const int64_t remaining = iDeadline - m_clock->TickCount64();
        if (remaining <= 0)
            return;
        // A manual clock wakes the thread when it jumps; the monotonic one when the time is up.
        iThread.Sleep(static_cast<int>(std::min<int64_t>(remaining, kCycleMs)));
    }
}

} // namespace kestrova
