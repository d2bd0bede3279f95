// The networked music database connections: the PostgreSQL kind against the tests' own server
// (an entry of "database.ini" with a protected password, the login's user level, passwords with
// blanks, quotes and ";", failed logins retried every cycle, a host that never answers, a changed
// host, the protocol), the SQL Server kind's settings, and its own message thread.

#include "core/contracts/logger.h"
#include "core/ini_file_configuration.h"
#include "core/message_queue.h"
#include "db/db_connection_pro.h"
#include "db_test_support.h"
#include "playlist/playlist_registration.h"
#include "support/instance_fixture.h"
#include "support/pg_test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {
namespace {

// A peer on 127.0.0.1 that accepts connections and never answers.
struct TProSilentPeer {
    // Starts the script in a child process and reads the first line it prints, which is the port.
    // Port stays empty when the pipe fails or nothing is printed, so a test has to check it before
    // use.
    TProSilentPeer() {
        int out[2];
        if (pipe(out) != 0)
            return;
        Pid = fork();
        if (Pid == 0) {
            // The script's standard output becomes the write end of the pipe, so its first line
            // reaches the parent's fgets.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            const std::string script = std::string(KESTROVA_PEERS_DIR) + "/silent_server.py";
            execlp("python3", "python3", "-u", script.c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails. _exit ends the forked copy of the test process
            // without running its exit handlers or flushing stream buffers inherited from the
            // parent.
            _exit(127);
        }
        // With the parent's copy of the write end closed, a child that dies without printing gives
        // end of file. Otherwise fgets would block for good.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {};
        // fgets keeps the line break, and strcspn counts the characters before it, so "40123\n"
        // becomes "40123".
        if (in && fgets(line, sizeof line, in))
            Port = std::string(line, strcspn(line, "\n"));
        if (in)
            fclose(in);
    }
    ~TProSilentPeer() {
        // Without this check a failed start would call kill with -1, which signals every process
        // the user may signal. The waitpid afterwards reaps the child so that no zombie is left.
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    pid_t Pid = -1;
    std::string Port;
};

// Reads the file from disk, past the configuration object. A file that cannot be opened gives an
// empty string, not an error.
std::string ProFileText(const std::string& iPath) {
    std::ifstream in(iPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DBConnectionProTest : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& iFactory) override { RegisterPlaylistCreators(iFactory); }
    void SetUp() override {
        TInstanceFixture::SetUp();
        RegisterDatabaseTestLibraries();
        instance->SetRootFolder(m_root.Path());
        std::filesystem::create_directories(m_root.File("config"));
        instance->SetConfig(TIniFileConfiguration::Create(m_root.File("config")));
    }
    void TearDown() override {
        // The connections are let go before the instance releases its parts, because they were
        // created on that instance and use its configuration and log.
        m_connections.clear();
        instance->ReleaseParts();
        TInstanceFixture::TearDown();
    }
    // The extra reference in m_connections keeps the connection alive until TearDown drops it,
    // even after the test's own variable is gone. Waiting for the clock to settle lets the new
    // connection's thread reach its wait before a test advances the time.
    template <class T> TRef<T> NewConnection() {
        TRef<T> connection = New<T>(Inst());
        m_connections.emplace_back(connection.get());
        clock.WaitUntilSettled();
        return connection;
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            lines.push_back(entry.message);
        return lines;
    }
    std::string DatabaseIni() { return ProFileText(m_root.File("config/database.ini")); }

    TTempFolder m_root;
    std::vector<TRef<TBaseDBConnection>> m_connections;
};

// The same on the tests' PostgreSQL server, with a database of stations 1 and 2 and a storage.
class DBConnectionProPostgreSQLTest : public DBConnectionProTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since m_root and the instance's configuration are used from
        // here on.
        DBConnectionProTest::SetUp();
        KESTROVA_REQUIRE_PG();
        m_database = std::make_unique<TPgTestDatabase>();
        ASSERT_EQ(m_database
                      ->Psql("INSERT INTO stations (idx, name) VALUES (1, 'One'), (2, 'Two');"
                             "INSERT INTO storages (idx, name, description, defaultlocation, "
                             "importfolder) VALUES (5, 'Archive', '', '" +
                             m_root.File("archive") + "', '')")
                      .exitCode,
                  0);
        // The database's own ID is read back so that WriteEntry can store a matching one. psql
        // ends its output with a line break, which has to go before the ID is compared or saved.
        m_dbid = m_database->Psql("SELECT value FROM config WHERE name='dbid'").output;
        while (!m_dbid.empty() && (m_dbid.back() == '\n' || m_dbid.back() == '\r'))
            m_dbid.pop_back();
        ASSERT_FALSE(m_dbid.empty());
    }
    void TearDown() override {
        // The connections end first, so no session still uses the roles or the database. Roles
        // belong to the whole server and would outlive the database, so they are dropped one by
        // one through "postgres".
        DBConnectionProTest::TearDown();
        for (const std::string& role : m_roles)
            TPgTestServer::Instance().Psql("postgres", "DROP ROLE IF EXISTS " + role);
        m_database.reset();
    }
    std::string Host() { return "127.0.0.1:" + TPgTestServer::Instance().Port(); }
    // Writes a networked entry as the configuration program would, with that login.
    void WriteEntry(const std::string& iUser, const std::string& iPassword) {
        // A separate connection object writes the entry, so what LoadEntry returns later has its
        // values from the configuration and not from these setters.
        auto written = New<TDBConnectionProPG>(Inst());
        written->SetHost(Host());
        written->SetDatabase(m_database->Name());
        written->SetUser(iUser);
        written->SetPassword(iPassword);
        written->SetDatabaseID(m_dbid);
        written->SaveConfig("database", "Database0");
        // DatabaseIni reads the file itself, so the values must have left the configuration object
        // by then.
        instance->GetConfig()->Flush();
    }
    TRef<TDBConnectionProPG> LoadEntry() {
        // The loaded connection is still inactive. A test chooses between SetActiveSync, which
        // connects in the calling thread, and SetActive, which leaves it to the next clock cycle.
        auto connection = NewConnection<TDBConnectionProPG>();
        connection->LoadConfig("database", "Database0");
        return connection;
    }
    // A login role of its own with that password and level role.
    std::string NewLogin(const std::string& iPassword, const std::string& iRole) {
        // The process number and the count of roles so far make the name unique, for example
        // "kpro_4711_0", because test processes running side by side would share the server's
        // roles.
        const std::string login =
            "kpro_" + std::to_string(getpid()) + "_" + std::to_string(m_roles.size());
        // A single quote is doubled for the SQL literal, so b'c becomes b''c. Backslashes stay as
        // they are, since PostgreSQL takes them literally in plain strings by default.
        std::string literal;
        for (char c : iPassword)
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        // Noted before the role is created, so TearDown also covers a creation that failed
        // halfway. IF EXISTS makes the extra drop harmless.
        m_roles.push_back(login);
        TToolResult made = TPgTestServer::Instance().Psql(
            "postgres",
            "CREATE ROLE " + login + " LOGIN PASSWORD '" + literal + "' IN ROLE " + iRole);
        // An ASSERT cannot be used here because it returns without a value, and this function has
        // to return the login.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return login;
    }

