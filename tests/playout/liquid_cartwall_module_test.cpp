// The free-layout cart wall module headless: its pages, tiles and their messages, the delayed
// save on the manual clock, and files that do not load.

#include "core/factory_class_adapter.h"
#include "playlist/playlist_registration.h"
#include "playlist/silence_playlist_item.h"
#include "playout/liquid_cartwall/liquid_cartwall_module.h"
#include "support/instance_fixture.h"
#include "support/message_recorder.h"
#include "support/test_files.h"
#include "support/wait_until.h"

#include <filesystem>

namespace kestrova::test {
namespace {

// Runs the cart wall module on an instance with a temporary root folder and a manual clock, and
// judges it by the messages it posts, the file it stores and the errors it logs. The module reads
// its file when it starts, so a test that needs one writes it before StartModule. Messages of the
// module and of observed pages go through one queue into the recorder, and Posted takes them out
// again by sender. Saves wait on the clock: a test lets posted work settle, advances the clock and
// settles again. TearDown finalizes the module if the test has not done so.
class LiquidCartwallModuleTest : public TInstanceFixture {
protected:
    void SetUp() override {
        TInstanceFixture::SetUp();
        RegisterLiquidCartwallInterfaces();
        // Has to be set before StartModule, because the tests expect the module's file directly in
        // this folder, where StoredFile() looks for it.
        instance->SetRootFolder(folder.Path() + "/");
        recorderQueue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        recorderQueue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
    }
    void TearDown() override {
        // FinalizeModule leaves the pointer null, so a module the test has finalized itself is not
        // finalized a second time.
        if (module)
            FinalizeModule();
        // The queue's handler writes into recorder, which is declared after the queue and
        // therefore destroyed before it. Dropping the queue here keeps the handler from outliving
        // its target.
        recorderQueue.reset();
        recorder.Clear();
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }
    void RegisterCreators(TFactory& target) override {
        RegisterPlaylistCreators(target);
        target.RegisterClass(IPlaylistItem::IID, GetFactoryClass(TSilencePlaylistItem::Class()), 0);
    }

    // The recorder is attached after Initialize, so what the module posts while it loads its file
    // does not show up in the tests' lists.
    TLiquidCartwallModule& StartModule() {
        module = New<TLiquidCartwallModule>(Inst());
        module->Initialize();
        module->AddObserver(recorderQueue->Handle());
        return *module;
    }
    // The first settling lets messages already posted be handled while the module still works, the
    // second lets whatever the shutdown posted run out before the caller looks at the disk.
    void FinalizeModule() {
        clock.WaitUntilSettled();
        module->Finalize();
        module = nullptr;
        clock.WaitUntilSettled();
    }
    TRef<ILiquidCartwallPageList> Pages() { return module->GetPages(); }
    // A silence item needs no sound file; the title is what the checks tell carts apart by.
    TRef<IPlaylistItem> Cart(const std::string& title) {
        TRef<IPlaylistItem> item(New<TSilencePlaylistItem>(Inst()).get());
        item->SetTitle(title);
        item->SetDuration(3);
        return item;
    }
    // The types of the messages senders posted since the last call, in order.
    std::vector<std::string> Posted(TObjectID sender) {
        // Messages arrive through a queue, so those still under way are let through before the
        // list is read.
        clock.WaitUntilSettled();
        std::vector<std::string> types;
        for (const auto& received : recorder.Received())
            if (received.sender == sender)
                types.push_back(received.type);
        // This also drops the messages of other senders, so one step cannot be checked for two
        // senders with two calls.
        recorder.Clear();
        return types;
    }
    std::string StoredFile() { return folder.File(TLiquidCartwallModule::kFileName); }
    // Lets every save that waits on the clock happen.
    void SaveNow() {
        // The change has to reach the module and start the delay first; advancing the clock
        // earlier would pass the time before anything was waiting for it.
        clock.WaitUntilSettled();
        clock.Advance(TLiquidCartwallModule::kSaveDelayMs);
        clock.WaitUntilSettled();
        // Fails if a further change has started the delay again in the meantime.
        EXPECT_FALSE(module->SavePending());
    }

