// The database modules in the program's own instance: the database kinds they register and their
// order, the class-table rows whose classes are known, the pre-listen channel of the database
// window, and the demo database of `make run` connected by an instance on that root.

#include "core/config_object.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/factory.h"
#include "core/factory_class_adapter.h"
#include "core/kestrova_instance.h"
#include "core/known_classes.h"
#include "core/module.h"
#include "core/module_catalogue.h"
#include "db/db_connection_lite.h"
#include "db/db_modules.h"
#include "db/templates/db_template.h"
#include "db_test_support.h"
#include "support/database_stub.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova::test {
namespace {

// A database kind of the test, registered before the database modules initialize.
class TModulesEarlyDatabase final : public TConfigObject, public TDatabaseStubOps {
    KESTROVA_CLASS(TModulesEarlyDatabase)
public:
    using TConfigObject::TConfigObject;
    // This ID is what the expected lists look for; the name of the C++ class does not appear in
    // them.
    static std::string GetClassID() { return "TestEarlyKind"; }
    void SetActiveSync() override {}
    std::string GetUniqueID() override { return "early"; }
    TRef<IPlaylistItem> CreatePlaylistItem(const std::string&) override { return nullptr; }
    TRef<IPlaylist> GetPlaylist(TDateTime, int32_t) override { return nullptr; }
    TDatabaseCapabilities GetCapabilities() override { return {}; }
    TRef<IPlaylistItem> ReverseLookup(const std::string&) override { return nullptr; }
};
KESTROVA_CLASS_IMPL(TModulesEarlyDatabase)

// Registers the test's kind, before the database modules initialize.
class TModulesEarlyKindModule final : public TBaseModule {
    KESTROVA_CLASS(TModulesEarlyKindModule)
public:
    using TBaseModule::TBaseModule;
    void Initialize() override {
        TBaseModule::Initialize();
        // Runs while the instance initializes its modules, so the kind is already in the factory
        // when a later module of the catalogue registers its own.
        Instance()->GetFactory()->RegisterClass(IDatabase::IID,
                                                GetFactoryClass(TModulesEarlyDatabase::Class()), 0);
    }
};
KESTROVA_CLASS_IMPL(TModulesEarlyKindModule)

std::vector<std::string> ModulesClassIDs(IFactory& iFactory, const TGUID& iCategory) {
    // Keeps the order in which the factory returns the classes, so comparing two such vectors
    // checks order and extra entries as well as presence.
    std::vector<std::string> ids;
    for (const TRef<IFactoryClass>& factoryClass : iFactory.GetClasses(iCategory))
        ids.push_back(factoryClass->GetClassID());
    return ids;
}

// SetUp creates no instance: each test calls Start when its files and catalogue are ready. A test
// that needs several instances calls TearDown itself between two Starts.
class DBModulesTest : public ::testing::Test {
protected:
    // The libraries come first because a test may ask TKnownClasses for a class before it has
    // started an instance.
    void SetUp() override {
        RegisterDatabaseTestLibraries();
        std::filesystem::create_directories(m_folder.File("root/config"));
    }
    // Also called by hand inside the loops below. Reset leaves m_instance empty, so a call before
    // the first Start, or the framework's own call after a manual one, does nothing.
    void TearDown() override {
        if (m_instance) {
            m_instance->Finalize();
            m_instance.Reset();
        }
    }
    // The program's instance with the chosen modules, the early test kind first.
    void Start(bool iLite, bool iPro) {
        m_catalogue.Add("TSQLDatabasesModule", [](const TInstanceRef& i) {
            // The temporary made by New lives until the end of the return expression, so the
            // interface reference is built while the module still exists.
            return TRef<IModule>(New<TModulesEarlyKindModule>(i).get());
        });
        // The local module is added before the network one, yet the tests expect the network kinds
        // first. The expected order is therefore not the order of addition.
        if (iLite)
            m_catalogue.Add<TDBLiteModule>();
        if (iPro)
            m_catalogue.Add<TDBProModule>();
        m_instance = TInstanceData::Create<TKestrovaInstance>(m_folder.File("root/"), "playout",
                                                              m_catalogue);
        m_instance->Initialize();
    }
    // Dereferences m_instance without a check, so it may be called only between Start and
    // TearDown.
    IFactory& Factory() { return *m_instance->GetFactory(); }

