// The music database connection on real SQLite files made by the program's own set-up: checks
// after connecting, stations and storages with their path maps, configuration values, settings,
// logins, permissions, uploads and the SQLite file itself, with the connect thread stepped on the
// manual clock and the sqlite3 tool as a second process.

#include "core/contracts/logger.h"
#include "core/ini_file_configuration.h"
#include "core/strings_adapter.h"
#include "db/db_connection_lite.h"
#include "db_test_support.h"
#include "sqlite_tool_session.h"
#include "playlist/playlist_registration.h"
#include "support/instance_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace kestrova::test {
namespace {

// A backend that answers another user level than the one it wraps.
class TDBConnLevelBackend final : public TRefCounted, public IDBBackend {
public:
    // The level is fixed when the wrapper is made, so a changed level takes a new backend, that
    // is, a new connect.
    TDBConnLevelBackend(TRef<IDBBackend> inner, TDBUserLevel level)
        : m_inner(std::move(inner)), m_level(level) {}
    TDBUserLevel GetUserLevel() override { return m_level; }
    TRef<IPersistentStorage> ProcessRequest(const std::string& iMethod, const std::string& iURL,
                                            const std::string& iStation,
                                            const TRef<IDBPermissions>& iPermissions,
                                            const TRef<IPersistentStorage>& iUploadDocument,
                                            const TRef<IStrings>& iParameters) override {
        // Requests pass through unchanged. The level given here affects what the connection asks
        // through GetUserLevel, not what the wrapped backend does with a request.
        return m_inner->ProcessRequest(iMethod, iURL, iStation, iPermissions, iUploadDocument,
                                       iParameters);
    }
    bool IsConnectionAlive() override { return m_inner->IsConnectionAlive(); }

private:
    TRef<IDBBackend> m_inner;
    TDBUserLevel m_level;
};

// The SQLite connection with the logins it was opened with recorded, a liveness check the test
// can turn false, a user level of the test's choice, and its upload and backend open to the test.
class TDBConnRecordingLite final : public TDBConnectionLite {
    KESTROVA_CLASS(TDBConnRecordingLite)
public:
    using TDBConnectionLite::TDBConnectionLite;
    using TBaseLocalDBConnection::DoUploadFile;

    // Stands in the path of each connect, so the test sees which login was used and how often. The
    // login is noted before "bad" is refused, so failed attempts count as well.
    TRef<IDBBackend> CreateBackend(const std::string& iUser, const std::string& iPassword) override {
        {
            // The connect thread adds logins while the test thread may be reading them. The lock
            // ends with this block and is not held while the database is opened.
            std::lock_guard guard(m_loginLock);
            m_logins.push_back(iUser + "|" + iPassword);
        }
        if (iUser == "bad")
            throw EMessage("login refused");
        TRef<IDBBackend> backend = TDBConnectionLite::CreateBackend(iUser, iPassword);
        // A new backend counts as alive again. Left at true, the flag would make the connection
        // look lost after each reconnect.
        lost = false;
        // The SQLite backend already answers ulAdmin, so it is returned unwrapped. That also keeps
        // its SQL interface reachable, which the wrapper does not pass on.
        if (level == ulAdmin)
            return backend;
        return MakeRef<TDBConnLevelBackend>(backend, level.load());
    }
    std::vector<std::string> Logins() {
        // Returns a copy made under the lock, so the caller can go through it while the connect
        // thread adds further logins.
        std::lock_guard guard(m_loginLock);
        return m_logins;
    }
    TRef<IDBBackend> CurrentBackend() {
        // The bracket covers the reading of Backend(), which the connect thread may replace. The
        // returned reference keeps the backend alive after the bracket has ended.
        TReadBracket bracket(this);
        return Backend();
    }

