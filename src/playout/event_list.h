#pragma once
// TEventList: the scheduler of one playout playlist. It keeps its events in order, chooses the
// earliest due one whenever something changed, and its thread "EventList ExecuteThread" announces
// that event to the observers as "EVENTLIST_EVENT" once the instance's clock (FakeNow) reaches
// it, at most one event per 100 ms cycle of the injectable clock.

#include "core/clock.h"
#include "core/contracts/event_list.h"
#include "core/simple_thread.h"

#include <atomic>
#include <memory>

namespace kestrova {

struct TStandardCreators;

class TEventList : public TPersistentList, public virtual IEventList {
    KESTROVA_CLASS(TEventList)
public:
    explicit TEventList(const TInstanceRef& iInstance);

    TRef<IEventListItem> GetItem(int32_t iIndex) override;
    TDateTime GetNextExecution() override { return LockedGetDateTime(m_nextExecution); }
    TRef<IEventListItem> GetNextItem() override { return LockedGet(m_nextItem); }
    TRef<IEventListItem> GetNextItemAssist() override { return LockedGet(m_nextItemAssist); }
    TRef<IEventListItem> GetNextItemAutomation() override { return LockedGet(m_nextItemAutomation); }
    bool GetEnabled() override { return LockedGetBoolean(m_enabled); }
    void SetEnabled(bool iValue) override { LockedSetBoolean(m_enabled, iValue, cdAll); }

    TGUID ClassItemGUID() const override { return IEventListItem::IID; }
    std::string ClassXMLNodeName() const override { return "EventList"; }
    TGUID ClassGUID() const override { return IEventList::IID; }

    // A document whose root is no "EventList" loads each "EventList" child of the root in turn.
    void LoadFromFile(const std::string& iFilename) override;

    // Cycles the scheduler thread has finished: lets a test driving a manual clock wait for the
    // thread to look at the clock once more.
    int64_t GetCycleCount() const { return m_cycles.load(std::memory_order_acquire); }

    void AfterConstruction() override;
    void BeforeDestruction() override;

protected:
    void IncUpdateState() override;
    // Every child element is an event, whatever its name.
    std::string GetItemClassFromXML(const XmlElement& iXML) override { return "Event"; }
    TRef<IPersistentListItem> CreateItemOfClass(const TFactoryClassList& classes,
                                                const std::string& classID) override;

private:
    void Execute(TSimpleThread& iThread);
    void RunCycle();
    // Waits until the injectable clock has reached iDeadline or the thread is told to end.
    void WaitUntil(TSimpleThread& iThread, int64_t iDeadline);

    TDateTime m_nextExecution{-1.0};
    TRef<IEventListItem> m_nextItem;
    TRef<IEventListItem> m_nextItemAssist;
    TRef<IEventListItem> m_nextItemAutomation;
    bool m_enabled = true;
    IClock* m_clock = nullptr; // the clock the thread waits on, kept for the tear-down
    std::unique_ptr<TSimpleThread> m_thread;
    std::atomic<int64_t> m_cycles{0};
};

// Fills the factory's CreateEventList and CreateEventListItem.
void InstallEventListCreators(TStandardCreators& iCreators);

} // namespace kestrova
