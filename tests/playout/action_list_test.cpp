// Running a list now: the emergency rule, nested lists, what passes to the caller, one run at a
// time; and the ".kva" files: legacy names, unknown kinds, the stored form.
#include "action_fixture.h"
#include "core/bug_report.h"
#include "core/interface_cast.h"
#include "playout/action_list.h"

#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace kestrova::test {
namespace {

using TTitles = std::vector<std::string>;

// The journal tells which actions ran and in what order, while the log tells which failures were
// caught. The tests compare both, because a failing action still appears in the journal.
class ActionListTest : public ActionFixture {
protected:
    // A writer installed by a test refers to that test's local counter, which is gone by now, so
    // it is removed before the base teardown runs anything else.
    void TearDown() override {
        SetBugReportWriter(nullptr);
        ActionFixture::TearDown();
    }
    // A list of actions named in order: titles in failing raise "boom", titles beginning with
    // "E" are emergency actions.
    TRef<IActionList> ListOf(const TTitles& titles, const std::set<std::string>& failing) {
        std::vector<TRef<IAction>> actions;
        for (const std::string& title : titles) {
            // The failing set is asked first, so a title such as "E1" named in it would become a
            // failing action and not an emergency one.
            if (failing.count(title))
                actions.push_back(NewAction<TTestFailAction>(title));
            else if (title[0] == 'E')
                actions.push_back(NewAction<TTestEmergencyAction>(title));
            else
                actions.push_back(NewAction(title));
        }
        return NewList(actions);
    }
    // Keeps only errors whose text starts with "Error executing"; rfind with position 0 is a
    // prefix test. Other log entries therefore cannot disturb the counts.
    std::vector<std::string> ErrorLines() {
        std::vector<std::string> lines;
        for (const auto& entry : Log())
            if (entry.category == lcError && entry.message.rfind("Error executing", 0) == 0)
                lines.push_back(entry.message);
        return lines;
    }
};

// With B failing in A, B, E1, C, E2, the run is A, B, E1, E2: C is skipped and both emergency
// actions still run. Without a failure the emergency actions are the ones skipped.
TEST_F(ActionListTest, AfterAFailureOnlyTheEmergencyActionsRun) {
    struct TCase {
        TTitles list;
        std::set<std::string> failing;
        TTitles run;
    };
    // In the third row E stands before the failing B. It was already passed over when B fails, and
    // the list does not go back for it.
    const TCase cases[] = {
        {{"A", "E", "B"}, {}, {"A", "B"}},
        {{"A", "E", "B"}, {"A"}, {"A", "E"}},
        {{"A", "E", "B"}, {"B"}, {"A", "B"}},
        {{"A", "B", "E1", "C", "E2"}, {"B"}, {"A", "B", "E1", "E2"}},
        {{}, {}, {}},
    };
    int reports = 0;
    SetBugReportWriter([&] {
        ++reports;
        return std::string("report.txt");
    });
    // Debug mode may change only the number of bug reports, one for each failure instead of none.
    // The order of the run and the error lines must be the same in both modes.
    for (bool debugMode : {false, true}) {
        instance->SetOptions(debugMode ? TGlobalOptions{goDebugMode} : TGlobalOptions{});
        for (const TCase& c : cases) {
            TActionJournal::Clear();
            reports = 0;
            // The journal is cleared for each case but the log keeps growing, so new lines are
            // counted from this mark.
            size_t logged = ErrorLines().size();
            EXPECT_NO_THROW(ListOf(c.list, c.failing)->Execute(0, 0));
            EXPECT_EQ(TActionJournal::Titles(), c.run) << ::testing::PrintToString(c.list);
            auto lines = ErrorLines();
            ASSERT_EQ(lines.size(), logged + c.failing.size());
            // Guards back(): in the first case nothing has failed yet and the vector is empty.
            if (!c.failing.empty()) {
                EXPECT_EQ(lines.back(), "Error executing action " +
                                            TTestFailAction::Class().GetClassDescription() +
                                            ": boom");
            }
            EXPECT_EQ(reports, debugMode ? static_cast<int>(c.failing.size()) : 0);
        }
    }
}

// F fails inside N, so Y is skipped and EI runs. To the outer list N has succeeded: B follows, EO
// does not run, and the failure is logged once.
TEST_F(ActionListTest, ANestedListHandlesItsOwnFailures) {
    auto nested = NewAction<TTestNestedAction>("N");
    nested->SetList(ListOf({"X", "F", "Y", "EI"}, {"F"}));
    auto outer = NewList({NewAction("A"), nested, NewAction("B"), NewAction<TTestEmergencyAction>("EO")});
    outer->Execute(0, 0);
    EXPECT_EQ(TActionJournal::Titles(), (TTitles{"A", "N", "X", "F", "EI", "B"}));
    EXPECT_EQ(ErrorLines().size(), 1u);
}

// A thrown object of this type is not treated as a failed action: it ends the run before B, leaves
// no error line and passes through Execute. The lock must be released on that way out too.
TEST_F(ActionListTest, WhatIsNoExceptionReachesTheCallerAndTheLockIsFree) {
    auto list = NewList(
        {NewAction("A"), NewAction<TTestForeignThrowAction>("T"), NewAction("B")});
    EXPECT_THROW(list->Execute(0, 0), TForeignFailure);
    EXPECT_EQ(TActionJournal::Titles(), (TTitles{"A", "T"}));
    EXPECT_TRUE(ErrorLines().empty());

    // Tried from another thread, because a lock that lets its owner enter again would not show
    // here that it is still held.
    auto other = std::async(std::launch::async, [&] {
        list->BeginUpdate();
        list->EndUpdate();
    });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the list is still locked";
}

TEST_F(ActionListTest, ASecondRunOfTheSameListWaitsForTheFirst) {
    std::promise<void> entered;
    std::promise<void> release;
    // A shared future can be copied into the hook's closure, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    TActionJournal::SetOnExecute([&, released](const std::string& title) {
        if (title != "gate" || !first)
            return;
        // The second run reaches "gate" as well. Without this flag it would set the promise twice,
        // which throws.
        first = false;
        entered.set_value();
        released.wait();
    });
    auto list = NewList({NewAction("gate"), NewAction("after")});
    auto firstRun = std::async(std::launch::async, [&] { list->Execute(1, 0); });
    // The second run may start only once the first is inside the list; otherwise it could get in
    // first and the playlists would read 2, 2, 1, 1.
    entered.get_future().wait();
    auto secondRun = std::async(std::launch::async, [&] { list->Execute(2, 0); });
    // However long the second caller gets, it cannot start while the first holds the list.
    EXPECT_EQ(secondRun.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(TActionJournal::Titles(), (TTitles{"gate"}));
    release.set_value();
    firstRun.get();
    secondRun.get();
    // The playlist number marks the run each entry belongs to. Overlapping runs would mix the
    // numbers, for example 1, 2, 1, 2.
    auto runs = TActionJournal::Runs();
    ASSERT_EQ(runs.size(), 4u);
    std::vector<int32_t> playlists;
    for (const auto& run : runs)
        playlists.push_back(run.playlist);
    EXPECT_EQ(playlists, (std::vector<int32_t>{1, 1, 2, 2}));
}

