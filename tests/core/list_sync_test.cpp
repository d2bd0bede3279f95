/*
 * Checks that syncing a list to a source makes only the edits needed, in a fixed order of hooks,
 * and copes with items that refuse deletion. Lists are built from short strings, and the fixture
 * hands out one object per letter, so the list and its source share items and can be matched by
 * identity. The hook log is emptied once a list is built, so it shows only what Sync did.
 */
#include "list_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrova::test {
namespace {

using TNames = std::vector<std::string>;

// Lists are written as strings of one-letter item names; upper case marks an item the list
// refuses to delete.
class ListSync : public TListFixture {
protected:
    TRef<TTestObject> Named(char name) {
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(name)));
        auto& item = items[lower];
        if (!item)
            item = Item(std::string(1, lower));
        // The mark is never taken back and sits on the shared object, so one upper-case letter
        // makes the item refuse deletion wherever it occurs in the test.
        if (name != lower)
            item->keep = true;
        return item;
    }
    TRef<TLoggingList> Make(const std::string& names, bool withMetadata = false) {
        std::vector<TRef<TTestObject>> list;
        for (char name : names)
            list.push_back(Named(name));
        return ListOf(list, withMetadata);
    }
    std::string Joined(const TRef<TLoggingList>& list) {
        std::string text;
        for (const auto& name : Names(list))
            text += name;
        return text;
    }

    std::map<char, TRef<TTestObject>> items;
};

TEST_F(ListSync, IdenticalSourceCallsNoHook) {
    auto list = Make("abcd");
    list->Sync(TRef<IBaseList>(Make("abcd").get()), false);
    EXPECT_EQ(Joined(list), "abcd");
    EXPECT_TRUE(list->log.empty());
}

TEST_F(ListSync, EmptySourceDeletesEverything) {
    auto list = Make("abc");
    list->Sync(TRef<IBaseList>(List().get()), false);
    EXPECT_EQ(list->GetCount(), 0);
    // Every deletion is at index 0 because the remaining items move up after each one.
    EXPECT_EQ(list->log, (TNames{"deleting a@0", "deleted a@0", "deleting b@0", "deleted b@0",
                                 "deleting c@0", "deleted c@0"}));
}

TEST_F(ListSync, MinimalEditsLeaveCommonItemsUntouched) {
    auto list = Make("abcd", true);
    Observe(list.get());
    auto metadataB = list->GetListItemMetadata(1);
    auto metadataD = list->GetListItemMetadata(3);
    list->Sync(TRef<IBaseList>(Make("bade").get()), false);
    EXPECT_EQ(Joined(list), "bade");
    // The common part is "bd". Deleting a gives "bcd", deleting c at 1 gives "bd", inserting a at
    // 1 gives "bad" and inserting e at 3 gives "bade". Each index refers to the list as it stands
    // at that step.
    EXPECT_EQ(list->log,
              (TNames{"deleting a@0", "deleted a@0", "deleting c@1", "deleted c@1", "inserting a@1",
                      "inserted a@1", "inserting e@3", "inserted e@3"}));
    // The same metadata objects, now at 0 and 2, prove that b and d were not deleted and inserted
    // again.
    EXPECT_EQ(list->GetListItemMetadata(0).get(), metadataB.get());
    EXPECT_EQ(list->GetListItemMetadata(2).get(), metadataD.get());

    // b is still observed: its change reaches the list's observer.
    ReceivedUpToMarker(list.get());
    // The messages of the sync itself were drained just above, so the next one to arrive should
    // come from changing b.
    const size_t before = recorder.Count();
    items['b']->SetValue(3, 2);
    ASSERT_TRUE(recorder.WaitFor(before + 1));
    auto last = recorder.Received().back();
    EXPECT_EQ(last.type, "LIST_ITEMCHANGE");
    EXPECT_EQ(last.data[0].AsInt64(), items['b']->GetObjectID());
}

TEST_F(ListSync, WithMetadataCopiesTheSourceMetadataOfInsertedItems) {
    auto list = Make("ab", true);
    auto source = Make("acb", true);
    // Metadata made for a new item starts at 0, so a 9 in the synced list can only have been
    // copied from the source.
    Supports<TTestObject>(source->GetListItemMetadata(1))->SetValue(9);
    list->Sync(TRef<IBaseList>(source.get()), true);
    EXPECT_EQ(Joined(list), "acb");
    EXPECT_EQ(Supports<TTestObject>(list->GetListItemMetadata(1))->Value(), 9);
}

struct TRefusalCase {
    const char* list; // upper case: refused
    const char* source;
    const char* expected;
};

class ListSyncRefusals : public ListSync, public ::testing::WithParamInterface<TRefusalCase> {};

// A refused item stays; the list still holds every source item in source order around it.
TEST_P(ListSyncRefusals, KeepTheRefusedItemAndEverySourceItemInOrder) {
    auto list = Make(GetParam().list);
    auto source = Make(GetParam().source);
    EXPECT_NO_THROW(list->Sync(TRef<IBaseList>(source.get()), false));
    EXPECT_EQ(Joined(list), GetParam().expected);
}

// In "abCd" against "bade", a is deleted, c refuses and stays between b and d, then a goes back in
// before c and e at the end, giving "bacde". In "AbA" both ends are the same refusing item: the
// last two entries match the source and the first one simply remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSyncRefusals,
    ::testing::Values(TRefusalCase{"abCd", "bade", "bacde"}, TRefusalCase{"aBC", "", "bc"},
                      TRefusalCase{"Abc", "bxc", "abxc"}, TRefusalCase{"abcD", "xyab", "xyabd"},
                      TRefusalCase{"AbA", "ba", "aba"}, TRefusalCase{"aXbYc", "bzc", "xbzyc"}));

} // namespace
} // namespace kestrova::test
