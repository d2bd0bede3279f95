// The actions that run action lists of their own (ordinary and as emergency actions) and the
// action that does nothing: how they run inside lists and how they are stored.
#include "action_fixture.h"
#include "core/base_action_list.h"
#include "playout/action_list_actions.h"

namespace kestrova::test {
namespace {

// Runs real lists and judges them by two traces: the titles the test actions leave in
// TActionJournal, in the order they ran, and the error entries in the instance's log. A container
// leaves no title of its own, so only its nested actions appear.
class ActionListActionsTest : public RegisteredActionsFixture {
protected:

    // Returns the concrete type, so a test can reach both the action's own settings and the held
    // list. The nested actions keep the order given.
    template <class T = TActionListAction>
    TRef<T> Container(const std::vector<TRef<IAction>>& nested, const std::string& title = {}) {
        TRef<T> container = NewAction<T>(title);
        for (const auto& action : nested)
            container->GetActionList()->Add(IBaseList::TItem(action.get()));
        return container;
    }
    // Gives every kind the same static type, so that different kinds can stand in one braced list
    // or in both branches of a conditional.
    template <class T> TRef<IAction> A(const std::string& title) {
        return TRef<IAction>(NewAction<T>(title).get());
    }
    std::vector<std::string> ErrorMessages() {
        std::vector<std::string> lines;
        for (const auto& entry : Log())
            if (entry.category == lcError)
                lines.push_back(entry.message);
        return lines;
    }
};

TEST_F(ActionListActionsTest, TheHeldListRunsWithTheCallersPlaylistAndBothOffsets) {
    TRef<TActionListAction> container = Container({A<TTestCountAction>("inner")});
    container->SetTimeOffset(10);
    container->SetPlaylist(3); // the list's own runs are told the caller's playlist
    // The arguments are the playlist and then the time offset. The inner action gets 10 + 5 = 15
    // as its offset, but playlist 1 from this call and not the 3 set on the container.
    NewList({TRef<IAction>(container.get())})->Execute(1, 5);
    const auto runs = TActionJournal::Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "inner");
    EXPECT_EQ(runs[0].timeOffset, 15);
    EXPECT_EQ(runs[0].playlist, 1);
    EXPECT_EQ(container->GetCaption(), "Work an action list");
}

// The failing action makes its own list skip the next ordinary action and run the emergency one.
// To the outer list the container has succeeded, so "B" runs and the outer emergency action does
// not.
TEST_F(ActionListActionsTest, ANestedFailureStaysInsideTheNestedList) {
    TRef<TActionListAction> container =
        Container({A<TTestFailAction>("nested fails"), A<TTestCountAction>("nested skipped"),
                   A<TTestEmergencyAction>("nested emergency")});
    TRef<IActionList> outer = NewList({TRef<IAction>(container.get()), A<TTestCountAction>("B"),
                                       A<TTestEmergencyAction>("outer emergency")});
    outer->Execute(0, 0);
    EXPECT_EQ(TActionJournal::Titles(),
              (std::vector<std::string>{"nested fails", "nested emergency", "B"}));
    // The failure is logged once, by the nested list. A second entry would mean that the error had
    // also reached the outer list.
    EXPECT_EQ(ErrorMessages(),
              std::vector<std::string>{"Error executing action " +
                                       TTestFailAction::Class().GetClassDescription() + ": boom"});
}

// After a failure the container runs its list and "after" is skipped; without one it is the
// container that is passed over. Exactly one of the two therefore appears behind "first".
TEST_F(ActionListActionsTest, AnEmergencyContainerRunsOnlyAfterAnEarlierFailureOfItsList) {
    struct TCase {
        std::string name;
        bool failFirst;
        std::vector<std::string> runs;
    };
    for (const TCase& c : {TCase{"no failure", false, {"first", "after"}},
                           TCase{"failure", true, {"first", "in emergency container"}}}) {
        SCOPED_TRACE(c.name);
        // SetUp clears the journal once per test, not per case, so the titles of the previous case
        // have to be removed here.
        TActionJournal::Clear();
        TRef<IAction> first = c.failFirst ? A<TTestFailAction>("first") : A<TTestCountAction>("first");
        TRef<TEmergencyActionListAction> emergency =
            Container<TEmergencyActionListAction>({A<TTestCountAction>("in emergency container")});
        NewList({first, TRef<IAction>(emergency.get()), A<TTestCountAction>("after")})->Execute(0, 0);
        EXPECT_EQ(TActionJournal::Titles(), c.runs);
        EXPECT_TRUE(SupportsIntf<IEmergencyAction>(TRef<IAction>(emergency.get())));
        EXPECT_EQ(emergency->GetCaption(), "Emergency actions");
    }
}

TEST_F(ActionListActionsTest, ADummyActionDoesNothingAndNeverFails) {
    TRef<TDummyAction> dummy = NewAction<TDummyAction>("separator");
    dummy->SetPlaylist(99); // no such playlist, no engine: nothing is looked up
    // The emergency action is there to catch a hidden failure: had the dummy failed, "emergency"
    // would have run in place of "after".
    NewList({TRef<IAction>(dummy.get()), A<TTestCountAction>("after"),
             A<TTestEmergencyAction>("emergency")})
        ->Execute(0, 0);
    EXPECT_EQ(TActionJournal::Titles(), std::vector<std::string>{"after"});
    EXPECT_TRUE(ErrorMessages().empty());
    EXPECT_TRUE(SupportsIntf<IDummyAction>(TRef<IAction>(dummy.get())));
    EXPECT_EQ(dummy->GetCaption(), "No action");
    EXPECT_EQ(dummy->GetXMLUTF8(ofNone), "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                         "<Action Class=\"DummyAction\"><Title>separator</Title><Playlist>99</Playlist></Action>");
}

TEST_F(ActionListActionsTest, ListsNestedTooDeeplyStopWithAnErrorInsteadOfTheStack) {
    TRef<IAction> inner = A<TTestCountAction>("innermost");
    // Each pass wraps the result of the previous one in a new container, which gives two more
    // containers than the limit and puts the counting action at the very bottom, where it must
    // never run.
    for (int level = 0; level < kMaxActionListNesting + 2; ++level)
        inner = TRef<IAction>(Container({inner}).get());
    NewList({inner})->Execute(0, 0);
    EXPECT_TRUE(TActionJournal::Titles().empty());
    const auto errors = ErrorMessages();
    // The list that holds the refused container logs the error and keeps it to itself. All levels
    // above it see a success, so there is one entry and not one for each level.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error executing action Work an action list: Action lists are nested too deeply.");
}

TEST_F(ActionListActionsTest, TheActionsElementIsAlwaysWrittenAndTheLastOneLoads) {
    TRef<TActionListAction> empty = NewAction<TActionListAction>();
    // The title, playlist and offset are left out while unset, but the element of the list is
    // written even when it has no children.
    EXPECT_EQ(empty->GetXMLUTF8(ofNone), "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                         "<Action Class=\"ActionContainer\"><Actions/></Action>");

    TRef<TActionListAction> loaded = Container({A<TTestCountAction>("dropped by the load")});
    // A load replaces the list and does not add to it, and a second "Actions" element replaces the
    // first in the same way. The action held before and "first" are both gone, which leaves the
    // two actions of the last element.
    loaded->LoadFromXML(LoadXMLString("<Action Class=\"ActionContainer\">"
                                      "<Actions><Action Class=\"TestCount\"><Title>first</Title></Action></Actions>"
                                      "<Actions><Action Class=\"TestCount\"><Title>second</Title></Action>"
                                      "<Action Class=\"TestFail\"/></Actions>"
                                      "</Action>")
                            ->DocumentElement());
    TRef<IActionList> list = loaded->GetActionList();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItem(0)->GetTitle(), "second");
    EXPECT_TRUE(dynamic_cast<TTestFailAction*>(list->GetItem(1).get()));

