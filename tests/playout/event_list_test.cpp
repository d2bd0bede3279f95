/*
 * Checks how an event list chooses its next event, fires it, and saves and loads its events. Tests
 * of the choice set the program clock, add events that are due daily and compare the item and time
 * the list reports. Tests of firing use an observed list: its scheduler thread runs against clocks
 * that the test moves by hand, and a recorder notes each announcement with the program clock of
 * that moment. Step and Run wait for a scheduler cycle after each move, so the expected times can
 * be worked out in steps of 100 ms.
 */
#include "event_test_support.h"

namespace kestrova::test {
namespace {

class EventListTest : public TEventFixture {
protected:
    // An event due daily at hour:minute:second, added to the list.
    TRef<TEventListItem> AddDaily(const TRef<TEventList>& list, const std::string& description,
                                  int hour, int minute = 0, int second = 0) {
        auto event = NewEvent();
        {
            // The bracket spans the four edits and closes with this block, so the event is fully
            // described before it joins the list.
            TUpdateBracket bracket(event.get());
            event->SetDescription(description);
            event->SetHour(Bytes({hour}));
            event->SetMinute(Bytes({minute}));
            event->SetSecond(Bytes({second}));
        }
        list->Add(IBaseList::TItem(static_cast<IPersistentListItem*>(event.get())));
        return event;
    }
    TRef<TEventListItem> AddHourly(const TRef<TEventList>& list) {
        auto event = AddDaily(list, "Hourly", 0);
        // Minute and second stay at the 0 that AddDaily set, so the event is due on each full
        // hour, 24 times a day.
        event->SetHour(ByteSetRange(0, 23));
        list->Invalidate(); // the list hears of the change through the bus; choose now
        return event;
    }
    static std::string Data(const std::string& name) {
        return std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
    }
    // Reads by index, so a comparison with the result checks the order of the events as well as
    // their texts.
    static std::vector<std::string> Descriptions(const TRef<TEventList>& list) {
        std::vector<std::string> result;
        for (int32_t i = 0; i < list->GetCount(); ++i) result.push_back(list->GetItem(i)->GetDescription());
        return result;
    }
};

TEST_F(EventListTest, ChoosesTheEarliestEventsInListOrder) {
    SetNow(At("2024-03-01 10:00:00"));
    auto list = New<TEventList>(Inst());
    EXPECT_EQ(TimeText(list->GetNextExecution()), "none");
    EXPECT_FALSE(list->GetNextItem());

    // A and B tie at 12:00 and differ only in their modes. A is barred from automation, so the
    // automation choice has to pass over it to B, while the general choice takes A as the first in
    // the list.
    auto a = AddDaily(list, "A", 12);
    a->SetRunInAutomation(false);
    a->SetRunInAssist(true);
    auto b = AddDaily(list, "B", 12);
    auto c = AddDaily(list, "C", 11);
    // C would be due first, at 11:00, so it shows that a disabled event is left out of the choice.
    c->SetEnabled(false);
    list->Invalidate();

    // The cast gives the address of the same interface that the list returns, so the comparison is
    // one of identity, not of equal content.
    EXPECT_EQ(list->GetNextItem().get(), static_cast<IEventListItem*>(a.get()));
    EXPECT_EQ(list->GetNextItemAssist().get(), static_cast<IEventListItem*>(a.get()));
    EXPECT_EQ(list->GetNextItemAutomation().get(), static_cast<IEventListItem*>(b.get()));
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-01 12:00:00.000");

    // An event edited on its own reports through the bus, and the list chooses again.
    c->SetEnabled(true);
    // The change arrives from another thread at no fixed moment, so the test polls for up to 500
    // times 10 ms, about five seconds. If C is not chosen by then, the checks below fail instead
    // of the loop hanging.
    for (int i = 0; i < 500 && list->GetNextItem().get() != static_cast<IEventListItem*>(c.get()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(list->GetNextItem().get(), static_cast<IEventListItem*>(c.get()));
    EXPECT_EQ(list->GetNextItemAutomation().get(), static_cast<IEventListItem*>(c.get()));
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-01 11:00:00.000");

    // The higher index goes first. Deleting item 0 first would move C from index 2 to index 1.
    // Only B is left, and it does not run in assist, so that choice becomes empty.
    list->Delete(2);
    list->Delete(0);
    EXPECT_EQ(list->GetNextItem().get(), static_cast<IEventListItem*>(b.get()));
    EXPECT_FALSE(list->GetNextItemAssist());
}

TEST_F(EventListTest, ADisabledEventNeverFires) {
    SetNow(At("2024-03-01 11:59:59"));
    auto list = NewObservedList();
    auto event = AddDaily(list, "Off", 12);
    event->SetEnabled(false);
    list->Invalidate();
    EXPECT_FALSE(list->GetNextItem());
    EXPECT_EQ(TimeText(list->GetNextExecution()), "none");
    // Twenty steps carry the clock from 11:59:59 to 12:00:01, past the moment at which an enabled
    // event would have fired.
    Run(*list, 2000);
    EXPECT_TRUE(Announcements().empty());
}

TEST_F(EventListTest, EventsDueTogetherFireOnePerCycleInListOrder) {
    SetNow(At("2024-03-01 11:59:59"));
    auto list = NewObservedList();
    auto a = AddDaily(list, "A", 12);
    auto b = AddDaily(list, "B", 12);
    // Fifteen steps end at 12:00:00.500, which leaves several cycles after noon for a wrong third
    // announcement to show up.
    Run(*list, 1500);

    const auto heard = Announcements();
    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].eventID, a->GetObjectID());
    EXPECT_EQ(heard[1].eventID, b->GetObjectID());
    EXPECT_FALSE(heard[0].regardless);
    EXPECT_FALSE(heard[1].regardless);
    // The first announcement may come at noon or up to one step after it. The second must then
    // come exactly one step after the first, as a cycle fires a single event.
    EXPECT_GE(heard[0].clock, At("2024-03-01 12:00:00"));
    EXPECT_LE(heard[0].clock, At("2024-03-01 12:00:00") + Milliseconds(100));
    EXPECT_EQ(TimeText(heard[1].clock), TimeText(heard[0].clock + Milliseconds(100)));
    EXPECT_EQ(TimeText(a->GetLastExecution()), TimeText(heard[0].clock));
    EXPECT_EQ(TimeText(b->GetLastExecution()), TimeText(heard[1].clock));
    EXPECT_EQ(TimeText(a->GetNextExecution()), "2024-03-02 12:00:00.000");
    EXPECT_EQ(TimeText(b->GetNextExecution()), "2024-03-02 12:00:00.000");
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-02 12:00:00.000");
}

TEST_F(EventListTest, AListLoadedAfterTheTimeWaitsForTheNextDay) {
    SetNow(At("2024-03-01 12:00:05"));
    // The list is created five seconds after noon, so the event it loads has already missed its
    // time for this day.
    auto list = NewObservedList();
    list->LoadFromXML(LoadXMLString("<EventList><Event><Description>Noon</Description>"
                                    "<Hour>12</Hour><RunInAutomation/></Event></EventList>")
                          ->DocumentElement());
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-02 12:00:00.000");
    Run(*list, 1000);
    EXPECT_TRUE(Announcements().empty());
}

TEST_F(EventListTest, AClockJumpFiresOnceAndASetBackWaitsForTheStoredTime) {
    SetNow(At("2024-03-01 11:59:00"));
    auto list = NewObservedList();
    auto hourly = AddHourly(list);
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-01 12:00:00.000");

    // The correction adds 2 h 31 min to the program clock without moving the tick clock. The next
    // step adds its own 100 ms, hence 14:30:00.100 for the announcement.
    instance->SetTimeCorrection(At("2024-03-01 14:30:00") - At("2024-03-01 11:59:00"));
    Step(*list);
    ASSERT_EQ(Announcements().size(), 1u);
    EXPECT_EQ(TimeText(Announcements()[0].clock), "2024-03-01 14:30:00.100");
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-01 15:00:00.000")
        << "12:00, 13:00 and 14:00 are not caught up";

    Step(*list, 29 * 60 * 1000 + 59 * 1000 + 700); // to 14:59:59.800
    // Three steps reach 14:59:59.900, 15:00:00.000 and 15:00:00.100, so the event fires on the
    // second one and must stay silent on the third.
    Run(*list, 300);
    ASSERT_EQ(Announcements().size(), 2u);
    EXPECT_EQ(TimeText(Announcements()[1].clock), "2024-03-01 15:00:00.000");
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-01 16:00:00.000");

    // Back by an hour: nothing is recomputed, so 15:00 does not come again.
    instance->SetTimeCorrection(instance->GetTimeCorrection() - TDateTime(1.0 / 24));
    Step(*list);
    EXPECT_EQ(TimeText(ProgramClock()), "2024-03-01 14:00:00.200");
    EXPECT_EQ(TimeText(list->GetNextExecution()), "2024-03-01 16:00:00.000");
    // From 14:00:00.200 this leads to 14:59:59.800, and the two steps after it land exactly on
    // 15:00 for the second time.
    Step(*list, 59 * 60 * 1000 + 59 * 1000 + 600); // to 14:59:59.800
    Run(*list, 200);
    EXPECT_EQ(TimeText(ProgramClock()), "2024-03-01 15:00:00.000");
    EXPECT_EQ(Announcements().size(), 2u);
    // One large step stops 100 ms short of the stored 16:00, to show that nothing fires early. The
    // single step after it reaches the hour.
    Step(*list, 3600 * 1000 - 100);
    EXPECT_EQ(TimeText(ProgramClock()), "2024-03-01 15:59:59.900");
    EXPECT_EQ(Announcements().size(), 2u);
    Step(*list);
    ASSERT_EQ(Announcements().size(), 3u);
    EXPECT_EQ(TimeText(Announcements()[2].clock), "2024-03-01 16:00:00.000");
    EXPECT_EQ(Announcements()[2].eventID, hourly->GetObjectID());
}

TEST_F(EventListTest, AnEventNeverFiresAfterItsExpiration) {
    SetNow(At("2024-03-01 07:59:59"));
    auto list = NewObservedList();
    auto event = AddDaily(list, "Until midnight", 8);
    event->SetExpiration(At("2024-03-02 00:00:00"));
    // The clock ends at 08:00:00.500, after the one firing that lies before the expiration.
    Run(*list, 1500);
    ASSERT_EQ(Announcements().size(), 1u);
    EXPECT_EQ(TimeText(event->GetNextExecution()), "none")
        << "the next day's 08:00 lies after the expiration";
    EXPECT_FALSE(list->GetNextItem());
    // A whole day in one step leads to 08:00:00.500 on 2 March, just past the time at which the
    // event would have been due again.
    Step(*list, 24 * 3600 * 1000);
    Run(*list, 500);
    EXPECT_EQ(Announcements().size(), 1u);
}

TEST_F(EventListTest, TheListsEnabledFlagDoesNotStopTheScheduler) {
    SetNow(At("2024-03-01 11:59:59") + Milliseconds(500));
    auto list = NewObservedList();
    AddDaily(list, "Noon", 12);
    // The flag is cleared before the clock reaches noon, yet the event is still announced when the
    // run passes it.
    list->SetEnabled(false);
    EXPECT_FALSE(list->GetEnabled());
    Run(*list, 1000);
    EXPECT_EQ(Announcements().size(), 1u);
    EXPECT_EQ(list->GetXMLUTF8(ofNone, false).find("Enabled"), std::string::npos)
        << "the flag is not stored";
}

TEST_F(EventListTest, ReleasingTheListEndsItsThread) {
    // Counted first, so that the test depends on the difference and not on other lists being
    // absent from the process.
    const int before = ThreadsNamed("EventList ExecuteThread");
    auto list = NewObservedList();
    auto event = AddDaily(list, "Kept", 12);
    EXPECT_EQ(ThreadsNamed("EventList ExecuteThread"), before + 1);
    // The thread count is read straight after the release without polling, so the thread has to be
    // gone by the time Reset returns. The test's own reference keeps the event alive beyond its
    // list.
    list.Reset();
    EXPECT_EQ(ThreadsNamed("EventList ExecuteThread"), before);
    EXPECT_EQ(event->GetDescription(), "Kept");
}

TEST_F(EventListTest, SavedFileHasOneEventPerEventAndReadsBack) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    auto list = New<TEventList>(Inst());
    AddDaily(list, "Morning", 6);
    AddDaily(list, "Evening", 18)->SetRunInAssist(true);
    TTempFolder folder;
    const std::string file = folder.File("standard0.kve");
    list->SaveToFile(file);
    // An outside parser judges the file, so a mistake shared by the list's own writer and reader
    // cannot hide.
    EXPECT_EQ(RunTool("xmllint --noout " + ShellQuote(file) + " 2>&1").exitCode, 0);
    EXPECT_EQ(RunTool("xmllint --xpath 'name(/*)' " + ShellQuote(file)).output, "EventList\n");
    EXPECT_EQ(RunTool("xmllint --xpath 'count(/EventList/Event)' " + ShellQuote(file)).output, "2\n");
    // Searching backwards from position 0 can match only at the start, so the declaration must be
    // the very first bytes of the file.
    EXPECT_EQ(ReadBytes(file).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);

