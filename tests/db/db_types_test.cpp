// The routines of the music database's types: option names, captions and settings, the template
// assignment grid, path mapping of items, and the schema error's own class.
#include "core/contracts/playlist.h"
#include "core/factory.h"
#include "core/persistent_storage.h"
#include "core/strings_adapter.h"
#include "db/db_types.h"
#include "db/sqlite_db_backend.h"
#include "db_test_support.h"
#include "playlist/container_playlist_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/playlist_registration.h"
#include "support/memory_configuration.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Adds the pairs in the order given and keeps them in it. The order matters to PathPrefixes, where
// two entries fit the same path.
TRef<IStrings> DBTypesMap(std::initializer_list<std::pair<const char*, const char*>> entries) {
    TRef<IStrings> map = TStringsAdapter::Create();
    for (const auto& [name, value] : entries)
        map->AddValue(name, value);
    return map;
}

TEST(DBTypesTest, OptionNamesAndCaptions) {
    EXPECT_EQ(DBOptionName(dboManagementLogin), "ManagementLogin");
    EXPECT_EQ(DBOptionName(dboImportVoiceTracksPlayout), "ImportVoiceTracksPlayout");
    EXPECT_EQ(GetDBOptionCaption(dboManagementLogin), "Management software requires login");
    // A number that belongs to no option gives a placeholder caption and no error.
    EXPECT_EQ(GetDBOptionCaption(static_cast<TDBOption>(5)), "???");
    EXPECT_EQ(GetDBSchedulerOptionName(dbsoNoErrorsIfOptional), "NoErrorsIfOptional");
    EXPECT_EQ(GetDBSchedulerOptionCaption(dbsoErrorWhenMissing),
              "Abort scheduling when no matching item can be found for a slot");
    EXPECT_EQ(GetDBSchedulerOptionCaption(static_cast<TDBSchedulerOption>(2)), "???");
}

// Each option is stored under a key of its own. The defaults apply while nothing is saved; after a
// save, the stored keys decide.
TEST(DBTypesTest, OptionsAreOneKeyEach) {
    auto config = MakeRef<test::TMemoryConfiguration>();
    TRef<IConfiguration> configuration(config);
    TDBOptions defaults;
    defaults.Include(dboDatabaseButtonInPlayoutWindow);
    EXPECT_EQ(LoadDBOptions(configuration, "database", "Database1", defaults), defaults);
    TDBOptions options;
    options.Include(dboManagementLogin);
    options.Include(dboUseExternalIDs);
    SaveDBOptions(configuration, "database", "Database1", options);
    // Five keys although just two options are set: the options that are off are written too.
    EXPECT_EQ(config->KeyCount("database", "Database1"), 5u);
    EXPECT_EQ(config->Value("database", "Database1", "ManagementLogin"), "on");
    EXPECT_EQ(config->Value("database", "Database1", "DatabaseButtonInPlayoutWindow"), "off");
    // The button option is in the defaults but was saved as "off". Getting exactly the saved set
    // back shows that a stored "off" overrides the default.
    EXPECT_EQ(LoadDBOptions(configuration, "database", "Database1", defaults), options);
}

TEST(DBTypesTest, TemplateAssignmentGridSkipsCellsOutsideTheWeek) {
    TRef<IPersistentArray> document = CreatePersistentArray();
    struct TCell {
        int64_t Day, Hour;
        const char* Template;
    };
    // Days run from 1 to 7 and hours from 0 to 23, while the grid counts both from 0. Day 1 hour 0
    // goes to grid[0][0] and day 7 hour 23 to grid[6][23]; the other four cells each miss the
    // range on one side.
    for (const TCell& cell : {TCell{1, 0, "a"}, TCell{7, 23, "b"}, TCell{0, 5, "x"},
                              TCell{3, 24, "y"}, TCell{8, 1, "z"}, TCell{3, -1, "w"}}) {
        TRef<IPersistentObject> entry = document->AddObject();
        entry->SetInteger("Day", cell.Day);
        entry->SetInteger("Hour", cell.Hour);
        entry->SetString("Template", cell.Template);
    }
    // An entry that is no object, and below it one without an hour, have to be skipped without an
    // error.
    document->AddString("not an object");
    document->AddObject()->SetInteger("Day", 2); // no hour
    TTemplateAssignmentGrid grid;
    // No entry of the document addresses this cell, so it can only become empty if reading clears
    // the grid first.
    grid[3][3] = "stale";
    ReadTemplateAssignments(document, grid);
    int filled = 0;
    for (const auto& day : grid)
        for (const std::string& cell : day)
            filled += cell.empty() ? 0 : 1;
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(grid[0][0], "a");
    EXPECT_EQ(grid[6][23], "b");
}

