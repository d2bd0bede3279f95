/*
 * Checks an event of the playout's event list: when it comes due, which edits it reports as
 * changes, what Assign copies, and how it goes to XML and to a value tree and back. The next
 * execution is computed from the clock when the event changes or is loaded, so the tests call
 * SetNow before the edit or load whose result they read. Sets and times are compared as texts. The
 * two stored forms treat missing parts differently: XML leaves a set it does not name alone, the
 * value tree empties it.
 */
#include "event_test_support.h"

#include "core/persistent_storage.h"

namespace kestrova::test {
namespace {

class EventListItemTest : public TEventFixture {
protected:
    // Counts the change messages the event posts.
    int ChangesOf(const TRef<TEventListItem>& event, const std::function<void()>& edit) {
        // Shared with the queue's handler, which holds its own copy of the pointer, and atomic
        // because messages may be handled on another thread.
        auto counter = std::make_shared<std::atomic<int>>(0);
        TMessageHandle handle = instance->Dispatcher().CreateQueue(
            [counter](const TMessageRef& m) {
                // Other messages the event may send do not count.
                if (m->GetMessageType() == "CHANGE") ++*counter;
            },
            true);
        // Observed only around the edit, so changes made while the event was set up are not
        // counted.
        event->AddObserver(handle);
        edit();
        event->RemoveObserver(handle);
        instance->Dispatcher().DeleteQueue(handle);
        return counter->load();
    }
    // The event's element alone, without the declaration.
    static std::string XmlOf(const TRef<TEventListItem>& event) {
        const std::string text = event->GetXMLUTF8(ofNone);
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        // rfind from position 0 matches only at the very start, so this makes sure that the text
        // cut off below is the declaration.
        EXPECT_EQ(text.rfind(declaration, 0), 0u) << text;
        return text.substr(declaration.size());
    }
    // Loads into a new event, so whatever the XML leaves out shows the default or the loader's own
    // rule. Errors of the load pass through to the caller.
    TRef<TEventListItem> FromXML(const std::string& xml) {
        auto event = NewEvent();
        event->LoadFromXML(LoadXMLString(xml)->DocumentElement());
        return event;
    }
    void AddAction(const TRef<TEventListItem>& event, const std::string& caption) {
        auto action = New<TTestCountAction>(Inst());
        action->SetTitle(caption);
        event->GetActions()->Add(TRef<IAction>(action.get()));
    }
};

// The default pattern is midnight of every day, but a new event has no next execution until its
// first change. At 10:00 on March 1 the first edit gives midnight of March 2.
TEST_F(EventListItemTest, ANewEventHasTheDefaultsAndComesDueAtEveryChange) {
    SetNow(At("2024-03-01 10:00:00"));
    auto event = NewEvent();
    EXPECT_EQ(event->GetYear(), 0);
    EXPECT_EQ(ByteSetToStr(event->GetMonth()), "1-12");
    EXPECT_EQ(ByteSetToStr(event->GetDay()), "1-31");
    EXPECT_EQ(ByteSetToStr(event->GetWeekday()), "1-7");
    EXPECT_EQ(ByteSetToStr(event->GetHour()), "0");
    EXPECT_TRUE(event->GetRunInAutomation());
    EXPECT_FALSE(event->GetRunInAssist());
    EXPECT_TRUE(event->GetEnabled());
    EXPECT_EQ(event->GetActions()->GetCount(), 0);
    EXPECT_EQ(TimeText(event->GetNextExecution()), "none");

    event->SetDescription("News");
    EXPECT_EQ(TimeText(event->GetNextExecution()), "2024-03-02 00:00:00.000");
    // With the clock back at 7:00, hour 8 is still ahead on the same day.
    SetNow(At("2024-03-01 07:00:00"));
    event->SetHour(Bytes({8}));
    EXPECT_EQ(TimeText(event->GetNextExecution()), "2024-03-01 08:00:00.000");
    // The event would be due at 8:00 but expires at 7:30, so no execution is left.
    event->SetExpiration(At("2024-03-01 07:30:00"));
    EXPECT_EQ(TimeText(event->GetNextExecution()), "none");
    // A zero time means no expiration. It is taken back first so that being disabled is the only
    // reason left for "none".
    event->SetExpiration(TDateTime());
    event->SetEnabled(false);
    EXPECT_EQ(TimeText(event->GetNextExecution()), "none");
}

// The setters drop members out of range without an error and keep the rest. Each set is tried at
// its edges: minutes and seconds end at 59 and hours at 23, while months, days and weekdays start
// at 1, so their 0 goes too.
TEST_F(EventListItemTest, ByteSetsKeepOnlyValidMembers) {
    auto event = NewEvent();
    event->SetMinute(Bytes({0, 60, 75}));
    EXPECT_EQ(ByteSetToStr(event->GetMinute()), "0");
    event->SetHour(Bytes({8, 24, 200}));
    EXPECT_EQ(ByteSetToStr(event->GetHour()), "8");
    event->SetSecond(Bytes({59, 60}));
    EXPECT_EQ(ByteSetToStr(event->GetSecond()), "59");
    event->SetMonth(Bytes({0, 12, 13}));
    EXPECT_EQ(ByteSetToStr(event->GetMonth()), "12");
    event->SetDay(Bytes({0, 31, 32}));
    EXPECT_EQ(ByteSetToStr(event->GetDay()), "31");
    event->SetWeekday(Bytes({0, 7, 8}));
    EXPECT_EQ(ByteSetToStr(event->GetWeekday()), "7");
}

TEST_F(EventListItemTest, OnlyADifferentValueIsAChange) {
    auto event = NewEvent();
    event->SetHour(Bytes({8}));
    event->SetDescription("News");
    // 24 is dropped before the comparison, so {8, 24} equals the {8} already set and nothing is
    // posted.
    EXPECT_EQ(ChangesOf(event, [&] { event->SetHour(Bytes({8, 24})); }), 0);
    EXPECT_EQ(ChangesOf(event, [&] { event->SetDescription("News"); }), 0);
    EXPECT_EQ(ChangesOf(event, [&] { event->SetRunInAutomation(true); }), 0);
    EXPECT_EQ(ChangesOf(event, [&] { event->SetYear(0); }), 0);

    SetNow(At("2024-03-01 09:00:00"));
    // At 9:00 hour 8 has passed and hour 10 is next. The new set and the new due time together
    // make one message.
    EXPECT_EQ(ChangesOf(event, [&] { event->SetHour(Bytes({8, 10})); }), 1);
    EXPECT_EQ(TimeText(event->GetNextExecution()), "2024-03-01 10:00:00.000");
    SetNow(At("2024-03-01 10:30:00"));
    // An edit that leaves the pattern alone still computes the due time anew from the clock: at
    // 10:30 both hours of the day have passed, so it moves to 8:00 of the next day.
    EXPECT_EQ(ChangesOf(event, [&] { event->SetRunInAssist(true); }), 1);
    EXPECT_EQ(TimeText(event->GetNextExecution()), "2024-03-02 08:00:00.000");
    EXPECT_EQ(ChangesOf(event, [&] { event->SetLastExecution(At("2024-03-01 10:00:00")); }), 1);
}

TEST_F(EventListItemTest, AssignCopiesThePatternButNotEnabledOrLastExecution) {
    // Nearly every field gets a number of its own, so a value copied to the wrong field would
    // show. Together they leave a single moment that fits the pattern, 2025-02-03 04:05:06.
    auto source = NewEvent();
    source->SetYear(2025);
    source->SetMonth(Bytes({2}));
    source->SetDay(Bytes({3}));
    source->SetWeekday(Bytes({1, 2}));
    source->SetHour(Bytes({4}));
    source->SetMinute(Bytes({5}));
    source->SetSecond(Bytes({6}));
    source->SetDescription("Top of the hour");
    source->SetRunInAutomation(false);
    source->SetRunInAssist(true);
    source->SetExpiration(At("2025-12-31 00:00:00"));
    source->SetLastExecution(At("2024-02-01 00:00:00"));
    source->SetEnabled(false);
    AddAction(source, "Jingle");

    auto target = NewEvent();
    // The target starts with a last execution and an action of its own: the first must survive
    // Assign, the second must be replaced.
    target->SetLastExecution(At("2024-01-01 12:00:00"));
    AddAction(target, "Old");
    target->Assign(TRef<IPersistentListItem>(source.get()));

    EXPECT_EQ(target->GetYear(), 2025);
    EXPECT_EQ(ByteSetToStr(target->GetMonth()), "2");
    EXPECT_EQ(ByteSetToStr(target->GetDay()), "3");
    EXPECT_EQ(ByteSetToStr(target->GetWeekday()), "1-2");
    EXPECT_EQ(ByteSetToStr(target->GetHour()), "4");
    EXPECT_EQ(ByteSetToStr(target->GetMinute()), "5");
    EXPECT_EQ(ByteSetToStr(target->GetSecond()), "6");
    EXPECT_EQ(target->GetDescription(), "Top of the hour");
    EXPECT_FALSE(target->GetRunInAutomation());
    EXPECT_TRUE(target->GetRunInAssist());
    EXPECT_EQ(TimeText(target->GetExpiration()), "2025-12-31 00:00:00.000");
    // The source is disabled, so this shows that the target kept its own setting.
    EXPECT_TRUE(target->GetEnabled());
    EXPECT_EQ(TimeText(target->GetLastExecution()), "2024-01-01 12:00:00.000");
    ASSERT_EQ(target->GetActions()->GetCount(), 1);
    TRef<IAction> copied = target->GetActions()->GetItem(0);
    EXPECT_EQ(copied->GetTitle(), "Jingle");
    // With an action of its own, a later edit to one event's action does not reach the other's.
    EXPECT_NE(copied.get(), source->GetActions()->GetItem(0).get()) << "the actions are copied, not shared";
    // Monday 2025-02-03 04:05:06
    EXPECT_EQ(TimeText(target->GetNextExecution()), "2025-02-03 04:05:06.000");
}

// Parts at their resting value are left out: year 0, an enabled event, no run in assist, no times
// and no actions. The sets and the description are written even when the description is empty.
TEST_F(EventListItemTest, XmlOfANewEventHoldsTheSetsAndRunInAutomation) {
    EXPECT_EQ(XmlOf(NewEvent()),
              "<Event><Description></Description><Month>1-12</Month><Day>1-31</Day><Weekday>1-7</Weekday>"
              "<Hour>0</Hour><Minute>0</Minute><Second>0</Second><RunInAutomation/></Event>");
}

TEST_F(EventListItemTest, XmlCarriesEveryOptionalPartOnlyWhenSet) {
    auto event = NewEvent();
    event->SetYear(2025);
    event->SetDescription("Hourly <news> & weather");
    // Neighbouring members are joined into a range and single ones stay alone, so this set becomes
    // "1, 3-5, 7".
    event->SetHour(Bytes({1, 3, 4, 5, 7}));
    event->SetRunInAutomation(false);
    event->SetRunInAssist(true);
    event->SetEnabled(false);
    event->SetExpiration(At("2025-06-30 23:59:59"));
    event->SetLastExecution(At("2024-02-29 12:00:00"));
    AddAction(event, "Jingle");
    // The action writes its own element; the event only places it.
    const std::string actionXml = [&] {
        auto document = XmlDocument::Create();
        document->SetDocumentElement(event->GetActions()->GetItem(0)->SaveAsXML(document));
        std::string text = XMLToUTF8Text(document, ofNone);
        return text.substr(text.find("<Action"));
    }();
    // Without the title in it, the comparison below could pass on an action that had lost its
    // content.
    ASSERT_NE(actionXml.find("Jingle"), std::string::npos) << actionXml;
    const std::string xml = XmlOf(event);
    EXPECT_EQ(xml,
              "<Event Enabled=\"false\"><Description>Hourly &lt;news&gt; &amp; weather</Description>"
              "<Year>2025</Year><Month>1-12</Month><Day>1-31</Day><Weekday>1-7</Weekday>"
              "<Hour>1, 3-5, 7</Hour><Minute>0</Minute><Second>0</Second><RunInAssist/>"
              "<Expiration>2025-06-30 23:59:59</Expiration>"
              "<LastExecution>2024-02-29 12:00:00</LastExecution>"
              "<ActionList>" + actionXml + "</ActionList></Event>");

    // The round trip also covers what is stored by absence: RunInAutomation has no element here
    // and must come back as false, although a new event has it on.
    auto again = FromXML(xml);
    EXPECT_EQ(XmlOf(again), xml) << "save, load, save gives the same text";
    EXPECT_EQ(again->GetActions()->GetCount(), 1);
}

TEST_F(EventListItemTest, LoadingReadsWhatTheFileSays) {
    auto event = FromXML("<Event><Hour>1, 3-5, 30</Hour><Expiration>soon</Expiration></Event>");
    EXPECT_FALSE(event->GetRunInAutomation()) << "an absent element means false in a file";
    EXPECT_FALSE(event->GetRunInAssist());
    EXPECT_TRUE(event->GetEnabled()) << "a missing attribute enables";
    // 30 fits the text format but is no hour, so it is dropped as in the setter.
    EXPECT_EQ(ByteSetToStr(event->GetHour()), "1, 3-5");
    EXPECT_EQ(event->GetExpiration().Value, 0.0) << "an unreadable time is 0";

    // Loading into an event that has actions and both flags starts from a cleared list.
    AddAction(event, "Old");
    event->SetRunInAutomation(true);
    event->SetRunInAssist(true);
    // The second load shows both rules at once: the flags and the action list are set back by
    // their absence, while the hours keep the value of the load before.
    event->LoadFromXML(LoadXMLString("<Event><RunInAssist/></Event>")->DocumentElement());
    EXPECT_FALSE(event->GetRunInAutomation());
    EXPECT_TRUE(event->GetRunInAssist());
    EXPECT_EQ(event->GetActions()->GetCount(), 0);
    EXPECT_EQ(ByteSetToStr(event->GetHour()), "1, 3-5") << "fields the file does not name stay";

    // The clock is set before the load, which computes the due time: at 2:00, hour 4 is still to
    // come on the same day.
    SetNow(At("2024-03-01 02:00:00"));
    event = FromXML("<Event Enabled=\"true\"><Hour>4</Hour></Event>");
    EXPECT_EQ(TimeText(event->GetNextExecution()), "2024-03-01 04:00:00.000")
        << "a load computes the next execution";
}

TEST_F(EventListItemTest, MalformedTextsFailTheLoad) {
    // FAIL leaves the test by returning, not by throwing, so the handler cannot hide a load that
    // went through.
    try {
        // A range has to end above its start; a single hour is written as "5".
        FromXML("<Event><Hour>5-5</Hour></Event>");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid ByteSet Format");
    }
    try {
        FromXML("<Event><Year>x</Year></Event>");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
    // 300 does not fit a byte and fails the load, unlike the hour 30 above, which fits and is only
    // dropped.
    EXPECT_THROW(FromXML("<Event><Minute>300</Minute></Event>"), ERangeError);
}

TEST_F(EventListItemTest, ValueTreeHoldsThePropertiesAndTheSetsAsTexts) {
    SetNow(At("2024-03-01 10:00:00"));
    auto event = NewEvent();
    event->SetHour(Bytes({6, 7, 8}));
    event->SetDescription("Morning");
    AddAction(event, "Jingle");
    TRef<IPersistentObject> tree = event->Save();
    // The event is stored without its class, so the reader must already know what to create, as
    // the copy below does.
    EXPECT_FALSE(tree->FindValue("Class"));
    EXPECT_EQ(tree->FindString("Hour", "?"), "6-8");
    EXPECT_EQ(tree->FindString("Month", "?"), "1-12");
    EXPECT_EQ(tree->FindString("Description", "?"), "Morning");
    // Unlike the XML, the tree names values that are still at their defaults, such as Year and
    // LastExecution.
    for (const char* name : {"Year", "Expiration", "LastExecution", "Actions", "NextExecution",
                             "RunInAutomation", "RunInAssist", "Enabled", "Day", "Weekday",
                             "Minute", "Second"})
        EXPECT_TRUE(tree->FindValue(name)) << name;

    auto copy = NewEvent();
    // At 10:00 the hours 6 to 8 have passed, so the copy comes due at 6:00 on the next day.
    copy->Load(tree);
    EXPECT_EQ(ByteSetToStr(copy->GetHour()), "6-8");
    EXPECT_EQ(copy->GetDescription(), "Morning");
    EXPECT_EQ(copy->GetActions()->GetCount(), 1);
    EXPECT_EQ(TimeText(copy->GetNextExecution()), "2024-03-02 06:00:00.000");

    // The same tree with every value but the hours, loaded into the copy that already has 6-8.
    TRef<IPersistentObject> withoutHour = CreatePersistentObject();
    for (int32_t i = 0; i < tree->GetCount(); ++i)
        if (tree->GetName(i) != "Hour") withoutHour->Add(tree->GetName(i), tree->GetValueFromIndex(i));
    copy->Load(withoutHour);
    // Without hours no time can match. The tree still holds the NextExecution that was saved, so
    // "none" also shows that the due time is computed from the pattern and not taken from the
    // tree.
    EXPECT_TRUE(copy->GetHour().none()) << "a missing set loads empty";
    EXPECT_EQ(TimeText(copy->GetNextExecution()), "none");
}

// Reads the JSON with a separate tool, so an error made alike in writing and reading would still
// be found.
TEST_F(EventListItemTest, ValueTreeJsonReadsWithJq) {
    KESTROVA_REQUIRE_TOOL("jq");
    auto event = NewEvent();
    // Both characters must be escaped in JSON. jq -r prints the plain string and adds a line
    // break, hence the "\n" at the end of the expected texts.
    event->SetDescription("Quote \" and backslash \\");
    event->SetMinute(Bytes({0, 15, 30, 45}));
    TTempFolder folder;
    const std::string file = folder.File("event.json");
    WriteBytes(file, TRef<IPersistentStorage>(event->Save().get())->AsJSon(true, false));
    const TToolResult minute = RunTool("jq -r .Minute " + ShellQuote(file));
    EXPECT_EQ(minute.exitCode, 0);
    EXPECT_EQ(minute.output, "0, 15, 30, 45\n");
    EXPECT_EQ(RunTool("jq -r .Description " + ShellQuote(file)).output, "Quote \" and backslash \\\n");
}

} // namespace
} // namespace kestrova::test