    std::unique_ptr<TPgTestDatabase> m_database;
    std::string m_dbid;
    std::vector<std::string> m_roles;
};

// Follows one entry from the written file to a working connection: the stored form of the
// password, the reading back, the connect, and the lists and values that come from the server.
TEST_F(DBConnectionProPostgreSQLTest, AnEntryOfTheConfigurationConnectsWithItsProtectedLogin) {
    const std::string password = TPgTestServer::Instance().Value("password_dj_mgr");
    WriteEntry("dj_mgr", password);
    const std::string ini = DatabaseIni();
    EXPECT_NE(ini.find("Password=protected:"), std::string::npos) << ini;
    EXPECT_EQ(ini.find(password), std::string::npos) << "the password is stored in clear";
    EXPECT_NE(ini.find("Protocol=postgresql-7"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Encoding="), std::string::npos) << "an empty encoding is written";

    TRef<TDBConnectionProPG> connection = LoadEntry();
    EXPECT_EQ(connection->GetHost(), Host());
    EXPECT_EQ(connection->GetPassword(), password);
    // Connects in this thread, so the clock need not be advanced and the state can be checked at
    // once.
    connection->SetActiveSync();
    ASSERT_EQ(connection->GetState(), dsConnected);
    EXPECT_EQ(connection->GetStations()->GetText(), "1=One\r\n2=Two\r\n");
    EXPECT_EQ(connection->GetStorages()->GetText(), "5=Archive\r\n");
    // The storage row holds the folder without a slash at the end. The connection adds it, so a
    // file name can be appended directly.
    EXPECT_EQ(connection->GetStorageLocation("5"), m_root.File("archive") + "/");
    // dj_mgr is in the DJ and the manager roles: the higher one counts.
    EXPECT_EQ(connection->GetUserLevel(), ulManager);
    EXPECT_EQ(connection->GetDBCapabilities(),
              (TDBCapabilities{dbcLoginCredentials, dbcPlaylistCaching, dbcStorageRedirection}));
    // Requests go to the server.
    EXPECT_EQ(connection->GetConfigValue("dbid", ""), m_dbid);
    EXPECT_EQ(connection->GetConfigValue("schemaversion", ""), "19");
}

TEST_F(DBConnectionProPostgreSQLTest, PasswordsWithBlanksQuotesAndSemicolonsWorkAndAreNeverLogged) {
    // Pasted unquoted into a connection string, the blank before "host=evil" would start a setting
    // of its own and the quotes would end the value early.
    const std::string password = "a b'c\"d;e host=evil \\x";
    const std::string login = NewLogin(password, "kestrova_studio");
    WriteEntry(login, password);
    TRef<TDBConnectionProPG> connection = LoadEntry();
    connection->SetActiveSync();
    EXPECT_EQ(connection->GetState(), dsConnected);
    EXPECT_EQ(connection->GetUserLevel(), ulStudio);
    connection->SetActive(false);
    // The wrong password keeps the same beginning, so the search for "a b'c" below finds either
    // password in the error message or the log.
    connection->SetPassword(password + "wrong");
    EXPECT_ANY_THROW(connection->SetActiveSync());
    EXPECT_EQ(connection->GetErrorMessage().find("a b'c"), std::string::npos);
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("a b'c"), std::string::npos) << line;
}

// Each failed attempt leaves the connection in dsConnecting and adds one error line, and the
// thread tries again a cycle later with the settings it then finds.
TEST_F(DBConnectionProPostgreSQLTest, AFailedLoginIsTriedEveryCycleUntilItIsMended) {
    struct TCase {
        std::string Name;
        std::string Password;
        std::string Database;
        std::string Expected; // a part of the client library's text
    };
    const std::string good = TPgTestServer::Instance().Value("password_dj_mgr");
    const std::vector<TCase> cases = {
        {"a wrong password", "wrong", m_database->Name(), "password authentication failed"},
        {"an unknown database", good, "no_such_database", "no_such_database"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteEntry("dj_mgr", c.Password);
        TRef<TDBConnectionProPG> connection = LoadEntry();
        // Set after loading, because WriteEntry stores the name of the real database.
        connection->SetDatabase(c.Database);
        // The log runs on through both cases, so errors are counted from this position. Otherwise
        // the second case would also count the two errors of the first.
        const size_t linesBefore = LogLines().size();
        connection->SetActive(true);
        for (int cycle = 1; cycle <= 2; ++cycle) {
            clock.Advance(kDatabaseConnectCycleMs);
            EXPECT_EQ(connection->GetState(), dsConnecting);
            std::vector<std::string> lines = LogLines();
            size_t errors = 0;
            for (size_t i = linesBefore; i < lines.size(); ++i)
                if (lines[i].starts_with("Error connecting to Database: ")) {
                    ++errors;
                    EXPECT_NE(lines[i].find(c.Expected), std::string::npos) << lines[i];
                }
            EXPECT_EQ(errors, static_cast<size_t>(cycle));
        }
        // Both settings are put right whichever of them the case had broken, and the next cycle
        // picks them up without a new activation.
        connection->SetPassword(good);
        connection->SetDatabase(m_database->Name());
        clock.Advance(kDatabaseConnectCycleMs);
        EXPECT_EQ(connection->GetState(), dsConnected);
        // The fixture still holds this connection until TearDown, so it is switched off before the
        // next case starts.
        connection->SetActive(false);
    }
}

TEST_F(DBConnectionProPostgreSQLTest, AChangedHostTakesEffectAtTheNextConnect) {
    WriteEntry("dj_mgr", TPgTestServer::Instance().Value("password_dj_mgr"));
    TRef<TDBConnectionProPG> connection = LoadEntry();
    const std::string good = connection->GetHost();
    // Port 1 of the loopback address refuses at once.
    const std::string refusing = "127.0.0.1:1";
    struct TStep {
        std::string Host;
        TDatabaseState State;
    };
    connection->SetHost(refusing);
    connection->SetActive(true);
    // The two refused steps start from different states: the first from a fresh activation, the
    // second from a live connection. The second shows that a changed host drops a connection that
    // still works.
    for (const TStep& step : {TStep{refusing, dsConnecting}, TStep{good, dsConnected},
                              TStep{refusing, dsConnecting}, TStep{good, dsConnected}}) {
        SCOPED_TRACE(step.Host);
        connection->SetHost(step.Host);
        clock.Advance(kDatabaseConnectCycleMs);
        EXPECT_EQ(connection->GetState(), step.State);
    }
    EXPECT_EQ(connection->GetConfigValue("dbid", ""), m_dbid);
}

// The peer accepts the TCP connection but sends nothing, so the attempt hangs in the login
// exchange and is not refused.
TEST_F(DBConnectionProTest, AHostThatNeverAnswersFailsAfterTheConnectTimeout) {
    TProSilentPeer peer;
    ASSERT_FALSE(peer.Port.empty());
    auto connection = NewConnection<TDBConnectionProPG>();
    connection->SetHost("127.0.0.1:" + peer.Port);
    connection->SetDatabase("x");
    connection->SetUser("x");
    connection->SetPassword("x");
    // In this thread, on the real clock: libpq's own timeout ends the attempt.
    const std::string error = RaisedBy([&] { connection->SetActiveSync(); });
    EXPECT_NE(error.find("timeout"), std::string::npos) << error;
    // A failed synchronous attempt ends in dsDisconnected, unlike one made by the thread, which
    // stays in dsConnecting and is repeated.
    EXPECT_EQ(connection->GetState(), dsDisconnected);
}

TEST_F(DBConnectionProTest, SettingsProtocolAndTheSQLServerKind) {
    auto pg = NewConnection<TDBConnectionProPG>();
    EXPECT_EQ(pg->GetID(), "KestrovaDBPro");
    EXPECT_EQ(pg->GetProtocol(), "postgresql-7");
    // The setter takes any text and SaveConfig stores it. The protocol is checked when a backend
    // is created.
    pg->SetProtocol("mysql");
    EXPECT_EQ(RaisedBy([&] { pg->CreateBackend("u", "p"); }),
              "Unsupported database protocol: mysql");
    // RaisedBy compares the text alone, so the call is repeated to check the exception's type.
    EXPECT_THROW(pg->CreateBackend("u", "p"), EMessage);
    pg->SetEncoding("LATIN1");
    pg->SaveConfig("database", "Database1");
    auto reread = NewConnection<TDBConnectionProPG>();
    reread->LoadConfig("database", "Database1");
    EXPECT_EQ(reread->GetProtocol(), "mysql");
    EXPECT_EQ(reread->GetEncoding(), "LATIN1");

    auto mssql = NewConnection<TDBConnectionProMSSQL>();
    EXPECT_EQ(mssql->GetID(), "KestrovaDBProMSSQL");
    EXPECT_EQ(mssql->GetClass().GetClassDescription(),
              "KestrovaDB (networked, Microsoft SQL Server backend)");
    EXPECT_TRUE(Supports<IDBConnectionProMSSQL>(TRef<IInterface>(mssql.get())));
    EXPECT_TRUE(Supports<IDBConnectionPro>(TRef<IInterface>(mssql.get())));
    mssql->SaveConfig("database", "Database2");
    const TRef<IConfiguration> config = instance->GetConfig();
    for (const char* key : {"Host", "Database", "User", "Password", "PlaylistCacheHours"})
        EXPECT_EQ(config->ReadString("database", "Database2", key, "<none>") == "<none>", false)
            << key;
    EXPECT_EQ(RaisedBy([&] { mssql->CreateBackend("u", "p"); }), "Operation not supported");

    struct THostCase {
        std::string Host, Name, Port;
    };
    // Brackets are what allow a port after an IPv6 address. A bare "::1" has several colons and is
    // taken whole as the host, with an empty port.
    for (const THostCase& c :
         {THostCase{"db", "db", ""}, THostCase{"db:5433", "db", "5433"},
          THostCase{"[::1]:6000", "::1", "6000"}, THostCase{"::1", "::1", ""}}) {
        std::string name, port;
        SplitDBHost(c.Host, name, port);
        EXPECT_EQ(name + "|" + port, c.Name + "|" + c.Port) << c.Host;
    }
}

// The queue's thread carries the name of the connection's class, which tells the two kinds apart.
TEST_F(DBConnectionProTest, TheConnectionHandlesItsMessagesInAThreadOfItsOwn) {
    auto connection = NewConnection<TDBConnectionProPG>();
    ASSERT_TRUE(connection->Queue());
    auto* queue = dynamic_cast<TThreadMessageQueue*>(connection->Queue());
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->ThreadName(), "MessageThread TDBConnectionProPG");
    auto mssql = NewConnection<TDBConnectionProMSSQL>();
    auto* other = dynamic_cast<TThreadMessageQueue*>(mssql->Queue());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->ThreadName(), "MessageThread TDBConnectionProMSSQL");
}

} // namespace
} // namespace kestrova::test