TEST(DBTypesTest, PathPrefixes) {
    TRef<IStrings> map = DBTypesMap({{"", "/never/"},
                                     {"storage:///3/", "/srv/music/"},
                                     {"storage:///3/a/", "/second/"},
                                     {"storage:///30/", "/srv/other/"}});
    struct TCase {
        std::string Path, Expected;
    };
    for (const TCase& c : std::vector<TCase>{
             {"storage:///3/a/b.mp3", "/srv/music/a/b.mp3"},
             {"storage:///30/c.mp3", "/srv/other/c.mp3"},
             {"storage:///4/c.mp3", "storage:///4/c.mp3"},
             {"http://127.0.0.1/live", "http://127.0.0.1/live"},
             {"", ""},
         }) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(MapPathPrefix(c.Path, map), c.Expected);
    }
    // Back into the storage form.
    EXPECT_EQ(MapPathPrefix("/srv/music/a/b.mp3", DBTypesMap({{"/srv/music/", "storage:///3/"}})),
              "storage:///3/a/b.mp3");
}

TEST(DBTypesTest, ItemPathsAreMappedInsideContainers) {
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    auto factory = std::make_unique<TFactory>(*instance);
    instance->SetFactory(factory.get());
    RegisterPlaylistCreators(*factory);
    {
        // This inner block ends the lives of the items and the instance reference before the
        // instance is checked for remaining references.
        TInstanceRef inst(instance.get());
        auto container = New<TContainerPlaylistItem>(inst);
        auto inner = New<TFilePlaylistItem>(inst);
        inner->SetFilename("storage:///3/in.mp3");
        // The file item sits in the container's own playlist, so its path changes only if the
        // mapping goes down into the container. The item is changed in place, which is why it can
        // be checked through the same reference.
        container->GetPlaylist()->Add(TRef<IInterface>(TRef<IPlaylistItem>(inner)));
        auto single = New<TFilePlaylistItem>(inst);
        single->SetFilename("storage:///3/one.mp3");
        TRef<IStrings> map = DBTypesMap({{"storage:///3/", "/srv/music/"}});
        MapItemPaths(TRef<IPlaylistItem>(container), map);
        MapItemPaths(TRef<IPlaylistItem>(single), map);
        EXPECT_EQ(inner->GetFilename(), "/srv/music/in.mp3");
        EXPECT_EQ(single->GetFilename(), "/srv/music/one.mp3");
    }
    // Same order as in the template fixture: release the parts, wait, then detach the factory
    // while it still exists.
    instance->ReleaseParts();
    EXPECT_TRUE(instance->WaitUntilSoleReference(5000));
    instance->SetFactory(nullptr);
}

TEST(DBTypesTest, SchemaErrorsHaveTheirOwnClass) {
    KESTROVA_REQUIRE_TOOL("sqlite3");
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    struct TCase {
        std::string SQL, Message;
    };
    for (const TCase& c : std::vector<TCase>{
             {"UPDATE config SET value='18' WHERE name='schemaversion'",
              "Invalid schema version (found 18, need 19). Please upgrade your database."},
             {"UPDATE config SET value='20' WHERE name='schemaversion'",
              "Invalid schema version (found 20, need 19). Please upgrade the Kestrova software "
              "on this computer."},
             {"DELETE FROM config WHERE name='schemaversion'",
              "Unable to retrieve schema version"},
         }) {
        SCOPED_TRACE(c.SQL);
        // Each case spoils the schema version in its own new database, so no case sees the change
        // of another.
        test::TMusicDBFile file;
        ASSERT_EQ(test::SQLiteTool(file.Path(), c.SQL).exitCode, 0);
        try {
            // The version is checked during construction, so creating the backend is enough to
            // raise the error. A lower version asks for a database upgrade, a higher one for a
            // newer program.
            New<TSQLiteDBBackend>(TInstanceRef(instance.get()), "", file.Open());
            ADD_FAILURE() << "no error";
        } catch (const ESchemaVersion& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

} // namespace
} // namespace kestrova
