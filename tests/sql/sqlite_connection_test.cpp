/*
 * Runs the SQLite connection, its statements and result sets against a real database file, and
 * checks the parser that turns stored time text back into a TDateTime. The fixture gives each test
 * a file with one table, v, and most tests follow the same path: prepare, bind, execute, step with
 * Next, read columns. Bind and column numbers start at 1. Next has to answer true before a column
 * is read. The last test calls the parser directly and needs no database.
 */
#include "core/exceptions.h"
#include "sql/sql_time_text.h"
#include "sql/sqlite_connection.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

namespace kestrova {
namespace {

using test::TTempFolder;

class SQLiteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_connection = CreateSQLiteDatabase(m_folder.File("binds.db"));
        // The value column has no declared type, so SQLite applies no conversion and keeps what
        // was bound. With a TEXT column, for example, a bound integer would be stored as text and
        // the typeof() checks would fail.
        m_connection->ExecutePlain("CREATE TABLE v (id INTEGER PRIMARY KEY, value)");
    }

    // Stores one value through bind, answers the row's result set.
    TRef<ISQLResultSet> StoreAndRead(const std::function<void(ISQLStatement&)>& bind) {
        // Each case inserts id 1 again, so the row of the case before has to go first or the
        // primary key would refuse the insert.
        m_connection->ExecutePlain("DELETE FROM v");
        TRef<ISQLStatement> insert =
            m_connection->PrepareStatement("INSERT INTO v (id, value) VALUES (1, ?)");
        bind(*insert);
        // EXPECT rather than ASSERT here and below: a failing ASSERT returns without a value,
        // which does not compile in a function that returns a result set.
        EXPECT_EQ(insert->ExecuteUpdate(), 1);
        // The statement is a temporary, released at the end of this expression, while the callers
        // go on reading. The result set therefore has to stay usable without the caller holding
        // its statement.
        TRef<ISQLResultSet> rows =
            m_connection->PrepareStatement("SELECT value, typeof(value) FROM v")->ExecuteQuery();
        // Leaves the result set on the row, so callers read at once: column 1 is the value, column
        // 2 its storage type.
        EXPECT_TRUE(rows->Next());
        return rows;
    }

    // Declared before m_connection: members are destroyed in reverse order, so the fixture gives
    // up its connection before the folder goes.
    TTempFolder m_folder;
    TRef<ISQLConnection> m_connection;
};

// Bind fills parameter 1 of the insert. Check then reads column 1 of a row that is already
// current, and must not call Next itself.
struct TSQLBindCase {
    const char* Name;
    std::function<void(ISQLStatement&)> Bind;
    std::function<void(ISQLResultSet&)> Check;
    const char* StoredType; // SQLite's typeof() of the stored value
};

TEST_F(SQLiteConnectionTest, EveryBindReadsBackWithItsType) {
    const float single = 0.1f;
    TDateTime stamp, time;
    ASSERT_TRUE(TryEncodeDateTime({2026, 12, 17, 22, 45, 13, 250}, stamp));
    ASSERT_TRUE(TryEncodeTime(6, 5, 4, 0, time));
    const std::vector<TSQLBindCase> cases = {
        {"int64 max", [](ISQLStatement& s) { s.SetLong(1, std::numeric_limits<int64_t>::max()); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetLong(1), std::numeric_limits<int64_t>::max()); },
         "integer"},
        {"int64 min", [](ISQLStatement& s) { s.SetLong(1, std::numeric_limits<int64_t>::min()); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetLong(1), std::numeric_limits<int64_t>::min()); },
         "integer"},
        {"int32", [](ISQLStatement& s) { s.SetInt(1, -2147483647 - 1); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetInt(1), -2147483647 - 1); }, "integer"},
        {"double", [](ISQLStatement& s) { s.SetDouble(1, 3.141592653589793); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetDouble(1), 3.141592653589793); }, "real"},
        {"single", [&](ISQLStatement& s) { s.SetFloat(1, single); },
         [&](ISQLResultSet& r) {
             // Stored as the single's own double, not as the decimal 0.1.
             EXPECT_EQ(r.GetDouble(1), static_cast<double>(single));
             // 0.1f widened to double is about 0.10000000149, so this would fail if the value had
             // passed through the decimal text 0.1.
             EXPECT_NE(r.GetDouble(1), 0.1);
             EXPECT_EQ(r.GetFloat(1), single);
         },
         "real"},
        {"text", [](ISQLStatement& s) { s.SetString(1, "Björk — 東京"); },
         [](ISQLResultSet& r) {
             EXPECT_EQ(r.GetString(1), "Björk — 東京");
             EXPECT_FALSE(r.IsNull(1));
         },
         "text"},
        {"empty text", [](ISQLStatement& s) { s.SetString(1, ""); },
         [](ISQLResultSet& r) {
             // GetString answers "" both here and for the null case below, so IsNull is what tells
             // an empty text from a null.
             EXPECT_FALSE(r.IsNull(1));
             EXPECT_EQ(r.GetString(1), "");
         },
         "text"},
        {"typed null", [](ISQLStatement& s) { s.SetNull(1, stString); },
         [](ISQLResultSet& r) {
             EXPECT_TRUE(r.IsNull(1));
             EXPECT_EQ(r.GetString(1), "");
         },
         "null"},
        {"time stamp", [&](ISQLStatement& s) { s.SetTimestamp(1, stamp); },
         [&](ISQLResultSet& r) {
             EXPECT_EQ(r.GetString(1), "2026-12-17 22:45:13.250");
             // Value counts days, so the tolerance is half a millisecond: enough for rounding in
             // the double, too little to hide a wrong millisecond.
             EXPECT_NEAR(r.GetTimestamp(1).Value, stamp.Value, 0.5 / kMSecsPerDay);
         },
         "text"},
        {"time of day", [&](ISQLStatement& s) { s.SetTime(1, TDateTime(46000 + time.Value)); },
         [&](ISQLResultSet& r) {
             // The bound value carries 46000 whole days as well. They must not reach the text, and
             // reading back gives the bare time of day.
             EXPECT_EQ(r.GetString(1), "06:05:04");
             EXPECT_NEAR(r.GetTime(1).Value, time.Value, 0.5 / kMSecsPerDay);
         },
         "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<ISQLResultSet> rows = StoreAndRead(c.Bind);
        c.Check(*rows);
        EXPECT_EQ(rows->GetString(2), c.StoredType);
        EXPECT_FALSE(rows->Next());
    }
}