    // Members are destroyed in reverse order: the instance reference goes first, then the
    // catalogue, and the folder with the files last.
    TTempFolder m_folder;
    TModuleCatalogue m_catalogue;
    TRef<TKestrovaInstance> m_instance;
};

TEST_F(DBModulesTest, TheMusicDatabaseKindsHeadTheListWhateverRegisteredBefore) {
    Start(true, true);
    const std::vector<std::string> kinds = ModulesClassIDs(Factory(), IDatabase::IID);
    // Guards the iterator arithmetic below: with fewer than four kinds, begin() + 4 would run past
    // the end of the vector.
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 4),
              (std::vector<std::string>{"KestrovaDBPro", "KestrovaDBProMSSQL", "KestrovaDBLite",
                                        "TestEarlyKind"}));
}

// Starts an instance for each of three module combinations and compares whole ID lists. Afterwards
// it walks the registration tables of both modules, including the one that was not started, for
// classes that TKnownClasses cannot create.
TEST_F(DBModulesTest, EachModuleRegistersItsKnownRowsAndSkipsTheOthers) {
    struct TCase {
        std::string Name;
        bool Lite, Pro;
        std::vector<std::string> Databases, TemplateItems;
    };
    const std::string fake = "TestEarlyKind";
    // The IDs are asked from the classes themselves, so the expectations hold whatever text a
    // class returns as its ID.
    const std::string random = TKnownClasses::Create("TRandomDBTemplateItem")->GetClassID();
    const std::string specific = TKnownClasses::Create("TSpecificDBTemplateItem")->GetClassID();
    std::vector<std::string> subPlaylistKinds;
    for (const char* name :
         {"TSubPlaylistContainerDBTemplateItem", "TNextFromSubPlaylistDBTemplateItem",
          "TAllFromSubPlaylistDBTemplateItem"})
        subPlaylistKinds.push_back(TKnownClasses::Create(name)->GetClassID());
    // The order matters, since the lists are compared as vectors: with both modules the two local
    // kinds stand before the three sub-playlist kinds.
    std::vector<std::string> all = {random, specific};
    all.insert(all.end(), subPlaylistKinds.begin(), subPlaylistKinds.end());
    const std::vector<TCase> cases = {
        {"local mode", true, false, {"KestrovaDBLite", fake}, {random, specific}},
        {"network mode",
         false,
         true,
         {"KestrovaDBPro", "KestrovaDBProMSSQL", fake},
         subPlaylistKinds},
        {"both", true, true, {"KestrovaDBPro", "KestrovaDBProMSSQL", "KestrovaDBLite", fake}, all},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Ends the instance of the previous round before its catalogue is replaced; in the first
        // round there is none and the call does nothing.
        TearDown();
        // Without a new catalogue the modules would pile up: the "network mode" round would still
        // hold the local module of the round before and list KestrovaDBLite too.
        m_catalogue = TModuleCatalogue();
        Start(c.Lite, c.Pro);
        EXPECT_EQ(ModulesClassIDs(Factory(), IDatabase::IID), c.Databases);
        EXPECT_EQ(ModulesClassIDs(Factory(), kDBTemplateItemCategory), c.TemplateItems);
        // Rows of classes no library made known are left out.
        for (const auto& module : {TDBLiteModule::Registrations(), TDBProModule::Registrations()}) {
            for (const TClassRegistration& row : module) {
                // A row whose class can be created is covered by the exact lists above, so just
                // the others go on to the check.
                if (TKnownClasses::Create(row.ClassName))
                    continue;
                for (const std::string& id : ModulesClassIDs(Factory(), row.Category))
                    EXPECT_NE(id, row.ClassName);
            }
        }
    }
}