    auto again = New<TEventList>(Inst());
    again->LoadFromFile(file);
    EXPECT_EQ(Descriptions(again), (std::vector<std::string>{"Morning", "Evening"}));
    EXPECT_TRUE(again->GetItem(1)->GetRunInAssist());
    const std::string second = folder.File("again.kve");
    again->SaveToFile(second);
    // Equal bytes after a second save show that loading lost or changed nothing that the file
    // holds.
    EXPECT_EQ(ReadBytes(second), ReadBytes(file));

    // The value tree carries the events too.
    auto fromTree = New<TEventList>(Inst());
    fromTree->Load(list->Save());
    EXPECT_EQ(Descriptions(fromTree), (std::vector<std::string>{"Morning", "Evening"}));
}

TEST_F(EventListTest, FilesOfOtherShapes) {
    auto list = New<TEventList>(Inst());
    // The same list serves all the loads in this test, so each result also shows what a load does
    // to the events already there.
    list->LoadFromFile(Data("desktop_two_event_lists.kve"));
    EXPECT_EQ(Descriptions(list), (std::vector<std::string>{"Second list, one", "Second list, two"}));

    list->LoadFromFile(Data("no_event_list.kve"));
    EXPECT_EQ(Descriptions(list), (std::vector<std::string>{"Second list, one", "Second list, two"}))
        << "a document without an event list changes nothing";

    list->LoadFromFile(Data("child_of_another_name.kve"));
    // The count of 1 shows that a successful load replaces the two earlier events instead of
    // adding to them.
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetItem(0)->GetDescription(), "Named otherwise");
    EXPECT_EQ(ByteSetToStr(list->GetItem(0)->GetMinute()), "30");
    EXPECT_FALSE(list->GetItem(0)->GetEnabled());

    // Caught by hand because the text of the error matters here, while the last load only has to
    // throw.
    try {
        list->LoadFromFile(Data("malformed_byte_set.kve"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid ByteSet Format");
    }
    EXPECT_THROW(list->LoadFromFile(Data("not_xml.kve")), Exception);
}

TEST_F(EventListTest, TheFactoryMakesEmptyListsAndEvents) {
    TRef<IEventList> list = factory->CreateEventList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetXMLNodeName(), "EventList");
    EXPECT_EQ(list->GetGUID(), IEventList::IID);
    EXPECT_EQ(list->GetItemGUID(), IEventListItem::IID);
    TRef<IEventListItem> event = factory->CreateEventListItem();
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->GetRunInAutomation());
    // The list is empty, so index 0 is already out of range and must raise an error, not return an
    // empty reference.
    EXPECT_THROW(list->GetItem(0), Exception);
}

} // namespace
} // namespace kestrova::test