    // Atomic because the test thread sets it while the connect thread reads and resets it.
    std::atomic<bool> lost{false};
    // Read when a backend is created, so it has to be set before the connect it is meant for.
    std::atomic<TDBUserLevel> level{ulAdmin};

protected:
    // Either source can report the loss: the test's flag or the real check of the SQLite
    // connection.
    bool IsConnectionAlive() override { return !lost && TDBConnectionLite::IsConnectionAlive(); }

private:
    std::mutex m_loginLock;
    std::vector<std::string> m_logins;
};
KESTROVA_CLASS_IMPL(TDBConnRecordingLite)

// The SQLite connection as a kind with a login, the playlist cache and storage overrides.
class TDBConnFullCapabilities final : public TDBConnectionLite {
    KESTROVA_CLASS(TDBConnFullCapabilities)
public:
    using TDBConnectionLite::TDBConnectionLite;
    // These three switch on the login settings, the playlist cache thread and the storage
    // overrides, which the plain SQLite kind leaves out. This way they can be tested without a
    // server.
    TDBCapabilities GetDBCapabilities() override {
        return {dbcLoginCredentials, dbcPlaylistCaching, dbcStorageRedirection};
    }
};
KESTROVA_CLASS_IMPL(TDBConnFullCapabilities)

class DBConnectionTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& iFactory) override { RegisterPlaylistCreators(iFactory); }

    void SetUp() override {
        TInstanceFixture::SetUp();
        KESTROVA_REQUIRE_TOOL("sqlite3");
        instance->SetRootFolder(m_root.Path());
        std::filesystem::create_directories(m_root.File("config"));
        instance->SetConfig(TIniFileConfiguration::Create(m_root.File("config")));
        // Storage 2 points to this folder, and the upload test copies into it, so it has to exist.
        std::filesystem::create_directories(m_root.File("storage2"));
        m_file = MakeMusicFile();
    }
    void TearDown() override {
        // Each connection is released before the instance lets go of its parts, because the
        // connections use the instance's configuration and log.
        for (auto& connection : m_connections)
            connection = nullptr;
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }

    // A database "ABC" with stations 1 and 2, storage 2 in a folder of the root and storage 3
    // elsewhere.
    std::unique_ptr<TMusicDBFile> MakeMusicFile() {
        auto file = std::make_unique<TMusicDBFile>();
        // The ID "ABC" is the one NewConnection sets, so the check after connecting passes unless
        // a test changes one of the two. The folder of storage 3 is never opened here, so it need
        // not exist.
        TToolResult result = SQLiteTool(
            file->Path(), "UPDATE config SET value='ABC' WHERE name='dbid';"
                          "INSERT INTO stations VALUES (1, 'One'), (2, 'Two');"
                          "INSERT INTO storages VALUES (2, 'Local', '', '" + m_root.File("storage2") +
                              "', ''), (3, 'Archive', '', '/srv/original', '');");
        // An ASSERT cannot be used in a function that returns a value, so a failed set-up is
        // reported here and the test goes on.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return file;
    }

    template <class T = TDBConnRecordingLite> TRef<T> NewConnection(const std::string& path) {
        // Creates the connection inactive, with the file and the matching ID set. The reference
        // added to m_connections leaves the final release to TearDown.
        TRef<T> connection = New<T>(Inst());
        connection->SetFilename(path);
        connection->SetDatabaseID("ABC");
        m_connections.emplace_back(connection.get());
        clock.WaitUntilSettled(); // its thread's first cycle has run
        return connection;
    }
    // Activates and lets the thread make its attempt.
    void Activate(const TRef<TBaseDBConnection>& connection) {
        connection->SetActive(true);
        // The thread acts once per cycle of the manual clock, so one step gives exactly one
        // attempt, and its result can be checked right afterwards.
        clock.Advance(kDatabaseConnectCycleMs);
    }
    size_t LogLines(const std::string& line) {
        size_t count = 0;
        // Counts entries equal to the whole line, so a message with further text after it is not
        // included. LogLinesContaining is the looser form.
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            count += entry.message == line ? 1 : 0;
        return count;
    }
    size_t LogLinesContaining(const std::string& part) {
        size_t count = 0;
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            count += entry.message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    TTempFolder m_root;
    std::unique_ptr<TMusicDBFile> m_file;
    std::vector<TRef<TBaseDBConnection>> m_connections;
};

