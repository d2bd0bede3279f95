// The object-list pages of the configuration window: the databases page's connection test over
// real SQLite files (a current database, a missing file, an old schema, a file that is no
// database), and the custom screen objects page adding a static text that Save writes alone.

#include "config_program_fixture.h"

#include "core/config_object.h"
#include "core/contracts/database.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/remote_controller.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/logger.h"
#include "core/interface_cast.h"
#include "core/factory_class_adapter.h"
#include "db/db_connection_lite.h"
#include "db/db_setup.h"
#include "db/db_types.h"
#include "gui/toolwindows/tool_window_wrapper.h"
#include "gui/views/base_list_tree_view.h"
#include "shell/config/config_object_list_config_page.h"
#include "sql/sqlite_connection.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace kestrova::test {
namespace {

// Checks the pages that manage lists of configured objects, in two ways. The database cases
// prepare a file, load it as a configured database and run the page's test action, then read the
// message box and the connection's state. The other tests add an object to a page, save, and
// compare the INI files with the exact keys expected. Classes have to be registered with the
// factory before they are used, and answers to dialogs queued before the call that opens them.
struct TDatabaseTestCase {
    const char* name;
    std::function<void(const std::string& path)> make; // makes the file (or not)
    std::function<bool(const std::string& text)> shows;
};

// The file's database ID, which the configuration names as the database it expects.
std::string g_configListDatabaseID;

void ConfigListMakeMusicDB(const std::string& path, int schema) {
    TRef<ISQLConnection> connection = CreateSQLiteDatabase(path);
    // The ID is created with the database, so it is kept here for the configuration written later.
    g_configListDatabaseID = SetupMusicDatabase(connection, "lite");
    // The station the connection logs on to (its default, 1).
    connection->ExecutePlain("INSERT INTO stations (idx, name) VALUES (1, 'Test')");
    // Replaces only the recorded version. The tables keep the current layout, so the old schema
    // case differs from the current one in this value alone.
    connection->ExecutePlain("UPDATE config SET value='" + std::to_string(schema) +
                             "' WHERE name='schemaversion'");
}

class ConfigDatabaseTestPage : public ConfigProgramFixture,
                               public ::testing::WithParamInterface<TDatabaseTestCase> {};

TEST_P(ConfigDatabaseTestPage, TestTellsHowTheConnectionWentAndClosesIt) {
    const std::string path = folder.File("music.db");
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    StartInstance();
    // Cases that make no database would otherwise name the ID of the case before.
    g_configListDatabaseID.clear();
    // The file must be in its final state before the configuration is loaded and the page tests
    // it.
    GetParam().make(path);
    // The local database kind, as the database modules will register it.
    instance->GetFactory()->RegisterClass(IDatabase::IID, GetFactoryClass(TDBConnectionLite::Class()),
                                          0);
    TRef<IConfiguration> config = instance->GetConfig();
    // The section name fits the pattern given to LoadConfig below, with 0 as the number.
    config->WriteString(ccDatabase, "Database0", "Type", "KestrovaDBLite");
    config->WriteString(ccDatabase, "Database0", "Filename", path);
    config->WriteString(ccDatabase, "Database0", "DatabaseID", g_configListDatabaseID);
    // Runs after the class is registered, since the loaded entry has to be turned into an object
    // of that type.
    instance->GetDatabases()->LoadConfig(ccDatabase, "Database%d");
    {
        // The inner scope ends the read bracket before the window opens. An error logged by now
        // would also make the window announce it, and the queued answer would then go to the wrong
        // dialog.
        TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        TReadBracket<ILogEntryList> bracket(entries.get());
        for (int32_t i = 0; i < entries->GetCount(); ++i)
            if (entries->GetItem(i)->GetCategory() == lcError)
                ADD_FAILURE() << "logged at start: " << entries->GetItem(i)->GetMessage();
    }
    OpenForm();
    TDatabasesConfigPageForm* page = nullptr;
    for (TBaseConfigPageForm* candidate : form->Pages())
        if (auto* found = dynamic_cast<TDatabasesConfigPageForm*>(candidate))
            page = found;
    ASSERT_NE(page, nullptr);
    Select("Databases");
    // Without a focused entry there is nothing to test, so the action is off.
    EXPECT_FALSE(page->acTest->isEnabled());
    TBaseListTreeView& view = *page->ListView();
    // The only configured database is in the first row; making it current enables the action.
    view.setCurrentIndex(view.model()->index(0, 0));
    ASSERT_TRUE(page->acTest->isEnabled());
    // The message box is modal, so its answer must be waiting before the action is triggered.
    modals.Add(PressButton(0));
    page->acTest->trigger();
    ASSERT_TRUE(modals.AllUsed());
    // The last dialog text is the result of the test, whatever was shown before it.
    EXPECT_TRUE(GetParam().shows(modals.Texts().back())) << modals.Texts().back();
    TRef<IDatabase> database = Supports<IDatabase>(view.GetFocusedItem());
    ASSERT_TRUE(database);
    // The state is checked in each case, so a test that succeeds has to close its connection
    // again, and one that fails must not leave it half open.
    EXPECT_EQ(database->GetState(), dsDisconnected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigDatabaseTestPage,
    ::testing::Values(
        TDatabaseTestCase{"Current",
                          [](const std::string& path) {
                              ConfigListMakeMusicDB(path, DBSchemaVersion);
                          },
                          [](const std::string& text) {
                              return text == "Database connection OK!";
                          }},
        TDatabaseTestCase{"Missing", [](const std::string&) {},
                          [](const std::string& text) { return text == "File not found."; }},
        TDatabaseTestCase{"OldSchema",
                          [](const std::string& path) {
                              // One version below the current one is the nearest value that must
                              // be refused.
                              ConfigListMakeMusicDB(path, DBSchemaVersion - 1);
                          },
                          [](const std::string& text) {
                              // Both numbers are built from the constant, so the case still holds
                              // after the schema version is raised.
                              return text == "Invalid schema version (found " +
                                                 std::to_string(DBSchemaVersion - 1) +
                                                 ", need " + std::to_string(DBSchemaVersion) +
                                                 "). Please upgrade your database.";
                          }},
        TDatabaseTestCase{"NotADatabase",
                          [](const std::string& path) {
                              // The file exists and has content but lacks the SQLite header, so
                              // the failure differs from that of a missing file.
                              WriteBytes(path, std::string(4096, '\x5a') + "random bytes");
                          },
                          [](const std::string& text) {
                              // Only a part of the text is compared, as the message is not spelled
                              // out in full here.
                              return text.find("not a database") != std::string::npos;
                          }}),
    [](const ::testing::TestParamInfo<TDatabaseTestCase>& param) { return param.param.name; });

// A remote and a log interface of the tests' own: one key of their own beside the base's "Type"
// and "Enabled".
class TConfigPageTestRemote final : public TConfigObject, public virtual IRemote {
    KESTROVA_CLASS(TConfigPageTestRemote)
public:
    using TConfigObject::TConfigObject;
    // This name is what the base class saves as Type, and the expected keys below repeat it.
    static std::string GetClassID() { return "ConfigPageTestRemote"; }

protected:
    // The base writes Type and Enabled first; the fixed port then shows that the object's own
    // values are saved too.
    void DoSaveConfig(S iCategory, S iSection) override {
        TConfigObject::DoSaveConfig(iCategory, iSection);
        Instance()->GetConfig()->WriteString(iCategory, iSection, "Port", "4711");
    }
};
KESTROVA_CLASS_IMPL(TConfigPageTestRemote)

class TConfigPageTestLog final : public TConfigObject, public virtual ILogInterface {
    KESTROVA_CLASS(TConfigPageTestLog)
public:
    using TConfigObject::TConfigObject;
    static std::string GetClassID() { return "ConfigPageTestLog"; }
    // The interface requires both methods, but the tests only create and save the object, so they
    // do nothing.
    void StartLog(const TRef<IPlaylistItem>&, TRegion, const std::string&) override {}
    void StopLog(const TRef<IPlaylistItem>&, TRegion, const std::string&, TTimeValue) override {}

protected:
    void DoSaveConfig(S iCategory, S iSection) override {
        TConfigObject::DoSaveConfig(iCategory, iSection);
        Instance()->GetConfig()->WriteString(iCategory, iSection, "File", "plays.log");
    }
};
KESTROVA_CLASS_IMPL(TConfigPageTestLog)

struct TObjectListPageCase {
    const char* name;
    const char* path;     // the page's path
    // Also the ID under which the class is registered, so it must fit what the page lists.
    TGUID category;       // of the list's items
    const TInstanceObjectClass* objectClass;
    const char* file;     // the category written
    // The complete content expected in the written file, not a selection.
    std::set<std::string> keys;
    // Lets a table entry name its page type, which the shared test body does not know.
    std::function<bool(TBaseConfigPageForm*)> isPage;
};

class ConfigObjectListPage : public ConfigProgramFixture,
                             public ::testing::WithParamInterface<TObjectListPageCase> {};

TEST_P(ConfigObjectListPage, AnAddedObjectIsAllThatSaveWrites) {
    const TObjectListPageCase& c = GetParam();
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    StartInstance();
    TRef<IFactoryClass> objectClass = GetFactoryClass(*c.objectClass);
    // Registered before the window opens, so the class is already known when the pages are built.
    instance->GetFactory()->RegisterClass(c.category, objectClass, 0);
    OpenForm();
    TConfigObjectListConfigPageForm* page = nullptr;
    for (TBaseConfigPageForm* candidate : form->Pages())
        if (c.isPage(candidate))
            page = dynamic_cast<TConfigObjectListConfigPageForm*>(candidate);
    ASSERT_NE(page, nullptr) << c.path;
    Select(c.path);
    // The object is created as the factory would do it and added straight to the page. No answer
    // is queued, as no dialog is expected for these classes.
    page->AddItem(objectClass->CreateInstance(TInstanceRef(instance.get())));
    EXPECT_EQ(page->ObjectList()->GetCount(), 1);
    SaveAndWait();
    // The file has no keys at the start, so equality proves both that the object is complete and
    // that nothing else was written.
    EXPECT_EQ(ConfigIniKeys(Ini(c.file)), c.keys);
    for (const char* other : {"remote", "logging", "screenobjects"}) {
        // The page's own file was compared above; the remaining two must stay empty.
        if (std::string(other) != c.file) {
            EXPECT_EQ(ConfigIniKeys(Ini(other)), std::set<std::string>{}) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ConfigObjectListPage,
    ::testing::Values(
        TObjectListPageCase{"RemoteControl", "Remote Control", IRemote::IID,
                            &TConfigPageTestRemote::Class(), "remote",
                            {"[Remote0] Type = ConfigPageTestRemote", "[Remote0] Enabled = on",
                             "[Remote0] Port = 4711"},
                            [](TBaseConfigPageForm* page) {
                                return dynamic_cast<TRemotesConfigPageForm*>(page) != nullptr;
                            }},
        TObjectListPageCase{"Logging", "Logging", ILogInterface::IID,
                            &TConfigPageTestLog::Class(), "logging",
                            {"[LogInterface0] Type = ConfigPageTestLog",
                             "[LogInterface0] Enabled = on", "[LogInterface0] File = plays.log"},
                            [](TBaseConfigPageForm* page) {
                                return dynamic_cast<TLogInterfacesConfigPageForm*>(page) != nullptr;
                            }}),
    [](const ::testing::TestParamInfo<TObjectListPageCase>& param) { return param.param.name; });

class ConfigScreenObjectsPage : public ConfigProgramFixture {};

TEST_F(ConfigScreenObjectsPage, AStaticTextAddedAndSavedIsAllThatIsWritten) {
    WriteIni("Kestrova", "[General]\nPlaylistCount=1\n");
    OpenForm();
    TScreenObjectsConfigPageForm* page = nullptr;
    for (TBaseConfigPageForm* candidate : form->Pages())
        if (auto* found = dynamic_cast<TScreenObjectsConfigPageForm*>(candidate))
            page = found;
    ASSERT_NE(page, nullptr);
    Select("GUI\\Custom Screen Objects");
    TRef<IFactoryClass> staticText;
    // The static text is one of the program's own kinds, so it is looked up by its class ID
    // instead of being registered here.
    for (const TRef<IFactoryClass>& candidate :
         instance->GetFactory()->GetClasses(IToolWindowWrapper::IID))
        if (candidate->GetClassID() == "StaticText")
            staticText = candidate;
    ASSERT_TRUE(staticText) << "the tool window kinds are registered";
    // Adding the object opens its form, so the text is typed by an answer queued beforehand.
    modals.Add([](QWidget& modal) {
        auto* text = modal.findChild<QLineEdit*>("edText");
        auto* ok = modal.findChild<QPushButton*>("btnOk");
        ASSERT_TRUE(text && ok) << "not the static text's form";
        text->setText("On Air");
        ok->click();
    });
    // Returns after the form was closed with OK, which is why the queue can be checked right away.
    page->AddItem(staticText->CreateInstance(TInstanceRef(instance.get())));
    ASSERT_TRUE(modals.AllUsed());
    EXPECT_EQ(page->ObjectList()->GetCount(), 1);
    // Taken after the object was added, so the difference holds what the save itself writes.
    const std::set<std::string> before = AllKeys();
    SaveAndWait();
    std::set<std::string> screenObjects;
    // AllKeys puts the category in front of each key, so this prefix picks those of the screen
    // objects.
    for (const std::string& key : ConfigKeyDifference(AllKeys(), before))
        if (key.rfind("screenobjects ", 0) == 0)
            screenObjects.insert(key);
    // The text typed in the form must come back in the file, which covers the way from the dialog
    // through the object to the save.
    EXPECT_TRUE(screenObjects.count("screenobjects [ScreenObject0] Type = StaticText"));
    EXPECT_TRUE(screenObjects.count("screenobjects [ScreenObject0] Text = On Air"));
    // The object may save further keys of its own, but each has to lie in the section of the one
    // object added.
    for (const std::string& key : ConfigIniKeys(Ini("screenobjects")))
        EXPECT_EQ(key.rfind("[ScreenObject0] ", 0), 0u) << key;
    EXPECT_EQ(ConfigIniKeys(Ini("remote")), std::set<std::string>{});
    EXPECT_EQ(ConfigIniKeys(Ini("logging")), std::set<std::string>{});
}

} // namespace
} // namespace kestrova::test
