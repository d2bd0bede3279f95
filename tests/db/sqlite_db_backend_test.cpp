/*
 * Runs the SQLite backend against a real database file, with the sqlite3 command-line tool editing
 * and reading the same file from outside. A test prepares the file with Tool(), opens a connection
 * on it, builds a backend through NewBackend and then checks two sides: the backend's connection,
 * which must not be left inside a transaction, and the tool, which as another process sees nothing
 * that was not committed. Where a test has to watch the SQL or change an answer, a wrapper
 * connection goes between backend and database.
 */
#include "core/kestrova_reg_expr.h"
#include "core/persistent_storage.h"
#include "db/sqlite_db_backend.h"
#include "db_test_support.h"
#include "sqlite_tool_session.h"
#include "support/test_instance.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrova {
namespace {

using test::SQLiteTool;
using test::TMusicDBFile;
using test::TRecordingSQLConnection;

// Answers the key query with no row, as a driver that cannot tell the new key would.
class TNoKeySQLConnection final : public TRefCounted, public ISQLConnection {
public:
    explicit TNoKeySQLConnection(TRef<ISQLConnection> inner) : m_inner(std::move(inner)) {}
    TRef<ISQLStatement> PrepareStatement(const std::string& iSQL) override {
        // The replacement is valid SQL that prepares and runs but yields no row, so the caller
        // meets an empty result and not an SQL error. The whole text is compared, so a key query
        // spelled in any other way would pass through and get its key.
        return m_inner->PrepareStatement(iSQL == "SELECT last_insert_rowid()" ? "SELECT 1 WHERE 0"
                                                                              : iSQL);
    }
    // This and the calls below go to the real connection unchanged, so what InTransaction()
    // reports through the wrapper is the database's true state.
    int64_t ExecutePlain(const std::string& iSQL) override { return m_inner->ExecutePlain(iSQL); }
    void SetAutoCommit(bool iValue) override { m_inner->SetAutoCommit(iValue); }
    bool GetAutoCommit() override { return m_inner->GetAutoCommit(); }
    void Commit() override { m_inner->Commit(); }
    void Rollback() override { m_inner->Rollback(); }
    bool InTransaction() override { return m_inner->InTransaction(); }

private:
    TRef<ISQLConnection> m_inner;
};

class SQLiteDBBackendTest : public ::testing::Test {
protected:
    void SetUp() override { KESTROVA_REQUIRE_TOOL("sqlite3"); }

    // A failing tool run is recorded as a test failure but does not stop the test. The output
    // keeps its final newline, which is why expected values read "1\n".
    std::string Tool(const std::string& sql) {
        test::TToolResult result = SQLiteTool(m_file.Path(), sql);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result.output;
    }

    TRef<TSQLiteDBBackend> NewBackend(const std::string& synchronousMode,
                                      const TRef<ISQLConnection>& connection) {
        return New<TSQLiteDBBackend>(TInstanceRef(m_instance), synchronousMode, connection);
    }

    // PRAGMA synchronous as the connection has it now.
    static int32_t SynchronousOf(const TRef<ISQLConnection>& connection) {
        TRef<ISQLResultSet> rows =
            connection->PrepareStatement("PRAGMA synchronous")->ExecuteQuery();
        EXPECT_TRUE(rows->Next());
        int32_t value = rows->GetInt(1);
        // The result set goes before the commit, because in SQLite a query that is still open can
        // keep its read lock past a COMMIT.
        rows = nullptr;
        connection->Commit();
        return value;
    }