TEST_F(DBConnectionTest, AFreshConnectionAndItsThreadAreNamedAfterTheDatabaseID) {
    // Built without NewConnection, which would set the ID "ABC". The names checked below are those
    // for an empty ID, with nothing after the colon.
    auto connection = New<TDBConnectionLite>(Inst());
    m_connections.emplace_back(connection.get());
    EXPECT_EQ(connection->GetUniqueID(), "KestrovaDB:");
    ASSERT_NE(connection->ConnectThread(), nullptr);
    EXPECT_EQ(connection->ConnectThread()->Name(), "ConnectThread KestrovaDB:");
    EXPECT_EQ(connection->GetCaption(), "Database");
    EXPECT_EQ(connection->GetID(), "KestrovaDBLite");
    EXPECT_EQ(connection->GetState(), dsDisconnected);
}

// One connect fills the station and storage lists from the file. The row for storage 2 has no
// slash at the end of its folder, and the location returned has one.
TEST_F(DBConnectionTest, AConnectLoadsStationsAndStorages) {
    auto connection = NewConnection(m_file->Path());
    Activate(connection);
    ASSERT_EQ(connection->GetState(), dsConnected);
    EXPECT_EQ(LogLines("Connected to Database"), 1u);
    EXPECT_EQ(connection->GetStations()->GetText(), "1=One\r\n2=Two\r\n");
    EXPECT_EQ(connection->GetStorages()->GetText(), "2=Local\r\n3=Archive\r\n");
    EXPECT_EQ(connection->GetStorageLocation("2"), m_root.File("storage2") + "/");
    EXPECT_EQ(connection->GetStorageLocation("3"), "/srv/original/");
    EXPECT_EQ(connection->GetUserLevel(), ulAdmin);
    // dcUpdateItem comes with the admin level. The UserLevels test shows that it is missing for
    // ulStudio.
    EXPECT_EQ(connection->GetCapabilities(), (TDatabaseCapabilities{dcReverseLookup, dcUpdateItem}));
    TRef<IPersistentStorage> answer =
        connection->ProcessRequest("GET", "/config/schemaversion", nullptr, nullptr);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->GetType(), ptString);
    EXPECT_EQ(answer->AsString()->GetValue(), "19");
    EXPECT_EQ(connection->GetUniqueID(), "KestrovaDB:ABC");
    EXPECT_EQ(RaisedBy([&] { connection->GetStorageLocation("9"); }), "Invalid storage");

    // The copies are the caller's.
    connection->GetStations()->Clear();
    EXPECT_EQ(connection->GetStations()->GetCount(), 2);
}

