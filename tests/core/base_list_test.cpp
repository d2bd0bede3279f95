/*
 * Checks the common list behaviour on a logging list: inserting, removing, moving, assigning,
 * searching and the errors for bad indexes. The lists are filled with named items, so the order
 * after an operation can be compared as a row of names. A deletion can be refused by an item's
 * keep flag or by the list's refuse callback, and several tests depend on what is left afterwards.
 * Where change messages matter, the list is observed first, then changed, and the messages are
 * read up to a marker. That marker also lets a test show that nothing was posted.
 */
#include "list_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrova::test {
namespace {

using TNames = std::vector<std::string>;

// Offers five items whose names match their variables, so the expected name lists read like the
// lists built from the variables.
class BaseList : public TListFixture {
protected:
    void SetUp() override {
        TListFixture::SetUp();
        a = Item("a"), b = Item("b"), c = Item("c"), d = Item("d"), e = Item("e");
    }
    TRef<TTestObject> a, b, c, d, e;
};

// offsetPastEnd is added to the target's count: 0 inserts exactly at the end, 3 well beyond it.
// Both have to append.
struct TInsertListCase {
    int32_t offsetPastEnd;
    bool withMetadata;
};

class BaseListInsertList : public BaseList,
                           public ::testing::WithParamInterface<TInsertListCase> {};

// The target has two items, so the index is 2 or 5, and c and d land at 2 and 3 either way. An
// index past the end is no error for InsertList, unlike for Insert.
TEST_P(BaseListInsertList, AtOrPastTheEndAppendsTheWholeList) {
    auto target = ListOf({a, b}, true);
    auto source = ListOf({c, d}, true);
    // Marks the metadata of c, which is found at index 2 of the target after the insertion.
    Supports<TTestObject>(source->GetListItemMetadata(0))->SetValue(7);
    target->InsertList(target->GetCount() + GetParam().offsetPastEnd, TRef<IBaseList>(source.get()),
                       GetParam().withMetadata);
    EXPECT_EQ(Names(target), (TNames{"a", "b", "c", "d"}));
    auto metadata = Supports<TTestObject>(target->GetListItemMetadata(2));
    ASSERT_TRUE(metadata);
    // The target has its own metadata object in both cases. withMetadata decides only whether the
    // source's value 7 is copied into it or it stays at 0.
    EXPECT_NE(metadata.get(), Supports<TTestObject>(source->GetListItemMetadata(0)).get());
    EXPECT_EQ(metadata->Value(), GetParam().withMetadata ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BaseListInsertList,
                         ::testing::Values(TInsertListCase{0, false}, TInsertListCase{0, true},
                                           TInsertListCase{3, false}, TInsertListCase{3, true}));

// Inserting each source item at the fixed index 1 would give a, d, c, b; the index has to advance
// with the items.
TEST_F(BaseList, InsertListInsideKeepsTheSourceOrder) {
    auto target = ListOf({a, b});
    auto source = ListOf({c, d});
    target->InsertList(1, TRef<IBaseList>(source.get()), false);
    EXPECT_EQ(Names(target), (TNames{"a", "c", "d", "b"}));
}

TEST_F(BaseList, RemoveTakesEveryOccurrence) {
    auto list = ListOf({a, b, a});
    list->Remove(Unknown(a));
    EXPECT_EQ(Names(list), (TNames{"b"}));
}

TEST_F(BaseList, RemoveStopsAtTheFirstRefusal) {
    auto list = ListOf({a, b, a, a});
    int deletions = 0;
    // Refuses the second deletion and counts the attempts. The first a goes, the next one is
    // refused, and the last is not tried, so the count stays at 2.
    list->refuse = [&](const IBaseList::TItem&) { return ++deletions == 2; };
    list->Remove(Unknown(a));
    EXPECT_EQ(Names(list), (TNames{"b", "a", "a"}));
    EXPECT_EQ(deletions, 2);
}

// A caller learns of the refusal from the result false. Observers get the content change all the
// same, so a LIST_CHANGE message is no proof that the items differ.
TEST_F(BaseList, RefusedDeleteLeavesTheListButStillReportsAChange) {
    auto list = ListOf({a, b});
    a->keep = true;
    Observe(list.get());
    EXPECT_FALSE(list->Delete(0));
    EXPECT_EQ(Names(list), (TNames{"a", "b"}));
    // Read before the second Delete, so the single message belongs to the refused one.
    auto received = ReceivedUpToMarker(list.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "LIST_CHANGE");
    EXPECT_EQ(received[0].data[0].VarType(), TVarType::vtLongWord);
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdBLContent);
    EXPECT_TRUE(list->Delete(1));
    EXPECT_EQ(Names(list), (TNames{"a"}));
}

TEST_F(BaseList, ClearKeepsExactlyTheRefusedItemsInOrder) {
    auto list = ListOf({a, b, c, d, e});
    b->keep = d->keep = true;
    list->Clear();
    EXPECT_EQ(Names(list), (TNames{"b", "d"}));
    // The log shows the indexes moving: a leaves 0, b stays there, so c and then d are tried at 1,
    // and e at 2 behind the kept d. "deleting" is logged for every attempt, "deleted" only for
    // those that succeed.
    EXPECT_EQ(list->log, (TNames{"deleting a@0", "deleted a@0", "deleting b@0", "deleting c@1",
                                 "deleted c@1", "deleting d@1", "deleting e@2", "deleted e@2"}));
}

TEST_F(BaseList, ClearOfAnEmptyListPostsNothing) {
    auto list = List();
    Observe(list.get());
    list->Clear();
    // The update count is back at zero, so the early way out leaves no update open.
    EXPECT_EQ(list->GetUpdateState(), 0);
    EXPECT_TRUE(ReceivedUpToMarker(list.get()).empty());
}

TEST_F(BaseList, MoveToItsOwnPlaceStillCountsAsAChange) {
    auto list = ListOf({a, b, c});
    Observe(list.get());
    list->Move(0, 0);
    auto received = ReceivedUpToMarker(list.get());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, "LIST_CHANGE");
    EXPECT_EQ(received[0].data[0].AsLongWord(), cdBLContent);
}

