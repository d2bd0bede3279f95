/*
 * Checks how the declared properties of an object are written to a tree of named members and read
 * back from it. The tests get a tree from Save or build one by hand with Tree(), load it into an
 * item and compare the getters. Two local classes extend the inherited property table, one with an
 * enumeration that the writer rejects and one with a list that has a getter but no setter. Member
 * order matters throughout, because it decides what has already been written or read when an error
 * stops the work half way.
 */
#include "core/player_enums.h"
#include "persistent_test_support.h"

#include <gtest/gtest.h>

namespace kestrova::test {

// A TTestItem that also declares a player state, an enumeration that cannot be streamed.
namespace with_state {
// Shares its short name with the base and is kept apart by the namespace alone, so the error text
// checked further down reads TTestItem.State.
class TTestItem : public test::TTestItem {
    KESTROVA_CLASS(TTestItem)
    KESTROVA_PROPERTIES()
public:
    using test::TTestItem::TTestItem;
    TPlayerState GetState() { return psStopped; }
    void SetState(TPlayerState) {}
};
KESTROVA_CLASS_IMPL(TTestItem)
const TPropertyTable& TTestItem::Properties() {
    // Built once, on the first call. Linking to the base's table makes the inherited properties
    // stream along with State, and the type name given here is the one shown in brackets in the
    // error text.
    static const TPropertyTable table(
        &test::TTestItem::Properties(),
        {Property<TTestItem>("State", &TTestItem::GetState, &TTestItem::SetState)
             .WithTypeName("TPlayerState")});
    return table;
}
} // namespace with_state

// An item holding a stored list in a read-only interface property.
class TListHolder : public TTestItem {
    KESTROVA_CLASS(TListHolder)
    KESTROVA_PROPERTIES()
public:
    using TTestItem::TTestItem;
    // Null until a test assigns it; the last test relies on that.
    TRef<IPersistentList> list;
    TRef<IPersistentList> GetActions() { return list; }
};
KESTROVA_CLASS_IMPL(TListHolder)
const TPropertyTable& TListHolder::Properties() {
    // Without a setter, loading cannot swap the list for another one and has to fill the object
    // that the getter returns.
    static const TPropertyTable table(&TTestItem::Properties(),
                                      {Property<TListHolder>("Actions", &TListHolder::GetActions)});
    return table;
}

namespace {

// Keeps the tree's own index order, so comparing the result checks the order of the members as
// well as their presence.
std::vector<std::string> MemberNames(const TRef<IPersistentObject>& tree) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < tree->GetCount(); ++i)
        names.push_back(tree->GetName(i));
    return names;
}

class PropertyStreaming : public TPersistentFixture {
protected:
    TRef<IPersistentObject> Tree() { return CreatePersistentObject(); }
};