TEST_F(SQLiteConnectionTest, TimeStampTextsSortAsTimesAndSQLiteReadsThem) {
    TRef<ISQLStatement> insert =
        m_connection->PrepareStatement("INSERT INTO v (id, value) VALUES (?, ?)");
    // The index becomes the id. In time order that is 2 (the last millisecond of 2025), 3
    // (10:00:00.000), 1 (10:00:00.500), 0 (10:00:01.000).
    const std::vector<TDateTimeParts> times = {{2026, 1, 1, 10, 0, 1, 0},
                                               {2026, 1, 1, 10, 0, 0, 500},
                                               {2025, 12, 31, 23, 59, 59, 999},
                                               {2026, 1, 1, 10, 0, 0, 0}};
    for (size_t i = 0; i < times.size(); ++i) {
        insert->SetInt(1, static_cast<int32_t>(i));
        insert->SetTimestamp(2, EncodeDateTime(times[i]));
        insert->ExecuteUpdate();
    }
    // ORDER BY compares the stored texts, not times. strftime answers NULL for a text SQLite can't
    // read as a time, and %f prints seconds with three decimals, hence ".000" in the expected
    // values.
    TRef<ISQLResultSet> rows =
        m_connection
            ->PrepareStatement(
                "SELECT id, strftime('%Y-%m-%d %H:%M:%f', value) FROM v ORDER BY value")
            ->ExecuteQuery();
    std::vector<int32_t> order;
    std::vector<std::string> read;
    while (rows->Next()) {
        order.push_back(rows->GetInt(1));
        read.push_back(rows->GetString(2));
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1, 0}));
    EXPECT_EQ(read,
              (std::vector<std::string>{"2025-12-31 23:59:59.999", "2026-01-01 10:00:00.000",
                                        "2026-01-01 10:00:00.500", "2026-01-01 10:00:01.000"}));
}

TEST_F(SQLiteConnectionTest, SyntaxErrorRaisesSQLitesText) {
    try {
        m_connection->PrepareStatement("SELEC value FROM v");
        // Reached only when the prepare raised nothing.
        FAIL() << "no error";
    } catch (const ESQLError& e) {
        EXPECT_STREQ(e.what(), "near \"SELEC\": syntax error");
    }
    // SQLite's own prepare compiles the first statement and hands back the rest of the text. The
    // connection has to raise instead of dropping the second statement silently.
    EXPECT_THROW(m_connection->PrepareStatement("SELECT 1; DROP TABLE v"), ESQLError);
}