    // Declared first and so destroyed last: the folder still exists while the other members go.
    TTempFolder folder;
    TRef<TLiquidCartwallModule> module;
    std::unique_ptr<TDefaultMessageQueue> recorderQueue;
    TRecorder recorder;
};

TEST_F(LiquidCartwallModuleTest, IsTheFreeLayoutCartWallByIDAndDescription) {
    StartModule();
    EXPECT_EQ(module->GetID(), "LiquidCartwall");
    EXPECT_EQ(module->GetDescription(), "Free-Layout Cart Wall");
    EXPECT_TRUE(SupportsGUID(static_cast<IModule*>(module.get()), ILiquidCartwallModule::IID));
    EXPECT_EQ(Pages()->GetCount(), 0);
}

// The first page is handed out again even after "B" was added, and the final count of 2 shows that
// the later YieldPage calls created nothing.
TEST_F(LiquidCartwallModuleTest, YieldPageMakesPageOneOnlyWhenThereIsNone) {
    StartModule();
    TRef<ILiquidCartwallPage> first = Pages()->YieldPage();
    EXPECT_EQ(first->GetName(), "Page 1");
    EXPECT_EQ(Pages()->YieldPage().get(), first.get());
    Pages()->AddPage("B");
    EXPECT_EQ(Pages()->YieldPage().get(), first.get());
    EXPECT_EQ(Pages()->GetCount(), 2);
    EXPECT_EQ(first->GetWidth(), 1000);
    EXPECT_EQ(first->GetHeight(), 1000);
}

TEST_F(LiquidCartwallModuleTest, ATileHoldsACloneAtTheDefaultPlace) {
    StartModule();
    TRef<IPlaylistItem> original = Cart("X");
    TRef<ILiquidCartwallItem> tile = Pages()->AddPage("A")->GetItems()->AddItemFor(original);
    EXPECT_EQ(tile->GetLeft(), 0);
    EXPECT_EQ(tile->GetTop(), 0);
    EXPECT_EQ(tile->GetWidth(), 200);
    EXPECT_EQ(tile->GetHeight(), 150);
    ASSERT_TRUE(tile->GetPlaylistItem());
    EXPECT_NE(tile->GetPlaylistItem().get(), original.get());
    // Different pointers alone would not show that the title is separate, so the original is
    // changed after the tile was made and the tile must still read "X".
    original->SetTitle("changed on the playout's copy");
    EXPECT_EQ(tile->GetPlaylistItem()->GetTitle(), "X");
}

// Each Posted call empties the recorder, so each expectation covers just the steps since the one
// before. Adding, renaming and removing a page count as changes of the list; a page's size and its
// tiles do not.
TEST_F(LiquidCartwallModuleTest, ThePageListChangesArePostedByTheModule) {
    StartModule();
    const TObjectID moduleID = module->GetObjectID();
    TRef<ILiquidCartwallPage> a = Pages()->AddPage("A");
    EXPECT_EQ(Posted(moduleID), std::vector<std::string>{"PAGELIST_CHANGE"}) << "added";
    a->SetName("Renamed");
    EXPECT_EQ(Posted(moduleID), std::vector<std::string>{"PAGELIST_CHANGE"}) << "renamed";
    a->SetWidth(800);
    a->GetItems()->AddItemFor(Cart("X"));
    EXPECT_EQ(Posted(moduleID), std::vector<std::string>{}) << "a page's own change";
    // The reference a keeps the page alive, so the plain pointer stays valid through the removal.
    Pages()->Remove(IBaseList::TItem(a.get()));
    EXPECT_EQ(Posted(moduleID), std::vector<std::string>{"PAGELIST_CHANGE"}) << "removed";
}

// One way to change a page, applied to the page and its only tile. The name becomes part of the
// test's name, for which GoogleTest wants letters and digits without spaces.
struct TLiquidPageChangeRow {
    const char* name;
    std::function<void(ILiquidCartwallPage&, ILiquidCartwallItem&)> change;
};

class LiquidCartwallPageChanges : public LiquidCartwallModuleTest,
                                  public ::testing::WithParamInterface<TLiquidPageChangeRow> {};

TEST_P(LiquidCartwallPageChanges, ThePagePostsPageChangeOnce) {
    StartModule();
    TRef<ILiquidCartwallPage> page = Pages()->AddPage("A");
    TRef<ILiquidCartwallItem> tile = page->GetItems()->AddItemFor(Cart("X"));
    // Adding the page and its tile is settled before the page is observed, so the setup does not
    // count as a change. The comparison with a list of one then fails on a missing message as well
    // as on a second one.
    clock.WaitUntilSettled();
    page->AddObserver(recorderQueue->Handle());
    recorder.Clear();
    GetParam().change(*page, *tile);
    EXPECT_EQ(Posted(page->GetObjectID()), std::vector<std::string>{"PAGE_CHANGE"});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LiquidCartwallPageChanges,
    ::testing::Values(
        TLiquidPageChangeRow{"Renamed", [](ILiquidCartwallPage& page, ILiquidCartwallItem&) { page.SetName("B"); }},
        TLiquidPageChangeRow{"Resized", [](ILiquidCartwallPage& page, ILiquidCartwallItem&) { page.SetHeight(600); }},
        TLiquidPageChangeRow{"TileAdded",
                             [](ILiquidCartwallPage& page, ILiquidCartwallItem& tile) {
                                 // AddItemFor clones what it is given, so the tile's own item can
                                 // serve as the model for a second tile.
                                 page.GetItems()->AddItemFor(tile.GetPlaylistItem());
                             }},
        TLiquidPageChangeRow{"TileRemoved",
                             [](ILiquidCartwallPage& page, ILiquidCartwallItem&) { page.GetItems()->Delete(0); }},
        TLiquidPageChangeRow{"TileMovedInOneBracket",
                             [](ILiquidCartwallPage&, ILiquidCartwallItem& tile) {
                                 // The bracket joins the four setters into one update that ends
                                 // when the lambda returns, which is why four changes are expected
                                 // to give one message.
                                 TUpdateBracket<ILiquidCartwallItem> bracket(&tile);
                                 tile.SetLeft(10);
                                 tile.SetTop(20);
                                 tile.SetWidth(30);
                                 tile.SetHeight(40);
                             }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LiquidCartwallModuleTest, AGeometryChangeIsOnDiskOneSecondLaterNotBefore) {
    StartModule();
    TRef<ILiquidCartwallItem> tile = Pages()->AddPage("A")->GetItems()->AddItemFor(Cart("X"));
    SaveNow();
    ASSERT_TRUE(std::filesystem::exists(StoredFile()));
    const std::string before = ReadBytes(StoredFile());
    // Shows that the file writes the attribute in this form, so that the later search for
    // Left="321" looks for something that can appear.
    EXPECT_NE(before.find("Left=\"0\""), std::string::npos) << before;

    tile->SetLeft(321);
    // The delay must be running before the clock moves. Otherwise the file could be unchanged
    // merely because the module had not yet heard of the change.
    ASSERT_TRUE(WaitUntil([&] { return module->SavePending(); }));
    clock.WaitUntilSettled();
    clock.Advance(TLiquidCartwallModule::kSaveDelayMs - 1);
    clock.WaitUntilSettled();
    EXPECT_EQ(ReadBytes(StoredFile()), before) << "saved before the second was over";
    clock.Advance(1);
    // The last millisecond only makes the save due, so the file is polled instead of read once.
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(StoredFile()).find("Left=\"321\"") != std::string::npos; }));
}

// With a delay of one second, the changes come at 0 and 600 ms. At 1200 ms a delay counted from
// the first change would be over, but only 600 ms have passed since the second, so nothing may be
// written. The last 400 ms complete the second at 1600 ms.
TEST_F(LiquidCartwallModuleTest, ChangesThatKeepComingPutTheSaveOff) {
    StartModule();
    TRef<ILiquidCartwallItem> tile = Pages()->AddPage("A")->GetItems()->AddItemFor(Cart("X"));
    SaveNow();
    const std::string before = ReadBytes(StoredFile());
    tile->SetLeft(1);
    ASSERT_TRUE(WaitUntil([&] { return module->SavePending(); }));
    clock.WaitUntilSettled();
    clock.Advance(600);
    tile->SetLeft(2);
    clock.WaitUntilSettled();
    clock.Advance(600);
    clock.WaitUntilSettled();
    EXPECT_EQ(ReadBytes(StoredFile()), before) << "saved while changes still came";
    clock.Advance(400);
    EXPECT_TRUE(WaitUntil([&] { return ReadBytes(StoredFile()).find("Left=\"2\"") != std::string::npos; }));
}

TEST_F(LiquidCartwallModuleTest, FinalizeSavesWhatHasNotBeenSavedYet) {
    StartModule();
    Pages()->AddPage("Unsaved")->GetItems()->AddItemFor(Cart("X"));
    clock.WaitUntilSettled();
    // The clock has not been advanced, so the delay cannot have run out and the file found after
    // Finalize must come from Finalize.
    EXPECT_FALSE(std::filesystem::exists(StoredFile()));
    FinalizeModule();
    EXPECT_NE(ReadBytes(StoredFile()).find("Name=\"Unsaved\""), std::string::npos);
}

// A file's text and a part of the message that has to be logged when it is loaded.
struct TLiquidBadFileRow {
    const char* name;
    const char* text;
    const char* error;
};

class LiquidCartwallBadFiles : public LiquidCartwallModuleTest,
                               public ::testing::WithParamInterface<TLiquidBadFileRow> {};

TEST_P(LiquidCartwallBadFiles, AreKeptAsBadAndTheModuleStartsEmpty) {
    const TLiquidBadFileRow& row = GetParam();
    WriteBytes(StoredFile(), row.text);
    StartModule();
    // Some rows hold a page named "A" around the faulty part, and still no page may remain: a file
    // is taken whole or not at all.
    EXPECT_EQ(Pages()->GetCount(), 0);
    // The file is moved, not copied. The usual name is free again for the next save, which then
    // leaves the bad content alone.
    EXPECT_FALSE(std::filesystem::exists(StoredFile()));
    EXPECT_EQ(ReadBytes(StoredFile() + ".bad"), row.text);
    const std::string prefix = "Error loading free-layout cart wall " + StoredFile() + ": ";
    // Without this flag the loop would also pass when no entry matched the prefix.
    bool logged = false;
    for (const auto& entry : instance->Logger().Entries())
        if (entry.category == lcError && entry.message.starts_with(prefix)) {
            logged = true;
            EXPECT_NE(entry.message.find(row.error), std::string::npos) << entry.message;
        }
    EXPECT_TRUE(logged);
}

// The rows go from text that is no XML, over a foreign root element and a version other than 1, to
// faults inside a page of an otherwise acceptable document.
INSTANTIATE_TEST_SUITE_P(
    Files, LiquidCartwallBadFiles,
    ::testing::Values(
        TLiquidBadFileRow{"NotXML", "this is no XML", ""},
        TLiquidBadFileRow{"AnotherDocument", "<Playlist/>", "Unexpected element Playlist"},
        TLiquidBadFileRow{"LaterVersion", "<LiquidCartwall Version=\"2\"/>", "Unsupported version 2"},
        TLiquidBadFileRow{"TileWithoutItem",
                          "<LiquidCartwall Version=\"1\"><Page Name=\"A\"><Item Left=\"1\"/></Page>"
                          "</LiquidCartwall>",
                          "A tile holds no playlist item"},
        TLiquidBadFileRow{"BadNumber",
                          "<LiquidCartwall Version=\"1\"><Page Name=\"A\" Width=\"wide\"/></LiquidCartwall>",
                          "wide"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace kestrova::test