    loaded->LoadFromXML(LoadXMLString("<Action Class=\"ActionContainer\"/>")->DocumentElement());
    EXPECT_EQ(loaded->GetActionList()->GetCount(), 0) << "a load without \"Actions\" empties the list";
}

TEST_F(ActionListActionsTest, CopiesHoldCopiesOfTheList) {
    TRef<TActionListAction> original = Container({A<TTestCountAction>("x")}, "outer");
    TRef<IAction> copy = original->CloneAsAction();
    auto copied = Supports<IActionListAction>(copy);
    ASSERT_TRUE(copied);
    // The copy must own a different list object. Equal XML alone would not show this, because a
    // shared list would give the same text.
    EXPECT_NE(copied->GetActionList().get(), original->GetActionList().get());
    EXPECT_EQ(copy->GetXMLUTF8(ofNone), original->GetXMLUTF8(ofNone));
    original->GetActionList()->Clear();
    EXPECT_EQ(copied->GetActionList()->GetCount(), 1) << "the copy keeps its own list";

    // The value tree carries the list too.
    TRef<IPersistentObject> tree = copy->Save();
    TRef<TActionListAction> fromTree = NewAction<TActionListAction>();
    // The tree is taken from the copy because the original's list has been cleared above. The
    // fresh container starts empty, so "x" can only come from the tree.
    fromTree->Load(tree);
    ASSERT_EQ(fromTree->GetActionList()->GetCount(), 1);
    EXPECT_EQ(fromTree->GetActionList()->GetItem(0)->GetTitle(), "x");
}

} // namespace
} // namespace kestrova::test