TEST(PropertyNameOrder, UpperCasedByteByByteWithTheShorterPrefixFirst) {
    struct TCase {
        const char* a;
        const char* b;
    };
    // The last pair shows why the direction of the case folding matters: in upper case "B" (0x42)
    // sorts before "_" (0x5F), while in lower case "b" (0x62) would sort after it.
    for (auto [a, b] : {TCase{"AB", "ABC"}, TCase{"ab", "AC"}, TCase{"Duration", "Timing"},
                        TCase{"timing", "Title"}, TCase{"ab", "A_B"}}) {
        EXPECT_TRUE(PropertyNameLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(PropertyNameLess(b, a)) << b << " < " << a;
    }
    // Names that differ only in case are equivalent: neither is less than the other.
    EXPECT_FALSE(PropertyNameLess("Title", "TITLE"));
    EXPECT_FALSE(PropertyNameLess("TITLE", "Title"));
}

TEST_F(PropertyStreaming, MembersFollowClassInNameOrder) {
    auto item = NewItem("Song");
    EXPECT_EQ(MemberNames(item->Save()),
              (std::vector<std::string>{"Class", "Counter", "Created", "Duration", "Enabled",
                                        "Flags", "ItemType", "Position", "Timing", "Title"}));
}

TEST_F(PropertyStreaming, ValuesRoundTripInTheirStoredForms) {
    auto item = NewItem("Song");
    item->SetDuration(183.25);
    item->SetTiming(timSoft);
    // The stored text ends at whole seconds, so the 750 ms are lost and the copy below is expected
    // to have 0 ms.
    item->SetCreated(EncodeDateTime(TDateTimeParts{2024, 3, 1, 12, 0, 0, 750}));
    // The largest unsigned 32-bit value is stored as the signed number with the same bits, -1, and
    // has to become 4294967295 again on loading.
    item->SetFlags(4294967295u);
    item->SetPosition(7);
    item->SetEnabled(true);
    item->SetItemType(pitJingle);
    auto tree = item->Save();
    EXPECT_EQ(tree->FindString("Class", ""), "TestItem");
    EXPECT_EQ(tree->FindString("Created", "?"), "2024-03-01T12:00:00");
    EXPECT_EQ(tree->FindInteger("Flags", 0), -1);
    EXPECT_EQ(tree->FindString("Timing", ""), "Soft");
    EXPECT_EQ(tree->FindString("ItemType", ""), "Jingle");
    EXPECT_EQ(tree->FindBoolean("Enabled", false), true);
    EXPECT_EQ(tree->FindNumber("Duration", 0), 183.25);

    auto copy = New<TTestItem>(Inst());
    copy->Load(tree);
    EXPECT_EQ(copy->GetTitle(), "Song");
    EXPECT_EQ(copy->GetDuration(), 183.25);
    EXPECT_EQ(copy->GetTiming(), timSoft);
    EXPECT_EQ(copy->GetCreated(), EncodeDateTime(TDateTimeParts{2024, 3, 1, 12, 0, 0, 0}));
    EXPECT_EQ(copy->GetFlags(), 4294967295u);
    EXPECT_EQ(copy->GetPosition(), 7);
    EXPECT_TRUE(copy->GetEnabled());
    EXPECT_EQ(copy->GetItemType(), pitJingle);
}

TEST_F(PropertyStreaming, ZeroDateTimeIsTheEmptyText) {
    auto item = NewItem("Song");
    // The item gets a date first so that the load has something to clear; the tree comes from a
    // second item that was never given one.
    item->SetCreated(TDateTime(45000));
    auto tree = NewItem("Song")->Save();
    EXPECT_EQ(tree->FindString("Created", "?"), "");
    item->Load(tree);
    EXPECT_EQ(item->GetCreated(), TDateTime(0));
}

TEST_F(PropertyStreaming, UnknownNamesGiveTheFirstValue) {
    auto item = NewItem("Song");
    item->SetTiming(timHard);
    item->SetItemType(pitNews);
    // Names are matched with their case, so "music" and "soft" are unknown. They raise nothing and
    // replace the values set before with the first of each enumeration.
    item->Load(Tree()->SetString("ItemType", "music")->SetString("Timing", "soft"));
    EXPECT_EQ(item->GetItemType(), pitUnknown);
    EXPECT_EQ(item->GetTiming(), timNormal);
    item->Load(Tree()->SetString("Timing", "Soft"));
    EXPECT_EQ(item->GetTiming(), timSoft);
}

TEST_F(PropertyStreaming, MissingMembersGiveDefaultsOrLeaveTheValue) {
    auto item = NewItem("Song", 12);
    item->SetPosition(5);
    item->SetDuration(3);
    item->options = 3;
    // Loading an empty tree still changes the item: title and duration are reset although no
    // member names them. The field options is not a declared property, so it is neither read nor
    // written.
    item->Load(Tree());
    EXPECT_EQ(item->GetPosition(), -1); // declared default
    EXPECT_EQ(item->GetCounter(), 12);  // no declared default
    EXPECT_EQ(item->GetTitle(), "");
    EXPECT_EQ(item->GetDuration(), 0);
    EXPECT_EQ(item->options, 3);
    EXPECT_FALSE(item->Save()->FindValue("Options"));
}

TEST_F(PropertyStreaming, AnEnumerationOutsideTheStoredThreeCannotBeWritten) {
    auto item = New<with_state::TTestItem>(Inst());
    auto tree = Tree();
    try {
        // Called directly instead of through Save, so the partly filled tree stays in the test's
        // hands after the exception. State sorts after Position and before Timing, hence Timing
        // and Title are missing below; Class is missing because this function does not add it.
        WriteStreamableProperties(*item, tree);
        FAIL() << "no exception";
    } catch (const EMessage& error) {
        EXPECT_STREQ(error.what(), "Cannot handle TTestItem.State (TPlayerState)");
    }
    EXPECT_EQ(MemberNames(tree),
              (std::vector<std::string>{"Counter", "Created", "Duration", "Enabled", "Flags",
                                        "ItemType", "Position"}));
    item->SetTitle("kept");
    // Reading is more lenient than writing: a State member in the tree raises nothing.
    EXPECT_NO_THROW(ReadStreamableProperties(*item, Tree()->SetInteger("State", 2)));
}

TEST_F(PropertyStreaming, ReadingErrorsStopAtTheFaultyMember) {
    auto item = NewItem("Song");
    // Counter takes signed 32-bit values: 2147483648 is one above the range and -2147483649 one
    // below it, while -2147483648 still fits.
    EXPECT_THROW(item->Load(Tree()->SetInteger("Counter", 2147483648LL)), ERangeError);
    EXPECT_THROW(item->Load(Tree()->SetInteger("Counter", -2147483649LL)), ERangeError);
    item->Load(Tree()->SetInteger("Counter", -2147483648LL));
    EXPECT_EQ(item->GetCounter(), -2147483648LL);
    // Counter and Created come before Enabled: they are read before the error.
    item->SetTitle("before");
    // A failed load is not rolled back. Counter already has its new value 4, while Title, which
    // sorts after Enabled, was not reached and keeps its text.
    EXPECT_THROW(item->Load(Tree()->SetString("Enabled", "yes")->SetInteger("Counter", 4)),
                 EIntfCastError);
    EXPECT_EQ(item->GetCounter(), 4);
    EXPECT_EQ(item->GetTitle(), "before");
    // An enumeration has to be stored by name; a number is refused and not taken as the position
    // of a value.
    EXPECT_THROW(item->Load(Tree()->SetInteger("Timing", 1)), EIntfCastError);
}

TEST_F(PropertyStreaming, AnInterfacePropertyIsAddedAndLoadedInPlace) {
    auto holder = New<TListHolder>(Inst());
    auto list = NewList({"a", "b"});
    // A second reference to the same list, so the test can watch through its own variable what
    // loading does to it.
    holder->list = TRef<IPersistentList>(list.get());
    auto tree = holder->Save();
    TRef<IPersistentObject> actions = tree->FindValue("Actions")->AsObject();
    TRef<IPersistentArray> items;
    ASSERT_TRUE(actions->FindArray("Items", items));
    EXPECT_EQ(items->GetCount(), 2);

    // Writing adds members and does not replace them, so a name that is already in the tree
    // raises.
    auto clash = Tree()->SetString("Actions", "written before");
    try {
        WriteStreamableProperties(*holder, clash);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Item already exists: Actions");
    }

    // Loading replaces the entries: appending would give a, b, a, b. Seeing the result through the
    // test's own reference shows that the list object stayed the same.
    holder->Load(tree);
    EXPECT_EQ(Titles(*list), (std::vector<std::string>{"a", "b"}));
    // A missing member empties the list instead of leaving it as it was.
    holder->Load(Tree());
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(PropertyStreaming, AnEmptyInterfacePropertyCannotBeWritten) {
    // The list was never assigned, so the getter returns null. Save raises for it and does not
    // just leave the member out.
    auto holder = New<TListHolder>(Inst());
    try {
        holder->Save();
        FAIL() << "no exception";
    } catch (const EMessage& error) {
        EXPECT_STREQ(error.what(), "Cannot handle TListHolder.Actions (IInterface)");
    }
}

} // namespace
} // namespace kestrova::test