// The network module is present in both rounds and only the local one changes, so a difference in
// the result comes from the local module.
TEST_F(DBModulesTest, TheLocalModuleAddsThePreListenChannelOfTheDatabaseWindow) {
    for (bool lite : {false, true}) {
        SCOPED_TRACE(lite ? "with the local module" : "without it");
        TearDown();
        m_catalogue = TModuleCatalogue();
        Start(lite, true);
        TRef<IAudioDeviceConfig> config = m_instance->GetDeviceConfig();
        ASSERT_TRUE(config);
        int found = 0;
        // GetNode hands its results back through the reference arguments. They are declared inside
        // the loop, so no value survives from the node before.
        for (int32_t i = 0; i < config->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string id, defaultID, path;
            TGUID filter;
            config->GetNode(i, type, id, defaultID, path, filter);
            if (id != "KestrovaDB")
                continue;
            ++found;
            EXPECT_EQ(type, adtPlayback);
            EXPECT_EQ(defaultID, "PFL");
            EXPECT_EQ(path, "PFL\\KestrovaDB Window");
            EXPECT_EQ(filter, IPlaybackDevice::IID);
        }
        // Counting, rather than stopping at the first match, also catches a channel that was
        // registered twice.
        EXPECT_EQ(found, lite ? 1 : 0);
    }
}

// Runs the script twice on the same root. The first run must make a sound database, the second
// must leave it alone, and then an instance on that root must connect to it.
TEST_F(DBModulesTest, TheDemoDatabaseIsMadeOnceAndConnectsInTheProgramsInstance) {
    KESTROVA_REQUIRE_TOOL("sqlite3");
    const std::string root = m_folder.File("root");
    const std::string script =
        std::string(KESTROVA_PEERS_DIR) + "/../../scripts/make-demo-database.sh";
    // The paths are quoted for the shell, and 2>&1 puts the script's error text into made.output,
    // which the assertion prints on failure.
    TToolResult made = RunTool("bash " + ShellQuote(script) + " " + ShellQuote(root) + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string database = root + "/database.db";
    EXPECT_EQ(SQLiteTool(database, "PRAGMA integrity_check").output, "ok\n");
    const std::string ini = ReadBytes(root + "/config/database.ini");
    // Time and bytes are both kept: the time reveals a rewrite with equal content, the bytes a
    // change too quick for the file system's clock.
    const auto written = std::filesystem::last_write_time(database);
    const std::string bytes = ReadBytes(database);
    made = RunTool("bash " + ShellQuote(script) + " " + ShellQuote(root) + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(std::filesystem::last_write_time(database), written);
    EXPECT_EQ(ReadBytes(database), bytes);
    EXPECT_EQ(ReadBytes(root + "/config/database.ini"), ini);

    Start(true, true);
    TRef<IDatabaseList> databases = m_instance->GetDatabases();
    ASSERT_EQ(databases->GetCount(), 1);
    // The state is read right after this call, so the connection has to be settled by the time it
    // returns.
    databases->ConnectAllSync();
    TRef<IDatabase> connection = databases->GetItem(0);
    EXPECT_EQ(connection->GetID(), "KestrovaDBLite");
    EXPECT_EQ(connection->GetState(), dsConnected) << connection->GetErrorMessage();
    auto lite = Supports<IDBConnectionLite>(connection);
    ASSERT_TRUE(lite);
    EXPECT_EQ(lite->GetFilename(), database);
    // The tool's output ends in a line break, as the "ok\n" above shows; substr keeps the 32
    // characters of the ID and drops the rest.
    EXPECT_EQ(
        lite->GetDatabaseID(),
        SQLiteTool(database, "SELECT value FROM config WHERE name='dbid'").output.substr(0, 32));
}

} // namespace
} // namespace kestrova::test