// A check that fails after the login is a matter of settings or schema, which waiting does not
// mend, so the connection gives up. A missing or locked file, in contrast, is tried again every
// cycle.
TEST_F(DBConnectionTest, AFailedCheckDisconnectsWithoutRetrying) {
    struct TCase {
        // SQL changes the case's own file before the connect, and an empty text leaves it as made.
        // Message is what the log must show after "Error connecting to Database: ".
        std::string Name, DatabaseID, Station, SQL, Message;
    };
    const std::vector<TCase> cases = {
        {"database ID", "XYZ", "1", "", "Database ID does not match. Expected: XYZ. Found: ABC"},
        {"station", "ABC", "7", "", "Invalid station ID: 7. Please check configuration."},
        {"old schema", "ABC", "1", "UPDATE config SET value='18' WHERE name='schemaversion'",
         "Invalid schema version (found 18, need 19). Please upgrade your database."},
        {"new schema", "ABC", "1", "UPDATE config SET value='20' WHERE name='schemaversion'",
         "Invalid schema version (found 20, need 19). Please upgrade the Kestrova software on "
         "this computer."},
        {"no schema", "ABC", "1", "DELETE FROM config WHERE name='schemaversion'",
         "Unable to retrieve schema version"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A file of its own for each case, because the schema cases change it and would spoil
        // those that follow.
        auto file = MakeMusicFile();
        if (!c.SQL.empty()) {
            ASSERT_EQ(SQLiteTool(file->Path(), c.SQL).exitCode, 0);
        }
        auto connection = NewConnection(file->Path());
        // Replaces the "ABC" set by NewConnection. In the first case "XYZ" then differs from the
        // file's ID, while the station 1 given there does exist.
        connection->SetDatabaseID(c.DatabaseID);
        connection->SetStation(c.Station);
        Activate(connection);
        EXPECT_EQ(connection->GetState(), dsDisconnected);
        // Three more cycles would bring three more logins if the thread retried. The count of 1
        // below shows that it does not.
        for (int cycle = 0; cycle < 3; ++cycle)
            clock.Advance(kDatabaseConnectCycleMs);
        EXPECT_EQ(connection->Logins().size(), 1u);
        EXPECT_EQ(LogLines("Error connecting to Database: " + c.Message), 1u);
        EXPECT_EQ(connection->GetState(), dsDisconnected);
        // A request after the failed check is refused outright, although the connection has not
        // been deactivated yet.
        EXPECT_EQ(RaisedBy([&] { connection->GetConfigValue("dbid", ""); }), "Not connected.");
        connection->SetActive(false);
    }
}

TEST_F(DBConnectionTest, StorageOverridesAndPathMaps) {
    auto connection = NewConnection<TDBConnFullCapabilities>(m_file->Path());
    TRef<IStrings> overrides = TStringsAdapter::Create();
    // The override is keyed by the storage's index and takes the place of the folder stored in the
    // database, here "/srv/original".
    overrides->AddValue("3", "/srv/music");
    connection->SetOverrideLocations(overrides);
    Activate(connection);
    ASSERT_EQ(connection->GetState(), dsConnected);
    EXPECT_EQ(connection->GetStorageLocation("3"), "/srv/music/");
    EXPECT_EQ(connection->GetOverrideLocations()->GetText(), "3=/srv/music\r\n");

    struct TCase {
        std::string Location, Path;
    };
    const std::string storage2 = m_root.File("storage2") + "/";
    for (const TCase& c : std::vector<TCase>{
             {"storage:///3/a/b.mp3", "/srv/music/a/b.mp3"},
             {"storage:///2/c.mp3", storage2 + "c.mp3"},
             {"/elsewhere/d.mp3", "/elsewhere/d.mp3"},
             {"http://127.0.0.1/live", "http://127.0.0.1/live"},
             {"/srv/original/e.mp3", "/srv/original/e.mp3"},
         }) {
        // Each pair is checked in both directions. With the override in place,
        // "/srv/original/e.mp3" no longer belongs to storage 3, so it stays a plain path both
        // ways.
        SCOPED_TRACE(c.Location);
        EXPECT_EQ(connection->LocalPathOf(c.Location), c.Path);
        EXPECT_EQ(connection->StorageLocationOf(c.Path), c.Location);
    }
    // A location written on a station that puts "\" between folders.
    EXPECT_EQ(connection->LocalPathOf("storage:///3/a\\b.mp3"), "/srv/music/a/b.mp3");

    // A kind without storage redirection keeps no overrides.
    auto lite = NewConnection(m_file->Path());
    // The same list that the other kind accepted is dropped here, so storage 3 keeps the location
    // from the database after connecting.
    lite->SetOverrideLocations(overrides);
    EXPECT_EQ(lite->GetOverrideLocations()->GetCount(), 0);
    Activate(lite);
    EXPECT_EQ(lite->GetStorageLocation("3"), "/srv/original/");
}

TEST_F(DBConnectionTest, ConfigurationValuesOfTheDatabase) {
    auto connection = NewConnection(m_file->Path());
    Activate(connection);
    ASSERT_EQ(connection->GetState(), dsConnected);
    // Once connected, a name missing from the table gives an empty text and not the default passed
    // in.
    EXPECT_EQ(connection->GetConfigValue("nosuchvalue", "default"), "");
    connection->SetConfigValue("greeting", "hello");
    EXPECT_EQ(connection->GetConfigValue("greeting", ""), "hello");

    const TDBSchedulerOptions all{dbsoErrorWhenMissing, dbsoNoErrorsIfOptional};
    EXPECT_EQ(LoadDBSchedulerOptions(TRef<IDBConnection>(connection.get()), all),
              TDBSchedulerOptions{});
    // The comparison is exact: "ON" does not set its option and "on" does, so only
    // dbsoNoErrorsIfOptional comes back although both values are present.
    connection->SetConfigValue("ErrorWhenMissing", "ON");
    connection->SetConfigValue("NoErrorsIfOptional", "on");
    EXPECT_EQ(LoadDBSchedulerOptions(TRef<IDBConnection>(connection.get()), all),
              TDBSchedulerOptions{dbsoNoErrorsIfOptional});
}

TEST_F(DBConnectionTest, SettingsAreWrittenAndReadBack) {
    TRef<IConfiguration> config = instance->GetConfig();
    // The SQLite kind: no login, cache or override keys.
    auto lite = NewConnection(m_root.File("db/music.db"));
    lite->SetDatabaseID("");
    lite->SetStation("");
    lite->SaveConfig("database", "Database0");
    EXPECT_EQ(config->ReadString("database", "Database0", "DatabaseID", "<none>"), "");
    EXPECT_EQ(config->ReadString("database", "Database0", "Station", "<none>"), "");
    for (const char* key : {"ManagementLogin", "DatabaseButtonInPlayoutWindow", "UseExternalIDs",
                            "ImportVoiceTracks", "ImportVoiceTracksPlayout"})
        EXPECT_NE(config->ReadString("database", "Database0", key, "<none>"), "<none>") << key;
    for (const char* key : {"User", "Password", "PlaylistCacheHours", "PlaylistCacheInterval",
                            "Synchronous", "CustomCaption"})
        EXPECT_EQ(config->ReadString("database", "Database0", key, "<none>"), "<none>") << key;
    EXPECT_EQ(config->ReadString("database", "Database0", "Filename", ""), "$DATAFOLDER/db/music.db");
    EXPECT_EQ(lite->CacheThread(), nullptr);

    // A kind with all of them; the override section is written anew.
    config->WriteString("KestrovaDB", "Storages ABC", "9", "/stale");
    auto full = NewConnection<TDBConnFullCapabilities>(m_file->Path());
    ASSERT_NE(full->CacheThread(), nullptr);
    // The name was taken when the connection was created, before NewConnection set the ID. It
    // therefore ends at the colon although the ID is "ABC" by now.
    EXPECT_EQ(full->CacheThread()->Name(), "PlaylistCacheThread KestrovaDB:");
    full->SetUser("anna");
    full->SetPassword("pw 2");
    full->SetPlaylistCacheHours(12);
    full->SetPlaylistCacheInterval(7);
    full->SetOptions({dboManagementLogin});
    full->SetStation("2");
    TRef<IStrings> overrides = TStringsAdapter::Create();
    overrides->AddValue("3", "/srv/music");
    full->SetOverrideLocations(overrides);
    full->SaveConfig("database", "Database1");
    const std::string stored = config->ReadString("database", "Database1", "Password", "");
    // The stored text carries a marker in front and must not contain the password itself.
    // LoadConfig below turns it back into "pw 2".
    EXPECT_TRUE(stored.starts_with("protected:")) << stored;
    EXPECT_EQ(stored.find("pw 2"), std::string::npos);
    // The section is named after the database ID, so the overrides belong to the database and not
    // to the entry "Database1".
    EXPECT_EQ(config->ReadSectionValues("KestrovaDB", "Storages ABC")->GetText(), "3=/srv/music\r\n");

    // Starts with an empty file name and no login, so the values compared below for these come
    // from the stored entry.
    auto reread = NewConnection<TDBConnFullCapabilities>("");
    reread->LoadConfig("database", "Database1");
    EXPECT_EQ(reread->GetUser(), "anna");
    EXPECT_EQ(reread->GetPassword(), "pw 2");
    EXPECT_EQ(reread->GetPlaylistCacheHours(), 12);
    EXPECT_EQ(reread->GetPlaylistCacheInterval(), 7);
    EXPECT_EQ(reread->GetOptions(), TDBOptions{dboManagementLogin});
    EXPECT_EQ(reread->GetStation(), "2");
    EXPECT_EQ(reread->GetDatabaseID(), "ABC");
    EXPECT_EQ(reread->GetFilename(), m_file->Path());
    EXPECT_EQ(reread->GetOverrideLocations()->GetText(), "3=/srv/music\r\n");
}

// A login passed to ConnectWithLogin is used in place of the configured one until the connection
// is switched off. GetUser goes on showing the configured user, so a typed login does not end up
// in the settings.
TEST_F(DBConnectionTest, ATypedLoginIsKeptForReconnectsUntilDeactivation) {
    auto connection = NewConnection(m_file->Path());
    connection->SetUser("cfg");
    connection->SetPassword("cfg pw");
    Activate(connection);
    ASSERT_EQ(connection->GetState(), dsConnected);

    connection->ConnectWithLogin("anna", "pw 2");
    EXPECT_EQ(connection->GetState(), dsConnected);
    // The next cycle finds the connection dead and reconnects within the same step. CreateBackend
    // clears the flag, so the state is dsConnected again afterwards.
    connection->lost = true;
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(connection->GetState(), dsConnected);
    // The first entry is the activation, the second the typed login and the third the reconnect
    // after the loss, which repeats the typed login.
    EXPECT_EQ(connection->Logins(),
              (std::vector<std::string>{"cfg|cfg pw", "anna|pw 2", "anna|pw 2"}));
    EXPECT_EQ(connection->GetUser(), "cfg");

    // Switching off forgets the typed login, so the activation that follows goes back to the
    // configured one.
    connection->SetActive(false);
    Activate(connection);
    EXPECT_EQ(connection->Logins().back(), "cfg|cfg pw");

    // A failing login: the message is kept, the connection is down, the configured login stays.
    EXPECT_EQ(RaisedBy([&] { connection->ConnectWithLogin("bad", "x"); }), "login refused");
    EXPECT_EQ(connection->GetErrorMessage(), "login refused");
    EXPECT_EQ(connection->GetState(), dsDisconnected);
    EXPECT_EQ(connection->GetUser(), "cfg");
    connection->SetActive(false);
    Activate(connection);
    EXPECT_EQ(connection->Logins().back(), "cfg|cfg pw");
    EXPECT_EQ(connection->GetState(), dsConnected);
}

TEST_F(DBConnectionTest, UserLevels) {
    auto admin = NewConnection(m_file->Path());
    Activate(admin);
    EXPECT_NO_THROW(admin->RequireUserLevel(ulAdmin));

    auto studio = NewConnection(m_file->Path());
    // Set before the activation, because the wrapper takes the level over when the backend is
    // created.
    studio->level = ulStudio;
    Activate(studio);
    ASSERT_EQ(studio->GetState(), dsConnected);
    EXPECT_EQ(studio->GetUserLevel(), ulStudio);
    EXPECT_EQ(studio->GetCapabilities(), TDatabaseCapabilities{dcReverseLookup});
    EXPECT_NO_THROW(studio->RequireUserLevel(ulStudio));
    // A level below the required one raises EAccessDenied. The message names the level that is
    // needed, not the one the user has.
    EXPECT_THROW(studio->RequireUserLevel(ulDJ), EAccessDenied);
    EXPECT_EQ(RaisedBy([&] { studio->RequireUserLevel(ulDJ); }), "You must be DJ.");
    EXPECT_EQ(RaisedBy([&] { studio->RequireUserLevel(ulManager); }), "You must be Manager.");
}

TEST_F(DBConnectionTest, UploadsIntoAStorageFolder) {
    // Added before the connect, since the connection reads its storages then. Its location is a
    // web address, which cannot be a copy target.
    ASSERT_EQ(SQLiteTool(m_file->Path(), "INSERT INTO storages VALUES "
                                         "(4, 'Web', '', 'http://127.0.0.1/audio', '')")
                  .exitCode,
              0);
    auto connection = NewConnection(m_file->Path());
    Activate(connection);
    ASSERT_EQ(connection->GetState(), dsConnected);
    const std::string source = m_root.File("source.mp3");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the upload reads the file.
    std::ofstream(source) << "audio";

    // The message shows the location with the added slash, so the check works on the prepared
    // location and not on the text of the row.
    EXPECT_EQ(RaisedBy([&] { connection->DoUploadFile(source, nullptr, "4", "a.mp3"); }),
              "Invalid location for storage 4: http://127.0.0.1/audio/");
    EXPECT_EQ(RaisedBy([&] { connection->DoUploadFile(source, nullptr, "9", "a.mp3"); }),
              "Invalid storage");

    // The upload copies the file. The source has to be there afterwards, as the second check below
    // confirms.
    connection->DoUploadFile(source, nullptr, "2", "a.mp3");
    const std::string target = m_root.File("storage2/a.mp3");
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(source));

    // Other content than the source, so a refused upload that had still overwritten the target
    // would be noticed.
    std::ofstream(target, std::ios::trunc) << "kept";
    EXPECT_EQ(RaisedBy([&] { connection->DoUploadFile(source, nullptr, "2", "a.mp3"); }),
              "Cannot copy to " + target + ": file exists.");
    std::ifstream kept(target);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "kept");
    EXPECT_TRUE(std::filesystem::exists(source));
}

