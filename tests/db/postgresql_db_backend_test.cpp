// The PostgreSQL backend on the tests' server: its set-up (client encodings, standard strings,
// the schema check), user levels and table rights of the test logins, durability and
// serializable transactions between two backends, and a server of its own that goes away.
#include "core/resource_text.h"
#include "sql_db_routes_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace kestrova {
namespace {

// Each value goes in through SetString, so a number travels as text: {"Station", "1"} becomes the
// string member "1" and leaves the conversion to the backend.
TRef<IPersistentObject>
PgbObject(std::initializer_list<std::pair<const char*, std::string>> members) {
    TRef<IPersistentObject> object = CreatePersistentObject();
    for (const auto& [name, value] : members)
        object->SetString(name, value);
    return object;
}

class PostgreSQLBackendTest : public SQLDBItemRoutesTest {
protected:
    // The static_cast is unchecked and holds because this suite is instantiated with the
    // PostgreSQL kinds alone. Adding another kind to the instantiation would make it undefined
    // behaviour.
    const test::TPgTestDatabase& Database() {
        return static_cast<TItemRoutesPgDatabase&>(*m_database).Database();
    }
    // A backend of its own, logged in as iUser ("" = the superuser).
    TRef<TPostgreSQLDBBackend> BackendAs(const std::string& user,
                                         const std::string& encoding = "") {
        // Each call opens a new connection, so two backends from here have separate sessions and
        // transactions, and the rights of the login they were made with.
        return New<TPostgreSQLDBBackend>(Inst(), encoding,
                                         OpenPostgreSQLConnection(Database().Login(user)));
    }
    // The setting name is joined into the text because SHOW takes no bound parameters. It reads
    // the value as the session itself sees it, on the backend's own connection.
    std::string Show(const TRef<TSQLDBBackend>& backend, const std::string& setting) {
        TRef<ISQLResultSet> rows =
            backend->GetConnection()->PrepareStatement("SHOW " + setting)->ExecuteQuery();
        // EXPECT rather than ASSERT: the ASSERT macros return without a value and do not compile
        // in a function that returns a string.
        EXPECT_TRUE(rows->Next());
        std::string value = rows->GetString(1);
        // Ends the transaction the query may have opened. Without it, a caller that checks
        // InTransaction afterwards would see what this helper left behind instead of what the
        // backend did.
        backend->GetConnection()->Commit();
        return value;
    }
    // Goes straight to ProcessRequest of the given backend, where the fixture's Request works for
    // the test as a whole. This lets one test act as several logins against one database.
    TRef<IPersistentStorage> RequestOn(const TRef<TSQLDBBackend>& backend,
                                       const std::string& method, const std::string& url,
                                       const TRef<IPersistentStorage>& upload = nullptr) {
        TRef<IPersistentStorage> answer =
            backend->ProcessRequest(method, url, "1", nullptr, upload, TStringsAdapter::Create());
        // Reached only when the request succeeds. A request that throws, as the refused writes
        // inside StateOf do, leaves before this check.
        EXPECT_FALSE(backend->GetConnection()->InTransaction()) << method << " " << url;
        return answer;
    }
    // Turns titles into a saved playlist document. The files differ only in title and URL, so a
    // list can be recognised later by its titles alone.
    TRef<IPersistentStorage> PlaylistOf(const std::vector<std::string>& titles) {
        TRef<IPlaylist> playlist = m_factory->CreatePlaylist();
        for (const std::string& title : titles)
            playlist->Add(TRef<IInterface>(
                TRef<IPlaylistItem>(NewFile("storage:///1/" + title + ".mp3", title, {"X"}))));
        return playlist->Save();
    }
    // The reverse of PlaylistOf: a document made from {"One", "Two"} gives "One,Two", and an empty
    // playlist gives "".
    std::string TitlesOf(const TRef<IPersistentStorage>& document) {
        TRef<IPlaylist> playlist = m_factory->CreatePlaylist();
        playlist->Load(document);
        std::string text;
        for (int32_t i = 0; i < playlist->GetCount(); ++i)
            text += (i ? "," : "") + playlist->GetItem(i)->GetTitle();
        return text;
    }
    // The SQLSTATE iAction fails with; "" when it does not fail with ESQLError.
    static std::string StateOf(const std::function<void()>& action) {
        // Only ESQLError is turned into a code. Any other exception passes through and fails the
        // test, so "" means the action really ran to its end.
        try {
            action();
        } catch (const ESQLError& e) {
            return e.SQLState();
        }
        return "";
    }
};

// The encoding is a name to be matched, not text to be passed on: "utf8" is accepted and shown as
// "UTF8", while an unknown name stops the constructor before a backend exists.
TEST_P(PostgreSQLBackendTest, CreationSetsTheClientEncodingFromTheDriversList) {
    struct TCase {
        std::string Encoding;
        std::string Shown; // SHOW client_encoding; "" when creation must fail
    };
    const std::vector<TCase> cases = {
        {"", "UTF8"},
        {"utf8", "UTF8"},
        {"LATIN1", "LATIN1"},
        {"WIN1252", "WIN1252"},
        {"UTF8'; DROP TABLE config; --", ""},
        {"klingon", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Encoding);
        if (c.Shown.empty()) {
            try {
                BackendAs("", c.Encoding);
                ADD_FAILURE() << "no error";
            } catch (const EMessage& e) {
                EXPECT_EQ(e.Message(), "Invalid client encoding: " + c.Encoding);
            }
            // The config table still has its two rows, so the DROP TABLE inside the rejected name
            // was not run. The same check follows the harmless unknown name.
            EXPECT_EQ(Rows("SELECT count(*) FROM config"), "2\n");
            continue;
        }
        TRef<TPostgreSQLDBBackend> backend = BackendAs("", c.Encoding);
        EXPECT_EQ(Show(backend, "client_encoding"), c.Shown);
        // With this setting off, PostgreSQL reads a backslash in an ordinary string literal as an
        // escape. It has to hold for each accepted encoding, as the way literals are quoted
        // depends on it.
        EXPECT_EQ(Show(backend, "standard_conforming_strings"), "off");
        EXPECT_FALSE(backend->GetConnection()->InTransaction());
    }
}

// The program hands over and receives UTF-8 while the session speaks WIN1252. The euro sign and é
// exist in that code page, so they must survive the way in and out; Ł does not, so that write must
// fail instead of storing a substitute.
TEST_P(PostgreSQLBackendTest, AWindowsCodePageKeepsTheProgramsTextsInUTF8) {
    TRef<TPostgreSQLDBBackend> backend = BackendAs("", "WIN1252");
    const std::string id = RequestOn(backend, "POST", "/items/",
                                     NewFile("storage:///1/c.mp3", "Café €", {"X"})->Save())
                               ->AsString()
                               ->GetValue();
    EXPECT_EQ(RequestOn(backend, "GET", "/items/" + id)->AsObject()->FindString("Title", ""),
              "Café €");
    EXPECT_EQ(Rows("SELECT title FROM items WHERE idx=" + id), "Café €\n");
    // Taken after the successful POST, so that equality at the end shows the failed insert left no
    // row.
    const std::string before = Rows("SELECT count(*) FROM items");
    try {
        RequestOn(backend, "POST", "/items/", NewFile("storage:///1/l.mp3", "Łódź", {"X"})->Save());
        ADD_FAILURE() << "no error";
    } catch (const ESQLError& e) {
        EXPECT_NE(e.Message().find("WIN1252"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Rows("SELECT count(*) FROM items"), before);
}

TEST_P(PostgreSQLBackendTest, TheSchemaVersionIsCheckedAsOnSQLite) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"UPDATE config SET value='18' WHERE name='schemaversion'",
         "Invalid schema version (found 18, need 19). Please upgrade your database."},
        {"UPDATE config SET value='20' WHERE name='schemaversion'",
         "Invalid schema version (found 20, need 19). Please upgrade the Kestrova software on "
         "this computer."},
        {"DELETE FROM config WHERE name='schemaversion'", "Unable to retrieve schema version"},
    };
    // The changes build on each other in one database: the version goes to 18, then to 20, then
    // the row is deleted. The deletion has to stay last, because an UPDATE after it would match no
    // row.
    for (const auto& [change, message] : cases) {
        SCOPED_TRACE(change);
        Rows(change);
        try {
            // The constructor itself does the check, so the temporary backend is enough and no
            // request is needed.
            BackendAs("");
            ADD_FAILURE() << "no error";
        } catch (const ESchemaVersion& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

TEST_P(PostgreSQLBackendTest, UserLevelsComeFromRoleMembershipAndFailClosed) {
    const std::vector<std::pair<std::string, TDBUserLevel>> cases = {
        {"dj_mgr", ulManager}, {"ro", ulReadOnly}, {"studio", ulStudio}, {"nobody", ulReadOnly}};
    // Enough for the schema check; nobody stays in no role.
    Rows("GRANT SELECT ON config TO nobody");
    // The logins "ro" and "nobody" both give ulReadOnly, the first through its role and the second
    // as the fallback for a login without one. Finding the level must also leave no transaction
    // open.
    for (const auto& [login, level] : cases) {
        SCOPED_TRACE(login);
        TRef<TPostgreSQLDBBackend> backend = BackendAs(login);
        EXPECT_EQ(backend->GetUserLevel(), level);
        EXPECT_FALSE(backend->GetConnection()->InTransaction());
    }
}

// Writes go through backends with limited logins and are then read back through the fixture, so
// the expected values show what reached the database and not what the writer believes.
TEST_P(PostgreSQLBackendTest, TheLevelRolesHoldTheirTableRights) {
    const std::string id = Post(NewFile("storage:///1/a.mp3", "Kept", {"A"}));
    const std::string slot = "/playlists/2024/05/06/14";

    TRef<TPostgreSQLDBBackend> ro = BackendAs("ro");
    EXPECT_EQ(RequestOn(ro, "GET", "/items/" + id)->AsObject()->FindString("Title", ""), "Kept");
    // 42501 is the SQLSTATE for insufficient privilege. The refusal thus comes from the server's
    // table rights, not from a check in the program.
    EXPECT_EQ(StateOf([&] {
                  RequestOn(ro, "PUT", "/items/" + id,
                            NewFile("storage:///1/a.mp3", "Changed", {"A"})->Save());
              }),
              "42501");
    EXPECT_EQ(Rows("SELECT title FROM items WHERE idx=" + id), "Kept\n");

    // This login must be able to replace a playlist, insert an item and update it; each of the
    // three is confirmed by a separate read.
    TRef<TPostgreSQLDBBackend> djManager = BackendAs("dj_mgr");
    RequestOn(djManager, "PUT", slot, PlaylistOf({"One", "Two"}));
    EXPECT_EQ(TitlesOf(Request("GET", slot)), "One,Two");
    const std::string newID =
        RequestOn(djManager, "POST", "/items/", NewFile("storage:///1/n.mp3", "New", {"N"})->Save())
            ->AsString()
            ->GetValue();
    EXPECT_EQ(Rows("SELECT title FROM items WHERE idx=" + newID), "New\n");
    RequestOn(djManager, "PUT", "/items/" + newID,
              NewFile("storage:///1/n.mp3", "Newer", {"N"})->Save());
    EXPECT_EQ(Rows("SELECT title FROM items WHERE idx=" + newID), "Newer\n");

    // The studio login may add to the play log but not replace an hour. The slot still reads
    // "One,Two" after its refused PUT, so nothing was deleted before the refusal.
    TRef<TPostgreSQLDBBackend> studio = BackendAs("studio");
    RequestOn(studio, "POST", "/playlistlog/start",
              PgbObject({{"Time", "2024-05-06T10:00:00"},
                         {"Station", "1"},
                         {"Studio", "A"},
                         {"Item", id},
                         {"PlaybackID", "p1"}}));
    EXPECT_EQ(Rows("SELECT studio, uniqueid FROM playlistlog"), "A|p1\n");
    EXPECT_EQ(StateOf([&] { RequestOn(studio, "PUT", slot, PlaylistOf({"Mine"})); }), "42501");
    EXPECT_EQ(TitlesOf(Request("GET", slot)), "One,Two");
}

TEST_P(PostgreSQLBackendTest, ACompletedRequestIsDurableAndLeavesNoTransactionOpen) {
    // The PUT below changes an existing station, so the row has to be there first.
    Rows("INSERT INTO stations (idx, name) VALUES (1, 'Old')");
    Request("PUT", "/stations/1", PgbObject({{"Name", "New name"}}));
    EXPECT_FALSE(m_backend->GetConnection()->InTransaction());
    EXPECT_EQ(Rows("SELECT name FROM stations WHERE idx=1"), "New name\n");
    EXPECT_EQ(m_backend->GetUserLevel(), ulReadOnly); // the superuser is in no level role
    // The liveness check must not leave a transaction open either, hence the second look at
    // InTransaction after it.
    EXPECT_TRUE(m_backend->IsConnectionAlive());
    EXPECT_FALSE(m_backend->GetConnection()->InTransaction());
}

TEST_P(PostgreSQLBackendTest, TwoStationsWritingOneSlotNeverMixTheirLists) {
    const std::string slot = "/playlists/2024/05/06/15";
    TRef<TPostgreSQLDBBackend> first = BackendAs("");
    TRef<TPostgreSQLDBBackend> second = BackendAs("");
    // The lists differ in length and in every title, so any mixture shows: a third row left over
    // from the first list would read "B1,B2,A3".
    const TRef<IPersistentStorage> listA = PlaylistOf({"A1", "A2", "A3"});
    const TRef<IPersistentStorage> listB = PlaylistOf({"B1", "B2"});
    int conflicts = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // A latch cannot be reset, so each round has its own. Both tasks hold it by reference, and
        // both get() calls below finish before it goes out of scope.
        std::latch go(2);
        auto put = [&](const TRef<TPostgreSQLDBBackend>& backend,
                       const TRef<IPersistentStorage>& list) {
            go.arrive_and_wait();
            return StateOf([&] { RequestOn(backend, "PUT", slot, list); });
        };
        // The launch policy matters: a deferred task would start only inside a.get() and wait at
        // the latch for a partner that has not been started.
        auto a = std::async(std::launch::async, put, first, listA);
        auto b = std::async(std::launch::async, put, second, listB);
        const std::string stateA = a.get();
        const std::string stateB = b.get();
        // 40001 is the SQLSTATE for a serialization failure, the one permitted way to lose.
        // Another exception type would come out of get() above.
        for (const std::string& state : {stateA, stateB})
            EXPECT_TRUE(state.empty() || state == "40001") << state;
        // One writer may be turned away, but not both, or the round would have stored nothing new.
        EXPECT_FALSE(!stateA.empty() && !stateB.empty());
        conflicts += !stateA.empty() || !stateB.empty();
        const std::string titles = TitlesOf(Request("GET", slot));
        EXPECT_TRUE(titles == "A1,A2,A3" || titles == "B1,B2") << titles;
        // A refused writer must leave no trace, so the other list has to be there in full. When
        // both succeed, either list may be the later one, and only the check for a whole list
        // applies.
        if (!stateA.empty()) {
            EXPECT_EQ(titles, "B1,B2");
        }
        if (!stateB.empty()) {
            EXPECT_EQ(titles, "A1,A2,A3");
        }
    }
    // Recorded and not asserted, because how often the two writers collide depends on timing.
    RecordProperty("conflicts", conflicts);
}

// The program's own set-up on an empty database: the schema script through the runner, and role
// rights that name exactly the tables it made.
TEST(PostgreSQLSetupTest, TheSchemaScriptRunsAndTheRightsNameEveryTable) {
    KESTROVA_REQUIRE_PG();
    test::RegisterDatabaseTestLibraries();
    test::TPgTestServer& server = test::TPgTestServer::Instance();
    const std::string name = "kt_empty_" + std::to_string(getpid());
    ASSERT_EQ(server.Psql("postgres", "CREATE DATABASE " + name + " TEMPLATE template0").exitCode,
              0);
    {
        // The enclosing block lets go of the connection and the backend before the database is
        // dropped at the end; PostgreSQL refuses a plain drop while sessions are still connected.
        TRef<ISQLConnection> connection = OpenPostgreSQLConnection(server.Login(name));
        const std::string id = SetupMusicDatabase(connection, "pro");
        EXPECT_EQ(id.size(), 32u);
        // Constructing the backend repeats the schema check, so this passes only if the script
        // wrote the version the program expects.
        TRef<TPostgreSQLDBBackend> backend =
            New<TPostgreSQLDBBackend>(TInstanceRef(nullptr), "", connection);
        EXPECT_TRUE(backend->IsConnectionAlive());
    }
    std::set<std::string> tables;
    std::istringstream listed(server
                                  .Psql(name,
                                        "SELECT table_name FROM information_schema.tables WHERE "
                                        "table_schema='public' ORDER BY 1")
                                  .output);
    for (std::string table; std::getline(listed, table);)
        tables.insert(table);
    EXPECT_EQ(tables.size(), 21u);
    std::map<std::string, std::set<std::string>> rights;
    std::istringstream text(ReadResourceText("db_permissions_pg", "TEXT"));
    for (std::string line; std::getline(text, line);) {
        // A line "X_ALL=a b" gives the key "X_ALL" and the tables a and b. Without a "=", find
        // answers npos and npos + 1 wraps to 0, so the whole line is read as table names and fails
        // below.
        std::istringstream names(line.substr(line.find('=') + 1));
        // operator[] creates the entry even when no table follows the "=", so an empty list still
        // counts as a line.
        std::set<std::string>& granted = rights[line.substr(0, line.find('='))];
        for (std::string table; names >> table;) {
            EXPECT_TRUE(tables.count(table)) << line << ": " << table;
            granted.insert(table);
        }
    }
    // Must come before the loop, whose lookups with operator[] would add any missing key and so
    // change the count.
    EXPECT_EQ(rights.size(), 10u); // no line for a role that does not exist
    // Each role reads every table, and may change what the level below it may, and more.
    std::set<std::string> below;
    // Counts through the levels as integers, which needs their values to be consecutive and rising
    // from ulReadOnly to ulAdmin.
    for (int level = ulReadOnly; level <= ulAdmin; ++level) {
        const std::string role = DBUserLevelRoleName(static_cast<TDBUserLevel>(level));
        SCOPED_TRACE(role);
        const std::set<std::string>& all = rights[role + "_ALL"];
        const std::set<std::string>& select = rights[role + "_SELECT"];
        std::set<std::string> both = all;
        both.insert(select.begin(), select.end());
        EXPECT_EQ(both, tables);
        // Equal sizes mean that no table is in both lists: {a, b} and {b, c} join to 3 names but
        // add up to 4.
        EXPECT_EQ(both.size(), all.size() + select.size());
        // std::includes needs sorted ranges, which std::set provides. For the first level the set
        // below is empty and the check holds trivially.
        EXPECT_TRUE(std::includes(all.begin(), all.end(), below.begin(), below.end()));
        EXPECT_TRUE(level == ulReadOnly ? all.empty() : all.size() > below.size());
        below = all;
    }
    server.DropDatabase(name);
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, PostgreSQLBackendTest, ItemRoutesPgKinds(),
                         ItemRoutesKindName);

// A server of the test's own, so that stopping it disturbs no other test.
class TPgbOwnServer {
public:
    // Starts the cluster and then reads the name=value file the script leaves in its folder. Lines
    // split at the first "=", so a value may contain further ones: "password=a=b" gives "a=b".
    TPgbOwnServer() {
        m_dir = m_folder.Path() + "/cluster";
        m_started = Script("start") == 0;
        std::ifstream in(m_dir + "/server");
        std::string line;
        while (std::getline(in, line))
            if (size_t equals = line.find('='); equals != std::string::npos)
                m_values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // The body runs before the members are destroyed, so the folder is still there while the
    // script stops the server.
    ~TPgbOwnServer() { Script("stop"); }
    bool Started() const { return m_started; }
    // The folder and script path are quoted but the command is not, so it has to be a plain word
    // such as "halt". The result is the exit code, 0 for success.
    int Script(const std::string& command) {
        return test::RunTool("bash " +
                             test::ShellQuote(std::string(KESTROVA_PEERS_DIR) + "/pg_cluster.sh") +
                             " " + command + " " + test::ShellQuote(m_dir) + " 2>&1")
            .exitCode;
    }
    // operator[] inserts an empty string for a missing name, which is why this method cannot be
    // const.
    TPostgreSQLConnectOptions Login() {
        return {.Host = "127.0.0.1",
                .Port = m_values["port"],
                .Database = m_values["template"],
                .User = m_values["superuser"],
                .Password = m_values["password"]};
    }

private:
    test::TTempFolder m_folder;
    std::string m_dir;
    std::map<std::string, std::string> m_values;
    bool m_started = false;
};

TEST_P(PostgreSQLBackendTest, ALostServerIsReportedWithoutHangingAndAReturnedOneAnswers) {
    // Declared before the backends, so it is destroyed after them and their connections close
    // while the server object still exists.
    TPgbOwnServer server;
    ASSERT_TRUE(server.Started());
    TRef<TPostgreSQLDBBackend> backend =
        New<TPostgreSQLDBBackend>(Inst(), "", OpenPostgreSQLConnection(server.Login()));
    EXPECT_TRUE(backend->IsConnectionAlive());

    ASSERT_EQ(server.Script("halt"), 0);
    // Either answer counts as lost; what matters is that the check returns.
    auto check = std::async(std::launch::async, [&] {
        try {
            return backend->IsConnectionAlive() ? 1 : 0;
        } catch (const ESQLError&) {
            return 0;
        }
    });
    ASSERT_EQ(check.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(check.get(), 0);
    // The write lock is free again.
    auto lock = std::async(std::launch::async, [&] {
        backend->BeginUpdate();
        backend->EndUpdate();
    });
    EXPECT_EQ(lock.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    ASSERT_EQ(server.Script("resume"), 0);
    // Login gives the values read at the first start, so the resumed server must answer on the
    // same port with the same password. A new backend is made; the old one is not asked to
    // reconnect.
    TRef<TPostgreSQLDBBackend> again =
        New<TPostgreSQLDBBackend>(Inst(), "", OpenPostgreSQLConnection(server.Login()));
    EXPECT_TRUE(again->IsConnectionAlive());
}

} // namespace
} // namespace kestrova
