// The playout library's action list wherever the factory makes one: new lists, the start and
// stop lists of items, the standard lists of the instance; and lists that run lists.
#include "action_fixture.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/standard_action_list.h"
#include "playlist/playlist_registration.h"
#include "playout/action_list.h"

namespace kestrova::test {
namespace {

class ActionListFactoryTest : public ActionFixture {
protected:
    bool IsActionList(const TRef<IActionList>& list) {
        return dynamic_cast<TActionList*>(list.get()) != nullptr;
    }
};

TEST_F(ActionListFactoryTest, TheFactoryAndItemsMakeThePlayoutActionList) {
    EXPECT_TRUE(IsActionList(factory->CreateActionList()));
    RegisterPlaylistCreators(*factory);
    TRef<IDummyPlaylistItem> item = factory->CreateDummyPlaylistItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(IsActionList(item->GetStartActions()));
    EXPECT_TRUE(IsActionList(item->GetStopActions()));
}

TEST_F(ActionListFactoryTest, AStandardListIsSavedAsItsFileAndLoadsBackAsAnActionList) {
    auto actions = NewList({NewAction("A")});
    SaveStandardActionList(Ref(), salPlaylistEmpty, actions);
    std::string fileName = folder.File("config/PlaylistEmptyActions.kva");
    ASSERT_TRUE(std::filesystem::exists(fileName));

    TRef<IActionList> loaded = LoadStandardActionList(Ref(), salPlaylistEmpty);
    EXPECT_TRUE(IsActionList(loaded));
    ASSERT_EQ(loaded->GetCount(), 1);
    loaded->ExecuteAsync(3, 0);
    EXPECT_EQ(instance->ExecuteAsyncCount(), 1);
    ASSERT_EQ(TActionJournal::Runs().size(), 1u);
    EXPECT_EQ(TActionJournal::Runs()[0].playlist, 3);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ActionListFactoryTest, AStandardListThatCannotBeReadIsEmptyWithOneWarning) {
    EXPECT_EQ(LoadStandardActionList(Ref(), salOnAir)->GetCount(), 0) << "no file";
    EXPECT_TRUE(Log().empty());

    struct TCase {
        std::string content;
        std::string message;
    };
    const TCase cases[] = {
        {"not xml at all", "Not a valid XML file."},
        {ReadBytes(std::string(KESTROVA_TEST_DATA_DIR) + "/malformed_number.kva"),
         "'x' is not a valid integer value"},
    };
    std::string fileName = folder.File("config/OnAirActions.kva");
    for (const TCase& c : cases) {
        WriteBytes(fileName, c.content);
        size_t before = Log().size();
        TRef<IActionList> list = LoadStandardActionList(Ref(), salOnAir);
        EXPECT_TRUE(IsActionList(list));
        EXPECT_EQ(list->GetCount(), 0);
        auto log = Log();
        ASSERT_EQ(log.size(), before + 1);
        EXPECT_EQ(log.back().category, lcWarning);
        EXPECT_EQ(log.back().message, "Error loading " + fileName + ": " + c.message);
        EXPECT_EQ(ReadBytes(fileName), c.content) << "the file stays as it is";
    }
}

TEST_F(ActionListFactoryTest, ListsNestedTooDeeplyStopWithOneErrorInsteadOfOverflowing) {
#ifdef __SANITIZE_THREAD__
    // Each running list holds its lock while its nested list runs: 32 levels hold more locks
    // at once than the thread checker's deadlock detector can follow, and it gives up.
    GTEST_SKIP() << "more locks held at once than the thread checker tracks";
#endif
    // Level 1 is the outermost list; each level's nested action runs the next level's list.
    constexpr int kLevels = 40;
    TRef<IActionList> inner = NewList({NewAction("innermost")});
    for (int level = kLevels; level >= 2; --level) {
        auto nested = NewAction<TTestNestedAction>(std::to_string(level));
        nested->SetList(inner);
        inner = NewList({nested});
    }
    TRef<IActionList> outer = inner;
    EXPECT_NO_THROW(outer->Execute(0, 0));

    auto titles = TActionJournal::Titles();
    // The lists of levels 1 to 32 ran their nested actions; level 33 refused to start.
    ASSERT_EQ(titles.size(), 32u);
    EXPECT_EQ(titles.front(), "2");
    EXPECT_EQ(titles.back(), "33");
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].category, lcError);
    EXPECT_EQ(log[0].message, "Error executing action " +
                                  TTestNestedAction::Class().GetClassDescription() +
                                  ": Action lists are nested too deeply.");
}

} // namespace
} // namespace kestrova::test
