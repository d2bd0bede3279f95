// The database list: loading, connecting all databases, lookup by unique ID and the databases'
// change messages.
#include "config_object_doubles.h"
#include "core/database_list.h"
#include "core/factory.h"
#include "core/ini_file_configuration.h"
#include "support/database_stub.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

// A database that reports what is asked of it and fails to connect when its settings say so.
class TFakeDatabase : public TConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TFakeDatabase)
public:
    // Sets the message type the database posts on a change; the list observes it and passes the
    // change on under its own type.
    explicit TFakeDatabase(const TInstanceRef& iInstance) : TConfigObject(iInstance) {
        SetChangeMessage("DATABASE_CHANGE");
    }
    static std::string GetClassID() { return "FakeDatabase"; }

    // Does not call the base class, so the object is not started here. It either returns, which
    // counts as connected, or throws the text from the "Failure" setting.
    void SetActiveSync() override {
        calls.push_back("SetActiveSync");
        if (!m_failure.empty())
            throw Exception(m_failure);
    }
    // Noted first and then passed on, so the switch really changes.
    void SetActive(bool iValue) override {
        calls.push_back(iValue ? "SetActive on" : "SetActive off");
        TConfigObject::SetActive(iValue);
    }
    std::string GetUniqueID() override { return LockedGetString(m_uniqueID); }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }

    // Goes through the locked setter so that the change is announced, unlike the direct
    // assignments in DoLoadConfig.
    void SetCaptionText(const std::string& value) {
        LockedSetString(m_caption, value, cdCOGeneral);
    }
    std::vector<std::string> calls; // the test's thread only

protected:
    void DoLoadConfig(S iCategory, S iSection) override {
        TConfigObject::DoLoadConfig(iCategory, iSection);
        m_caption = Config()->ReadString(iCategory, iSection, "Caption", "");
        m_uniqueID = Config()->ReadString(iCategory, iSection, "UniqueID", "");
        m_failure = Config()->ReadString(iCategory, iSection, "Failure", "");
    }
    // This caption is what the list's error message names the database by.
    std::string DoGetCaption() override { return m_caption; }

private:
    std::string m_caption, m_uniqueID, m_failure;
};
KESTROVA_CLASS_IMPL(TFakeDatabase)

class DatabaseListTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        // The interface's ID serves as the category from which the database list takes its
        // classes.
        factory->RegisterClass(IDatabase::IID, GetFactoryClass(TFakeDatabase::Class()), 0);
        // Music is enabled but fails to connect, while Jingles has no failure and is disabled.
        // Their IDs differ in the case of the first letter, which the lookup test uses.
        WriteBytes(folder.File("database.ini"),
                   "[Database0]\nType=FakeDatabase\nCaption=Music\nUniqueID=music-1\n"
                   "Failure=server not reachable\n"
                   "[Database1]\nType=FakeDatabase\nCaption=Jingles\nUniqueID=Jingles-2\n"
                   "Enabled=off\n");
        // Created after the file is written, so that the configuration finds the sections.
        instance->SetConfig(TIniFileConfiguration::Create(folder.Path()));
        list = New<TDatabaseList>(Inst());
        list->LoadConfig("database", "Database%d");
    }
    // The databases hold references to the instance and go with the list. The instance then
    // forgets the factory, which the fixture destroys later, and only then can its references be
    // checked.
    void TearDown() override {
        list.Reset();
        instance->SetFactory(nullptr);
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    TRef<TFakeDatabase> Database(int32_t index) {
        return Supports<TFakeDatabase>(list->GetItem(index));
    }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TRef<TDatabaseList> list;
};

TEST_F(DatabaseListTest, ConnectAllSyncTriesTheEnabledOnesAndLeavesFailuresToTheBackground) {
    ASSERT_EQ(list->GetCount(), 2);
    auto music = Database(0), jingles = Database(1);
    ASSERT_TRUE(music && jingles);
    EXPECT_FALSE(jingles->GetEnabled());
    // Drops whatever was noted during loading, so that only the calls made by ConnectAllSync are
    // compared.
    music->calls.clear();
    jingles->calls.clear();

    list->ConnectAllSync();
    // The direct attempt comes first. When it throws, the list logs the error and switches the
    // database on the normal way, which leaves further attempts to the database itself.
    EXPECT_EQ(music->calls, (std::vector<std::string>{"SetActiveSync", "SetActive on"}));
    // A disabled database is not asked at all, not even to be switched on.
    EXPECT_TRUE(jingles->calls.empty());
    auto entries = instance->Logger().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, lcError);
    EXPECT_EQ(entries[0].message, "Error connecting to database Music: server not reachable");
}

TEST_F(DatabaseListTest, FindByUniqueIDIsCaseSensitive) {
    EXPECT_EQ(list->FindByUniqueID("Jingles-2"), list->GetItem(1));
    EXPECT_EQ(list->FindByUniqueID("music-1"), list->GetItem(0));
    // Differs from the stored "Jingles-2" only in the first letter and must not be found.
    EXPECT_FALSE(list->FindByUniqueID("jingles-2"));
    // An empty ID finds nothing and is not an error.
    EXPECT_FALSE(list->FindByUniqueID(""));
}

TEST_F(DatabaseListTest, AChangedDatabaseIsReportedAsAChangedItem) {
    // Declared before the queue, whose callback refers to it, so it outlives the queue.
    TRecorder recorder;
    TDefaultMessageQueue observer(Inst(), nullptr);
    observer.SetOnMessage([&](const TMessageRef& m) { recorder.Record(m); });
    // The test observes the list, not the database, so a message arrives only if the list passes
    // the change on.
    observer.Observe(list.get());
    auto music = Database(0);
    music->SetCaptionText("Music archive");
    ASSERT_TRUE(recorder.WaitFor(1));
    auto received = recorder.Received();
    EXPECT_EQ(received[0].type, "LIST_ITEMCHANGE");
    ASSERT_EQ(received[0].data.size(), 2u);
    // The first value tells which item changed, while the sender is the list. An observer needs
    // both to find the database.
    EXPECT_EQ(received[0].data[0].AsInt64(), music->GetObjectID());
    EXPECT_EQ(received[0].sender, list->GetObjectID());
    // Ends the observation while both the queue and the list still exist.
    observer.StopObserving(list.get());
}

} // namespace
} // namespace kestrova::test