TEST_F(DBConnectionTest, FilenamesOfAStorageComeThroughTheConnection) {
    auto connection = NewConnection(m_file->Path());
    // Both lists start out non-null on purpose. The failed call has to leave them null, so a
    // caller cannot take old lists for an answer.
    TRef<IStrings> filenames = TStringsAdapter::Create(), ids = TStringsAdapter::Create();
    EXPECT_EQ(RaisedBy([&] { connection->GetFilenamesForStorage("2", filenames, ids); }),
              "Not connected.");
    EXPECT_FALSE(filenames);
    EXPECT_FALSE(ids);
    Activate(connection);
    connection->GetFilenamesForStorage("2", filenames, ids);
    ASSERT_TRUE(filenames);
    ASSERT_TRUE(ids);
    // No item was added to storage 2, and such a storage gives two empty lists, not null ones.
    EXPECT_EQ(filenames->GetCount(), 0);
    EXPECT_EQ(ids->GetCount(), 0);
}

// A path under the root folder is stored with "$DATAFOLDER" in place of that folder, so the entry
// still fits when the folder is moved.
TEST_F(DBConnectionTest, TheFilenameIsStoredUnderTheDataFolder) {
    TRef<IConfiguration> config = instance->GetConfig();
    auto connection = NewConnection(m_root.File("db/music.db"));
    connection->SaveConfig("database", "Database0");
    EXPECT_EQ(config->ReadString("database", "Database0", "Filename", ""), "$DATAFOLDER/db/music.db");
    // The stored text may use either separator. Both forms have to lead to the same path on this
    // system.
    for (const char* stored : {"$DATAFOLDER/db/music.db", "$DATAFOLDER\\db\\music.db"}) {
        SCOPED_TRACE(stored);
        config->WriteString("database", "Database0", "Filename", stored);
        auto reread = NewConnection("");
        reread->LoadConfig("database", "Database0");
        EXPECT_EQ(reread->GetFilename(), m_root.File("db/music.db"));
    }
}