// The target index counts after the item has been taken out: without a the list is b, c, and index
// 2 is its end. The metadata object travels with the item, and the log shows one move rather than
// a deletion and an insertion.
TEST_F(BaseList, MoveTakesAnIndexInTheListWithoutTheItem) {
    auto list = ListOf({a, b, c}, true);
    auto metadataA = list->GetListItemMetadata(0);
    list->Move(0, 2);
    EXPECT_EQ(Names(list), (TNames{"b", "c", "a"}));
    EXPECT_EQ(list->GetListItemMetadata(2).get(), metadataA.get());
    EXPECT_EQ(list->log, (TNames{"moving a@0>2"}));
}

// Assign replaces the old content c. The metadata value 5 is copied, but into a separate object,
// so later changes to one list's metadata do not show in the other.
TEST_F(BaseList, AssignCopiesTheSourceMetadataIntoOwnObjects) {
    auto source = ListOf({a, b}, true);
    Supports<TTestObject>(source->GetListItemMetadata(1))->SetValue(5);
    auto target = ListOf({c}, true);
    target->Assign(TRef<IBaseList>(source.get()));
    EXPECT_EQ(Names(target), (TNames{"a", "b"}));
    auto metadata = Supports<TTestObject>(target->GetListItemMetadata(1));
    EXPECT_NE(metadata.get(), Supports<TTestObject>(source->GetListItemMetadata(1)).get());
    EXPECT_EQ(metadata->Value(), 5);
}

TEST_F(BaseList, CreateEmptyMakesAListOfTheSameClass) {
    auto list = ListOf({a});
    auto empty = list->CreateEmpty();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_TRUE(Supports<TLoggingList>(empty));
}

// An interface that plain test objects lack, so a search by its GUID has something to tell items
// apart by. The virtual base keeps a single IInterface in a class that inherits it twice.
class ITestMarker : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{0F3C1B7E-5D2A-4B8E-9C61-7A2D4E5F6B10}");
};