    TMusicDBFile m_file;
    TRef<test::TTestInstance> m_instance = test::NewTestInstance();
};

TEST_F(SQLiteDBBackendTest, TheSchemaVersionDecidesWhetherTheBackendIsCreated) {
    struct TCase {
        const char* Edit;
        const char* Message; // empty: created
    };
    // The needed version is 19: a lower one asks for a newer database, a higher one for newer
    // software. Text that is no number counts as 0 and so lands among the lower ones.
    const std::vector<TCase> cases = {
        {"DELETE FROM config WHERE name='schemaversion'", "Unable to retrieve schema version"},
        {"UPDATE config SET value='18' WHERE name='schemaversion'",
         "Invalid schema version (found 18, need 19). Please upgrade your database."},
        {"UPDATE config SET value='20' WHERE name='schemaversion'",
         "Invalid schema version (found 20, need 19). Please upgrade the Kestrova software on this "
         "computer."},
        {"UPDATE config SET value='abc' WHERE name='schemaversion'",
         "Invalid schema version (found 0, need 19). Please upgrade your database."},
        {"UPDATE config SET value='19' WHERE name='schemaversion'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edit);
        // Puts the row back to 19 before the case's own edit. After the first case has deleted it,
        // a bare UPDATE would match no row and the later cases would test nothing.
        Tool("DELETE FROM config WHERE name='schemaversion'; INSERT INTO config VALUES "
             "('schemaversion', '19');" +
             std::string(c.Edit));
        // Held by the test itself, so that its transaction state can still be asked after the
        // backend's constructor has thrown.
        TRef<ISQLConnection> connection = m_file.Open();
        TRef<TSQLiteDBBackend> backend;
        try {
            backend = NewBackend("", connection);
            EXPECT_STREQ(c.Message, "");
        } catch (const EMessage& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // When the constructor throws, the assignment does not take place and the pointer stays
        // null.
        EXPECT_EQ(backend != nullptr, std::string(c.Message).empty());
        // Also a failed check leaves nothing open.
        EXPECT_FALSE(connection->InTransaction());
    }
}

TEST_F(SQLiteDBBackendTest, AValidSynchronousModeIsApplied) {
    struct TCase {
        const char* Mode;
        int32_t Expected;
    };
    // SQLite reports the mode as a number: 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA. Names are taken in
    // any case, and digits are taken too.
    const std::vector<TCase> cases = {{"NORMAL", 1}, {"normal", 1}, {"1", 1}, {"OFF", 0},
                                      {"EXTRA", 3},  {"FULL", 2},   {"0", 0}, {"Full", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        // The setting belongs to a connection, not to the file, so a new connection keeps one
        // case's mode out of the next.
        TRef<ISQLConnection> connection = m_file.Open();
        TRef<TSQLiteDBBackend> backend = NewBackend(c.Mode, connection);
        EXPECT_EQ(SynchronousOf(connection), c.Expected);
        // SQLite refuses to change this mode inside a transaction, so it must be applied outside
        // one; afterwards the connection still has to be in manual-commit mode.
        EXPECT_FALSE(connection->GetAutoCommit());
    }
}

TEST_F(SQLiteDBBackendTest, AnEmptySynchronousModeRunsNoPragma) {
    // Measured on a connection no backend has touched, since the default depends on how SQLite was
    // built.
    int32_t sqliteDefault = SynchronousOf(m_file.Open());
    auto recorder = MakeRef<TRecordingSQLConnection>(m_file.Open());
    TRef<TSQLiteDBBackend> backend = NewBackend("", TRef<ISQLConnection>(recorder));
    for (const std::string& sql : recorder->Statements())
        EXPECT_EQ(sql.find("PRAGMA"), std::string::npos) << sql;
    EXPECT_EQ(SynchronousOf(TRef<ISQLConnection>(recorder)), sqliteDefault);
}

TEST_F(SQLiteDBBackendTest, AnySynchronousModeOutsideTheListFailsTheCreation) {
    // Near misses: a valid name with a second statement behind it, a fraction that must not be cut
    // to 2, an unknown word, the number after EXTRA's 3, and a valid name with a leading space,
    // which is not trimmed.
    for (const char* mode : {"FULL; DROP TABLE config", "2.5", "fast", "4", " FULL"}) {
        SCOPED_TRACE(mode);
        auto recorder = MakeRef<TRecordingSQLConnection>(m_file.Open());
        try {
            NewBackend(mode, TRef<ISQLConnection>(recorder));
            // Unlike FAIL(), this does not return, so the remaining modes are still tried.
            ADD_FAILURE() << "created";
        } catch (const EMessage& e) {
            EXPECT_EQ(e.Message(), std::string("Invalid synchronous mode: ") + mode);
        }
        for (const std::string& sql : recorder->Statements())
            EXPECT_EQ(sql.find("PRAGMA"), std::string::npos) << sql;
        EXPECT_EQ(Tool("SELECT count(*) FROM config WHERE name='schemaversion'"), "1\n");
    }
}

TEST_F(SQLiteDBBackendTest, TemporaryTablesGetNewNamesAndStayWithTheirConnection) {
    TRef<TSQLiteDBBackend> backend = NewBackend("", m_file.Open());
    std::string first, second;
    backend->CreateTempTable(first);
    backend->CreateTempTable(second);
    // Ends the transaction of the two creations, so that the final rollback takes back the inserts
    // and not the tables.
    backend->GetConnection()->Commit();
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // The name is "temp" and exactly 16 upper-case hex digits. The insert below leaves its one
        // parameter unbound, which SQLite takes as NULL.
        EXPECT_TRUE(RegExprTest("^temp[0-9A-F]{16}$", name)) << name;
        // Usable on its own connection, unknown on another.
        backend->GetConnection()
            ->PrepareStatement("INSERT INTO " + name + " VALUES (?)")
            ->ExecuteUpdate();
        // SQLite looks up table names while preparing, so the error comes without running the
        // query.
        EXPECT_THROW(m_file.Open()->PrepareStatement("SELECT idx FROM " + name), ESQLError);
    }
    backend->GetConnection()->Rollback();
}

TEST_F(SQLiteDBBackendTest, FilenamesOfAStorageComeSortedWithTheirItems) {
    // The values are item, storage and filename. Storage 2 gets 'b/one.mp3' before 'a.mp3', so
    // insertion order cannot pass for sorting, and the items must move along: 12, then 11. Items
    // 13 (storage 1) and 14 (no storage) must stay out.
    Tool("INSERT INTO item_filenames VALUES (11, 2, 'b/one.mp3'); INSERT INTO item_filenames "
         "VALUES (12, 2, 'a.mp3');"
         "INSERT INTO item_filenames VALUES (13, 1, 'c.mp3'); INSERT INTO item_filenames VALUES "
         "(14, NULL, 'http://x/');");
    TRef<TSQLiteDBBackend> backend = NewBackend("", m_file.Open());
    TRef<IStrings> filenames, ids;
    backend->GetFilenamesForStorage("2", filenames, ids);
    EXPECT_EQ(filenames->GetCommaText(), "a.mp3,b/one.mp3");
    EXPECT_EQ(ids->GetCommaText(), "12,11");
    EXPECT_FALSE(backend->GetConnection()->InTransaction());

    // The filled lists are passed in again: an unknown storage must give empty lists, with nothing
    // left from the call before.
    backend->GetFilenamesForStorage("7", filenames, ids);
    EXPECT_EQ(filenames->GetCount(), 0);
    EXPECT_EQ(ids->GetCount(), 0);

    try {
        backend->GetFilenamesForStorage("x", filenames, ids);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
}

TEST_F(SQLiteDBBackendTest, AnInsertWhoseKeyCannotBeReadIsRolledBack) {
    TRef<TSQLiteDBBackend> backend =
        NewBackend("", TRef<ISQLConnection>(MakeRef<TNoKeySQLConnection>(m_file.Open())));
    TRef<IPersistentObject> upload = CreatePersistentObject();
    upload->SetString("Name", "Keyless");
    try {
        // The insert itself succeeds; reading its key then finds no row, and the request has to
        // undo the insert before the error leaves it.
        backend->ProcessRequest("POST", "/stations/", "1", nullptr, upload, nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot retrieve insert ID");
    }
    EXPECT_FALSE(backend->GetConnection()->InTransaction());
    EXPECT_EQ(Tool("SELECT count(*) FROM stations"), "0\n");
}

TEST_F(SQLiteDBBackendTest, IDListsRunInOneTransaction) {
    // The CHECK makes one chosen ID fail in the middle of a list.
    Tool("CREATE TABLE idlist (id TEXT NOT NULL CHECK (id <> 'bad'), folder INTEGER)");
    TRef<TSQLiteDBBackend> backend = NewBackend("", m_file.Open());
    TRef<ISQLStatement> insert =
        backend->GetConnection()->PrepareStatement("INSERT INTO idlist VALUES (?, ?)");
    // Bound once for the whole list: ExecuteForEachID sets parameter 1 for every ID, while the 7
    // stays in place and shows up in both rows.
    insert->SetInt(2, 7);
    TRef<IPersistentArray> ids = CreatePersistentArray();
    ids->AddString("3");
    ids->AddString("1");
    backend->ExecuteForEachID(insert, 1, ids);
    EXPECT_FALSE(backend->GetConnection()->InTransaction());
    EXPECT_EQ(Tool("SELECT id, folder FROM idlist"), "3|7\n1|7\n");

    // The list is now 3, 1, bad. The first two go in again before the third fails, so without a
    // common transaction the count would be 4 and not 2.
    ids->AddString("bad");
    EXPECT_THROW(backend->ExecuteForEachID(insert, 1, ids), ESQLError);
    EXPECT_FALSE(backend->GetConnection()->InTransaction());
    EXPECT_EQ(Tool("SELECT count(*) FROM idlist"), "2\n");
}

TEST_F(SQLiteDBBackendTest, TheDisconnectedBackendRefusesEverything) {
    TRef<TDisconnectedDBBackend> backend = New<TDisconnectedDBBackend>(TInstanceRef(m_instance));
    EXPECT_EQ(backend->GetUserLevel(), ulReadOnly);
    EXPECT_FALSE(backend->IsConnectionAlive());
    for (const char* method : {"GET", "PUT", "POST", "DELETE", "x"}) {
        try {
            backend->ProcessRequest(method, "/config/", "1", nullptr, nullptr, nullptr);
            ADD_FAILURE() << method;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Not connected.");
        }
    }
    TRef<TSQLiteDBBackend> connected = NewBackend("", m_file.Open());
    EXPECT_EQ(connected->GetUserLevel(), ulAdmin);
    EXPECT_TRUE(connected->IsConnectionAlive());
}

TEST_F(SQLiteDBBackendTest, AWriteWaitsForAnotherProcessesLockThenFailsAndLaterSucceeds) {
    // Created before the lock is taken, since creation reads the schema version. The 300 is the
    // connection's lock timeout in milliseconds.
    TRef<TSQLiteDBBackend> backend = NewBackend("", m_file.Open(300));
    std::string before = Tool(".dump");
    test::TSQLiteToolSession tool;
    ASSERT_TRUE(tool.Start(m_file.Path()));
    // The tool waits for our probe's own brief read lock instead of failing on it.
    ASSERT_TRUE(tool.Send(".timeout 10000"));
    // An exclusive lock shuts out readers too, which lets the probe notice it. Send() returns once
    // the line is in the pipe, perhaps before the tool has run it, hence the wait below.
    ASSERT_TRUE(tool.Send("BEGIN EXCLUSIVE;"));
    // Held once a reader of our own is refused.
    TRef<ISQLConnection> probe = m_file.Open(0);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            try {
                probe->PrepareStatement("SELECT count(*) FROM config")->ExecuteQuery()->Next();
                return false;
            } catch (const ESQLError&) {
                return true;
            }
        },
        10000));

    TRef<IPersistentObject> upload = CreatePersistentObject();
    upload->SetString("Name", "Locked");
    // The bound of 250 ms checked below leaves a margin under the timeout of 300.
    auto start = std::chrono::steady_clock::now();
    try {
        backend->ProcessRequest("POST", "/stations/", "1", nullptr, upload, nullptr);
        FAIL() << "no error";
    } catch (const ESQLError& e) {
        EXPECT_EQ(e.Message(), "database is locked");
    }
    // It waited for the lock before giving up (a lower bound only: a busy machine waits longer).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_FALSE(backend->GetConnection()->InTransaction());
    // Closing the tool's input rolls its transaction back and frees the lock, which the dump and
    // the second request need.
    EXPECT_EQ(tool.Finish(), 0);
    EXPECT_EQ(Tool(".dump"), before);

    // The same backend and upload are used again, so the failed attempt must have left both
    // usable.
    TRef<IPersistentObject> answer =
        backend->ProcessRequest("POST", "/stations/", "1", nullptr, upload, nullptr)->AsObject();
    EXPECT_EQ(answer->FindString("Name", ""), "Locked");
    EXPECT_EQ(Tool("SELECT name FROM stations"), "Locked\n");
}

} // namespace
} // namespace kestrova
