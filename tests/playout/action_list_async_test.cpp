// Lists handed to the instance run one after another in its message thread, as copies taken
// when they were handed over. A real instance over a temporary root folder.
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "core/instance_data.h"
#include "playout/playout_registration.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "test_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace kestrova::test {
namespace {

// A real instance with its own message thread, which these tests need in order to see the order
// and the thread of the runs. Only the product name and the place of the configuration are
// supplied here.
class TActionTestInstance final : public TInstanceData {
public:
    explicit TActionTestInstance(TConstructionKey key) : TInstanceData(key) {}
    std::string GetProductName() override { return "Kestrova"; }

protected:
    TRef<IConfiguration> CreateConfig() override {
        // No separator is put between the two parts, so the root folder has to end with one for
        // this to be the directory SetUp creates.
        return TIniFileConfiguration::Create(GetRootFolder() + "config");
    }
};

// Waits (bounded) for a condition another thread makes true; false when it never came.
template <class F> bool WaitUntil(F&& condition) {
    // Up to 500 sleeps of 10 ms, so about five seconds at least before giving up. The condition is
    // asked once more on return, even after it was true, so it must be repeatable and free of side
    // effects.
    for (int i = 0; i < 500 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

class ActionListAsyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        TActionJournal::Clear();
        std::filesystem::create_directory(folder.File("config"));
        // The playout library is made known before the instance is created, and TearDown takes
        // this back after the instance is gone. The test kinds go into the instance's own factory,
        // so they have to wait until it exists.
        RegisterPlayoutLibrary();
        instance = TInstanceData::Create<TActionTestInstance>(folder.Path());
        RegisterTestActions(*instance->GetFactory());
    }
    void TearDown() override {
        TActionJournal::Clear();
        instance->Finalize();
        // The one reference left is the fixture's own. Other threads may give up theirs a little
        // later, hence the wait before the instance is released.
        EXPECT_TRUE(WaitUntil([&] { return instance->RefCount() == 1; }))
            << "references left: " << instance->RefCount();
        instance.Reset();
        RemoveDefaultCreators("playout");
    }

    TInstanceRef Ref() { return TInstanceRef(instance.get()); }
    template <class T = TTestCountAction> TRef<IAction> Action(const std::string& title) {
        TRef<T> action = New<T>(Ref());
        action->SetTitle(title);
        return TRef<IAction>(action.get());
    }
    TRef<IActionList> List(const std::vector<TRef<IAction>>& actions) {
        TRef<IActionList> list = instance->GetFactory()->CreateActionList();
        for (const auto& action : actions)
            list->Add(action);
        return list;
    }
    // A promise kept when the action titled title runs.
    std::future<void> WhenRuns(const std::string& title) {
        // The promise is shared with the hook because it must outlive this function. It can be
        // kept only once, so the title has to be unique among the runs of a test.
        auto promise = std::make_shared<std::promise<void>>();
        TActionJournal::SetOnExecute([promise, title](const std::string& ran) {
            if (ran == title)
                promise->set_value();
        });
        return promise->get_future();
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        // The count is read once, so entries added while the loop runs are not visited.
        for (int32_t i = 0, count = entries->GetCount(); i < count; ++i)
            lines.push_back(entries->GetItem(i)->GetMessage());
        return lines;
    }

    TTempFolder folder;
    TRef<TActionTestInstance> instance;
};

constexpr auto kPatience = std::chrono::seconds(10);

TEST_F(ActionListAsyncTest, ListsRunInTheOrderHandedOverOnTheInstancesMessageThread) {
    // The hook is installed before anything is handed over; otherwise the run could be over before
    // anyone listens.
    std::future<void> done = WhenRuns("3");
    // The list is a temporary that is dropped at the end of the statement, so the pending run
    // depends on its own copy.
    List({Action("1")})->ExecuteAsync(0, 10);
    List({Action("2")})->ExecuteAsync(1, 20);
    List({Action("3")})->ExecuteAsync(2, 30);
    ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);

    // The kernel keeps 15 characters of a thread name.
    std::string thread = std::string("MessageThread TActionTestInstance").substr(0, 15);
    auto runs = TActionJournal::Runs();
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].title, std::to_string(i + 1));
        EXPECT_EQ(runs[i].playlist, static_cast<int32_t>(i));
        // For the third list, i is 2: title "3", playlist 2 and offset 10 * 3 = 30.
        EXPECT_EQ(runs[i].timeOffset, static_cast<int32_t>(10 * (i + 1)));
        EXPECT_EQ(runs[i].thread, thread);
    }
}

TEST_F(ActionListAsyncTest, APendingRunIsACopyAndAFailureDoesNotStopTheNextList) {
    // The first list holds the message thread until the test has edited the second.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> lastRan;
    // The hook runs inside the action, on the message thread, so waiting in "hold" blocks every
    // list queued behind it.
    TActionJournal::SetOnExecute([&, released](const std::string& title) {
        if (title == "hold")
            released.wait();
        if (title == "next")
            lastRan.set_value();
    });
    List({Action("hold")})->ExecuteAsync(0, 0);
    TRef<IActionList> edited = List({Action("before")});
    edited->ExecuteAsync(0, 0);
    // The list was handed over with one action and gets its second while the run is still pending.
    // "added afterwards" must therefore be missing from the titles, although the list itself ends
    // with two actions.
    edited->Add(Action("added afterwards"));
    List({Action<TTestFailAction>("failing")})->ExecuteAsync(0, 0);
    List({Action("next")})->ExecuteAsync(0, 0);
    // Released only when all four lists are queued and the edit is done, so the outcome does not
    // depend on timing.
    release.set_value();
    ASSERT_EQ(lastRan.get_future().wait_for(kPatience), std::future_status::ready);

    EXPECT_EQ(TActionJournal::Titles(),
              (std::vector<std::string>{"hold", "before", "failing", "next"}));
    std::string line = "Error executing action " + TTestFailAction::Class().GetClassDescription() +
                       ": boom";
    // The log is polled and not read once, because the line may arrive after "next" has run. It
    // must be there exactly once.
    EXPECT_TRUE(WaitUntil([&] {
        auto lines = LogLines();
        return std::count(lines.begin(), lines.end(), line) == 1;
    })) << ::testing::PrintToString(LogLines());
    EXPECT_EQ(edited->GetCount(), 2) << "the source list keeps its edit";
}

TEST(ActionListHandOverTest, AnEmptyListHandsNothingOver) {
    TRef<TTestInstance> instance = NewTestInstance();
    {
        TFactory factory(*instance);
        RegisterPlayoutCreators(factory);
        RegisterTestActions(factory);
        TRef<IActionList> list = factory.CreateActionList();
        list->ExecuteAsync(0, 0);
        EXPECT_EQ(instance->ExecuteAsyncCount(), 0);
        list->Add(TRef<IAction>(New<TTestCountAction>(TInstanceRef(instance.get())).get()));
        list->ExecuteAsync(0, 0);
        EXPECT_EQ(instance->ExecuteAsyncCount(), 1);
        // The run is already in the journal without any waiting, so this test instance has carried
        // it out by the time the call returns.
        EXPECT_EQ(TActionJournal::Runs().size(), 1u);
        // There is no fixture here to clear the journal for the next test.
        TActionJournal::Clear();
    }
    EXPECT_TRUE(instance->WaitUntilSoleReference());
}

} // namespace
} // namespace kestrova::test