TEST_F(SQLiteConnectionTest, MissingFileRaisesAndIsNotCreated) {
    std::string name = m_folder.File("absent.db");
    EXPECT_THROW(OpenSQLiteConnection(name), ESQLError);
    // A plain sqlite3_open creates a missing file, so the exception alone would not show that the
    // folder was left as it was.
    EXPECT_FALSE(std::filesystem::exists(name));
    // Neither does a name that looks like a URI asking for creation.
    EXPECT_THROW(OpenSQLiteConnection("file:" + name + "?mode=rwc"), ESQLError);
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(SQLiteConnectionTest, CreatingOverAnExistingFileRaisesAndKeepsIt) {
    // The file SetUp created, which m_connection still has open.
    std::string name = m_folder.File("binds.db");
    auto size = std::filesystem::file_size(name);
    EXPECT_THROW(CreateSQLiteDatabase(name), ESQLError);
    EXPECT_EQ(std::filesystem::file_size(name), size);
}

TEST_F(SQLiteConnectionTest, AutoCommitOffOpensATransactionUntilCommitOrRollback) {
    m_connection->SetAutoCommit(false);
    // Switching auto-commit off starts nothing by itself; the next statement does.
    EXPECT_FALSE(m_connection->InTransaction());
    m_connection->ExecutePlain("INSERT INTO v (id, value) VALUES (1, 'a')");
    EXPECT_TRUE(m_connection->InTransaction());
    m_connection->Rollback();
    EXPECT_FALSE(m_connection->InTransaction());
    m_connection->ExecutePlain("INSERT INTO v (id, value) VALUES (2, 'b')");
    m_connection->Commit();
    EXPECT_FALSE(m_connection->InTransaction());
    // Row 1 went with the rollback, so only row 2 may come back.
    TRef<ISQLResultSet> rows = m_connection->PrepareStatement("SELECT id FROM v")->ExecuteQuery();
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetInt(1), 2);
    EXPECT_FALSE(rows->Next());
    // A SELECT opens a transaction too, as the check below shows, so this one is ended before the
    // next step.
    m_connection->Commit();
    // An explicit begin inside the implicit transaction is a programming error.
    m_connection->PrepareStatement("SELECT 1")->ExecuteQuery();
    EXPECT_TRUE(m_connection->InTransaction());
    EXPECT_THROW(m_connection->ExecutePlain("BEGIN TRANSACTION"), ELogicError);
    m_connection->Commit();
    // Auto-commit is still off, but no transaction is open now, so an explicit begin is accepted.
    // InTransaction has to follow transactions begun and ended through SQL text as well.
    m_connection->ExecutePlain("BEGIN TRANSACTION");
    EXPECT_TRUE(m_connection->InTransaction());
    m_connection->ExecutePlain("COMMIT TRANSACTION");
    EXPECT_FALSE(m_connection->InTransaction());
}

TEST_F(SQLiteConnectionTest, AStatementRunsAgainWithNewBinds) {
    TRef<ISQLStatement> insert =
        m_connection->PrepareStatement("INSERT INTO v (id, value) VALUES (?, ?)");
    for (int32_t i = 1; i <= 3; ++i) {
        insert->SetInt(1, i);
        // The texts are "x", "xx" and "xxx", so the length read back below tells which run's bind
        // was stored.
        insert->SetString(2, std::string(static_cast<size_t>(i), 'x'));
        EXPECT_EQ(insert->ExecuteUpdate(), 1);
    }
    TRef<ISQLStatement> select = m_connection->PrepareStatement("SELECT value FROM v WHERE id=?");
    for (int32_t i = 1; i <= 3; ++i) {
        select->SetInt(1, i);
        TRef<ISQLResultSet> rows = select->ExecuteQuery();
        ASSERT_TRUE(rows->Next());
        EXPECT_EQ(rows->GetString(1).size(), static_cast<size_t>(i));
    }
    // The SELECT has a single parameter, so index 2 is out of range.
    EXPECT_THROW(select->SetInt(2, 1), ESQLError);
}

TEST(SQLTimeTextTest, ReadsTheStoredFormsAndRefusesOthers) {
    struct TCase {
        const char* Text;
        bool Valid;
        TDateTimeParts Parts;
    };
    // A date alone means midnight, and a time alone falls on 30 December 1899. Refused are month
    // 13, a time without seconds, a date in another order and the empty text.
    const std::vector<TCase> cases = {
        {"2026-12-17 22:45:13", true, {2026, 12, 17, 22, 45, 13, 0}},
        {"2026-12-17 22:45:13.250", true, {2026, 12, 17, 22, 45, 13, 250}},
        {"2026-12-17T22:45:13", true, {2026, 12, 17, 22, 45, 13, 0}},
        {"2026-12-17", true, {2026, 12, 17, 0, 0, 0, 0}},
        {"22:45:13", true, {1899, 12, 30, 22, 45, 13, 0}},
        {"2026-13-17 22:45:13", false, {}},
        {"2026-12-17 22:45", false, {}},
        {"17.12.2026", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDateTime value;
        ASSERT_EQ(TrySQLTextToDateTime(c.Text, value), c.Valid);
        if (c.Valid) {
            EXPECT_NEAR(value.Value, EncodeDateTime(c.Parts).Value, 0.5 / kMSecsPerDay);
        }
    }
}

} // namespace
} // namespace kestrova