// --- Files --------------------------------------------------------------------------------------

std::string DataFile(const std::string& name) {
    return std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
}

TEST_F(ActionListTest, OlderAndNewerElementsLoadAsTheirKindsAndUnknownKindsAreDropped) {
    auto list = NewList();
    list->LoadFromFile(DataFile("legacy_names.kva"));
    struct TExpected {
        // A reference, since type_info objects cannot be copied.
        const std::type_info& kind;
        std::string title;
        int32_t playlist;
    };
    const TExpected expected[] = {
        {typeid(TTestCountAction), "by class", -1},
        {typeid(TTestCountAction), "by element name", 2},
        {typeid(TTestMicInputAction), "live feed by class", -1},
        {typeid(TTestMicInputAction), "live feed by element name", -1},
    };
    // An element of an unknown kind leaves no placeholder behind, and the empty log checked below
    // shows that it is dropped silently.
    ASSERT_EQ(list->GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        TRef<IAction> action = list->GetItem(i);
        EXPECT_EQ(typeid(*action.get()), expected[i].kind) << i;
        EXPECT_EQ(action->GetTitle(), expected[i].title);
        EXPECT_EQ(action->GetPlaylist(), expected[i].playlist);
    }
    EXPECT_TRUE(Log().empty());
}

// Here the conversion error reaches the caller, whereas LoadStandardActionList turns the same file
// into an empty list and a warning.
TEST_F(ActionListTest, AMalformedNumberFailsTheWholeLoad) {
    auto list = NewList({NewAction("kept")});
    EXPECT_THROW(list->LoadFromFile(DataFile("malformed_number.kva")), EConvertError);
}

TEST_F(ActionListTest, AListFileIsWellFormedAndReadsBackEqual) {
    // The title holds the five characters XML has to escape, so a slip in escaping breaks either
    // the xmllint check or the comparison after loading.
    auto first = NewAction("<&>\"'");
    first->SetPlaylist(1);
    auto second = NewAction<TTestEmergencyAction>("E");
    second->SetUseVariables(true);
    second->SetTimeOffset(-30);
    auto list = NewList({first, second, NewAction<TTestMicInputAction>()});
    std::string fileName = folder.File("list.kva");
    list->SaveToFile(fileName);

    std::string text = ReadBytes(fileName);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<ActionList>"), std::string::npos) << text;
    EXPECT_EQ(text.find("Metadata"), std::string::npos) << text;
    EXPECT_NE(text.find("<Action Class=\"EncoderMicInputEnable\" />"), std::string::npos) << text;
    KESTROVA_REQUIRE_TOOL("xmllint");
    // Error output is merged into the captured text, so a failed check shows what xmllint
    // complained about.
    auto result = RunTool("xmllint --noout " + ShellQuote(fileName) + " 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;

    auto loaded = NewList();
    loaded->LoadFromFile(fileName);
    EXPECT_EQ(loaded->GetXMLUTF8(ofIndent, false), list->GetXMLUTF8(ofIndent, false));
    EXPECT_TRUE(SupportsIntf<IEmergencyAction>(loaded->GetItem(1)));
}

} // namespace
} // namespace kestrova::test
