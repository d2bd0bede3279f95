/*
 * Checks what a newly created music database contains and how RunSQLScript splits and executes
 * registered scripts. The database test inspects the file through the sqlite3 tool, independently
 * of the backend. The runner tests share a fixture that wraps a new SQLite database in a recording
 * connection, so they can compare the statements sent with the rows left behind.
 */
#include "core/kestrova_reg_expr.h"
#include "db/sqlite_db_backend.h"
#include "db_test_support.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova {

void RegisterDatabaseTestScripts();

namespace {

using test::SQLiteTool;
using test::TMusicDBFile;
using test::TRecordingSQLConnection;
using test::TTempFolder;

TEST(DBSetupTest, AFreshDatabaseIsAcceptedAndIntact) {
    KESTROVA_REQUIRE_TOOL("sqlite3");
    TMusicDBFile file;
    TRef<test::TTestInstance> instance = test::NewTestInstance();
    EXPECT_NO_THROW(New<TSQLiteDBBackend>(TInstanceRef(instance), "", file.Open()));
    EXPECT_EQ(SQLiteTool(file.Path(), "PRAGMA integrity_check").output, "ok\n");
    EXPECT_TRUE(RegExprTest("^[0-9A-F]{32}$", file.DatabaseID())) << file.DatabaseID();
    EXPECT_EQ(SQLiteTool(file.Path(), "SELECT value FROM config WHERE name='dbid'").output,
              file.DatabaseID() + "\n");
    // The insert without column list relies on this column order.
    EXPECT_EQ(SQLiteTool(file.Path(),
                         "SELECT group_concat(name) FROM pragma_table_info('item_filenames')")
                  .output,
              "item,storage,filename\n");
    EXPECT_NE(NewDatabaseID(), NewDatabaseID());
}

class DBScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::RegisterDatabaseTestLibraries();
        RegisterDatabaseTestScripts();
        // The recorder wraps the real connection, so scripts take effect in runner.db while their
        // statements are logged.
        m_connection =
            MakeRef<TRecordingSQLConnection>(CreateSQLiteDatabase(m_folder.File("runner.db")));
    }

    std::vector<std::string> RunnerRows() {
        std::vector<std::string> rows;
        TRef<ISQLResultSet> result =
            m_connection->PrepareStatement("SELECT a FROM runner ORDER BY a")->ExecuteQuery();
        while (result->Next())
            rows.push_back(result->GetString(1));
        return rows;
    }

    // Declared before the connection and therefore destroyed after it, so the fixture drops its
    // database reference before the folder goes away.
    TTempFolder m_folder;
    TRef<TRecordingSQLConnection> m_connection;
};

TEST_F(DBScriptRunnerTest, TrailingSemicolonsRunNoEmptyStatementAndLinesJoin) {
    for (const char* script : {"runner_trailing_semicolon", "runner_trailing_blank_semicolons"}) {
        SCOPED_TRACE(script);
        // Both passes use one database, so the table left by the first would make the second
        // CREATE TABLE fail.
        m_connection->ExecutePlain("DROP TABLE IF EXISTS runner");
        m_connection->Clear();
        RunSQLScript(TRef<ISQLConnection>(m_connection), script);
        std::vector<std::string> statements = m_connection->Statements();
        // Must be an ASSERT: the indexing below is out of bounds if fewer than two statements were
        // recorded.
        ASSERT_EQ(statements.size(), 2u);
        EXPECT_EQ(statements[0], "CREATE TABLE runner (a INTEGER)");
        // The statement spread over three lines ran as one.
        EXPECT_TRUE(RegExprTest("^INSERT INTO runner +VALUES +\\(1\\)$", statements[1]))
            << statements[1];
        EXPECT_EQ(RunnerRows(), std::vector<std::string>{"1"});
    }
}

TEST_F(DBScriptRunnerTest, AFailingPieceStopsTheScriptAndNamesItself) {
    try {
        RunSQLScript(TRef<ISQLConnection>(m_connection), "runner_failing_piece");
        // FAIL returns from the test, so the checks after the catch run only once the exception
        // was seen.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "SQL Error: \"no such table: nosuch\". Query: \"INSERT INTO nosuch VALUES (1)\"");
    }
    // What ran before stays; nothing after it ran.
    EXPECT_EQ(RunnerRows(), std::vector<std::string>{"3"});
    // The failing INSERT is logged too, and RunnerRows adds its SELECT, so a further call before
    // this line would change the count.
    EXPECT_EQ(m_connection->Statements().size(), 4u); // three pieces and the read above
}

TEST_F(DBScriptRunnerTest, AMissingScriptRaisesResourceNotFound) {
    EXPECT_THROW(RunSQLScript(TRef<ISQLConnection>(m_connection), "db_upgrade_99"), EResNotFound);
}

} // namespace
} // namespace kestrova