class TMarkedObject : public TTestObject, public ITestMarker {
    KESTROVA_CLASS(TMarkedObject)
public:
    using TTestObject::TTestObject;
};
KESTROVA_CLASS_IMPL(TMarkedObject)

TEST_F(BaseList, FindItemByGUIDCountsOnlySupportingItems) {
    TInterfaceRegistry::Register<ITestMarker>();
    auto marked1 = New<TMarkedObject>(Inst(), "m1");
    auto marked2 = New<TMarkedObject>(Inst(), "m2");
    auto list = List();
    list->Add(Unknown(a));
    list->Add(TRef<IInterface>(marked1.get()));
    list->Add(Unknown(b));
    list->Add(TRef<IInterface>(marked2.get()));
    // The index counts only matching items. In a, m1, b, m2 the match 0 is m1 at list index 1,
    // match 1 is m2 at list index 3, and match 2 does not exist.
    EXPECT_EQ(list->FindItemByGUID(ITestMarker::IID, 0).get(),
              static_cast<IInterface*>(marked1.get()));
    EXPECT_EQ(list->FindItemByGUID(ITestMarker::IID, 1).get(),
              static_cast<IInterface*>(marked2.get()));
    EXPECT_THROW(list->FindItemByGUID(ITestMarker::IID, 2), EListError);
}

TEST_F(BaseList, FindItemByGUIDWithoutSupportingItemRaisesNoSuchItem) {
    TInterfaceRegistry::Register<ITestMarker>();
    auto list = ListOf({a, b});
    try {
        list->FindItemByGUID(ITestMarker::IID, 0);
        FAIL() << "no exception";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "No such item");
    }
}

// One operation called with a bad index. The operation's name also becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct TIndexErrorCase {
    const char* operation;
    std::function<void(TLoggingList&, const IBaseList::TItem&)> call;
};

class BaseListIndexErrors : public BaseList,
                            public ::testing::WithParamInterface<TIndexErrorCase> {};

// Each case passes 3 to a list of two items, because the expected message quotes the index. A
// failed operation must leave the items as they were.
TEST_P(BaseListIndexErrors, RaiseTheListIndexErrorAndCloseTheBracket) {
    auto list = ListOf({a, b});
    try {
        GetParam().call(*list, Unknown(c));
        FAIL() << "no exception";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (3)");
    }
    EXPECT_EQ(Names(list), (TNames{"a", "b"}));
    std::atomic<bool> locked{false};
    // BeginUpdate is tried from a second thread, since the thread that got the exception might
    // simply enter its own lock again. If the failed operation had left the lock held, the join
    // would never return.
    std::thread other([&] {
        list->BeginUpdate();
        locked = true;
        list->EndUpdate();
    });
    other.join();
    EXPECT_TRUE(locked);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BaseListIndexErrors,
    ::testing::Values(
        TIndexErrorCase{"Insert",
                        [](TLoggingList& l, const IBaseList::TItem& x) { l.Insert(3, x); }},
        TIndexErrorCase{"Move", [](TLoggingList& l, const IBaseList::TItem&) { l.Move(3, 0); }},
        TIndexErrorCase{"MoveTo", [](TLoggingList& l, const IBaseList::TItem&) { l.Move(0, 3); }},
        TIndexErrorCase{"Delete", [](TLoggingList& l, const IBaseList::TItem&) { l.Delete(3); }},
        TIndexErrorCase{"GetListItem",
                        [](TLoggingList& l, const IBaseList::TItem&) { l.GetListItem(3); }},
        TIndexErrorCase{
            "GetListItemMetadata",
            [](TLoggingList& l, const IBaseList::TItem&) { l.GetListItemMetadata(3); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.operation); });

TEST_F(BaseList, NegativeIndexRaisesToo) {
    auto list = ListOf({a});
    EXPECT_THROW(list->Insert(-1, Unknown(b)), EListError);
    EXPECT_THROW(list->Delete(-1), EListError);
}

} // namespace
} // namespace kestrova::test