// SQLite's synchronous mode of the backend's connection.
std::string DBConnSynchronousOf(TDBConnRecordingLite& connection) {
    // Gives null for a backend without the SQL interface, such as the wrapper used for other user
    // levels. The texts in angle brackets then make the comparison fail with a readable reason.
    TRef<ISQLDBBackend> backend = Supports<ISQLDBBackend>(connection.CurrentBackend());
    if (!backend)
        return "<no backend>";
    TRef<ISQLResultSet> rows =
        backend->GetConnection()->PrepareStatement("PRAGMA synchronous")->ExecuteQuery();
    // Next has to be called before a column is read, and the columns count from 1.
    return rows->Next() ? rows->GetString(1) : "<no row>";
}

// In SQLite's numbering 2 is FULL, the usual default, and 1 is NORMAL. With an empty mode no key
// is written and the connection keeps the default.
TEST_F(DBConnectionTest, TheSynchronousModeIsAppliedOnlyWhenSet) {
    TRef<IConfiguration> config = instance->GetConfig();
    struct TCase {
        std::string Mode, Stored, Pragma;
    };
    for (const TCase& c : std::vector<TCase>{{"", "<none>", "2"}, {"NORMAL", "NORMAL", "1"}}) {
        SCOPED_TRACE(c.Mode);
        auto connection = NewConnection(m_file->Path());
        connection->SetSynchronousMode(c.Mode);
        // A section of its own for each mode, "Sync" and "SyncNORMAL", so a key written in one
        // case cannot show up in the other.
        const std::string section = "Sync" + c.Mode;
        connection->SaveConfig("database", section);
        EXPECT_EQ(config->ReadString("database", section, "Synchronous", "<none>"), c.Stored);
        Activate(connection);
        ASSERT_EQ(connection->GetState(), dsConnected);
        EXPECT_EQ(DBConnSynchronousOf(*connection), c.Pragma);
        connection->SetActive(false);
    }
}

TEST_F(DBConnectionTest, AMissingFileIsTriedEveryCycleUntilItIsThere) {
    const std::string path = m_root.File("later.db");
    auto connection = NewConnection(path);
    Activate(connection);
    clock.Advance(kDatabaseConnectCycleMs);
    // One error comes from the attempt in Activate and one from the further cycle. The state stays
    // dsConnecting, so the thread goes on trying.
    EXPECT_EQ(LogLines("Error connecting to Database: File not found."), 2u);
    EXPECT_EQ(connection->GetState(), dsConnecting);
    EXPECT_FALSE(std::filesystem::exists(path)); // never created by a connect attempt
    // The file appears complete with its tables, and the next cycle connects without a new
    // activation.
    std::filesystem::copy_file(m_file->Path(), path);
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(connection->GetState(), dsConnected);
}

TEST_F(DBConnectionTest, AFileLockedByAnotherProcessIsTriedAgain) {
    TSQLiteToolSession tool;
    ASSERT_TRUE(tool.Start(m_file->Path()));
    // Lets the tool wait for up to ten seconds if the file is busy when it asks for the lock,
    // instead of failing at once.
    ASSERT_TRUE(tool.Send(".timeout 10000"));
    ASSERT_TRUE(tool.Send("BEGIN EXCLUSIVE;"));
    TRef<ISQLConnection> probe = m_file->Open(0);
    // The tool is a process of its own and may not have run BEGIN EXCLUSIVE yet when Send returns.
    // The probe reads until it is refused, which proves that the lock is held.
    ASSERT_TRUE(WaitUntil([&] {
        try {
            probe->PrepareStatement("SELECT count(*) FROM config")->ExecuteQuery()->Next();
            return false;
        } catch (const ESQLError&) {
            return true;
        }
    }));
    // The probe's own connection to the file is closed, so what the connection under test meets is
    // the tool's lock alone.
    probe = nullptr;
    auto connection = NewConnection(m_file->Path());
    Activate(connection);
    EXPECT_EQ(connection->GetState(), dsConnecting);
    EXPECT_EQ(LogLinesContaining("database is locked"), 1u);
    // Ending the tool ends its open transaction and with it the lock, so the next cycle gets
    // through.
    tool.Finish();
    clock.Advance(kDatabaseConnectCycleMs);
    EXPECT_EQ(connection->GetState(), dsConnected);
}

TEST_F(DBConnectionTest, ANewFilenameTakesEffectAtTheNextConnect) {
    auto connection = NewConnection(m_file->Path());
    Activate(connection);
    ASSERT_EQ(connection->GetState(), dsConnected);
    auto other = MakeMusicFile();
    ASSERT_EQ(SQLiteTool(other->Path(), "UPDATE storages SET name='Other' WHERE idx=3").exitCode, 0);
    // The new name does not touch the live connection at once: the storage list still comes from
    // the first file. The next cycle notices the change and connects again to the other file.
    connection->SetFilename(other->Path());
    EXPECT_EQ(connection->GetStorages()->GetValue("3"), "Archive");
    clock.Advance(kDatabaseConnectCycleMs);
    ASSERT_EQ(connection->GetState(), dsConnected);
    EXPECT_EQ(connection->GetStorages()->GetValue("3"), "Other");
}

} // namespace
} // namespace kestrova::test
