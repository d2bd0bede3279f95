// The PostgreSQL driver against the tests' private server: markers, binds, errors with their
// SQLSTATE, transactions seen from psql in another process, log-ins, client encodings and
// connects that cannot succeed.
#include "core/exceptions.h"
#include "sql/postgresql/postgresql_connection.h"
#include "support/pg_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova {
namespace {

// Expected is the whole rewritten text, so a case also checks that everything around the markers
// stays as it was.
struct TPgMarkerCase {
    const char* SQL;
    // When false, a backslash in a plain literal escapes the quote after it. A literal with the E
    // prefix works that way under either setting.
    bool StandardStrings;
    const char* Expected;
    int32_t Count;
};

TEST(PostgreSQLMarkersTest, OnlyMarkersOutsideLiteralsIdentifiersAndCommentsAreNumbered) {
    // The scanner has to follow PostgreSQL's own lexical rules: doubled quotes stay inside a
    // literal or identifier, block comments nest, and a dollar quote ends only at its own tag. A
    // literal that is never closed runs to the end of the text, so its question mark is not
    // counted.
    const std::vector<TPgMarkerCase> cases = {
        {"a=? AND b='?'", false, "a=$1 AND b='?'", 1},
        {"x='it''s ?' AND y=?", false, "x='it''s ?' AND y=$1", 1},
        {"x='it\\'s ?' AND y=?", false, "x='it\\'s ?' AND y=$1", 1},
        // With standard strings a backslash is a plain character and the quote ends the literal.
        {"x='a\\' AND y=?", true, "x='a\\' AND y=$1", 1},
        {"x=E'it\\'s ?' AND y=?", true, "x=E'it\\'s ?' AND y=$1", 1},
        {"\"col?\"=? AND \"a\"\"?\"=?", false, "\"col?\"=$1 AND \"a\"\"?\"=$2", 2},
        {"a=? -- what ?\nAND b=?", false, "a=$1 -- what ?\nAND b=$2", 2},
        {"/* ? /* nested ? */ still ? */ a=?", false, "/* ? /* nested ? */ still ? */ a=$1", 1},
        {"SELECT $$ ? $$, $t$ ? $t$, ?", false, "SELECT $$ ? $$, $t$ ? $t$, $1", 1},
        {"VALUES (?, ?, ?)", false, "VALUES ($1, $2, $3)", 3},
        {"SELECT 1", false, "SELECT 1", 0},
        {"x='never closed ?", false, "x='never closed ?", 0},
    };
    for (const TPgMarkerCase& c : cases) {
        SCOPED_TRACE(c.SQL);
        // No case expects -1, so a call that left count unset would be noticed, even where 0 is
        // right.
        int32_t count = -1;
        EXPECT_EQ(PostgreSQLNumberMarkers(c.SQL, c.StandardStrings, count), c.Expected);
        EXPECT_EQ(count, c.Count);
    }
}

TEST(PostgreSQLMarkersTest, ClientEncodingNamesComeFromTheDriversOwnList) {
    // A name matches in any letter case and comes back in the list's spelling, so latin1 gives
    // LATIN1. Anything else gives an empty text, so no part of an unknown name is returned.
    // MULE_INTERNAL is an encoding PostgreSQL knows, but it is refused here as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"UTF8", "UTF8"},
        {"utf8", "UTF8"},
        {"latin1", "LATIN1"},
        {"WIN1252", "WIN1252"},
        {"klingon", ""},
        {"UTF8'; DROP TABLE config; --", ""},
        {"", ""},
        {"MULE_INTERNAL", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(PostgreSQLClientEncodingName(name), expected) << name;
}

class PostgreSQLConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_PG();
        // The database has to exist first, since the log-in data for the connection comes from it.
        m_database = std::make_unique<test::TPgTestDatabase>();
        m_connection = OpenPostgreSQLConnection(m_database->Login());
        // One column for each kind of bind. Only id is required, so tests can insert rows by id
        // alone, and its primary key lets them provoke a duplicate.
        m_connection->ExecutePlain(
            "CREATE TABLE pgbinds (id int PRIMARY KEY, i int, l bigint, d double precision, "
            "f real, s text, ts timestamp without time zone, t time without time zone)");
    }
    // The connection goes first: PostgreSQL does not drop a database that still has sessions. Both
    // steps also work on empty members, as when SetUp stopped early.
    void TearDown() override {
        m_connection = nullptr;
        m_database.reset();
    }
    // Whether a second process sees iSQL answer iExpected.
    std::string Psql(const std::string& sql) { return m_database->Psql(sql).output; }

    std::unique_ptr<test::TPgTestDatabase> m_database;
    // Declared after m_database, so that destruction too releases the connection before the
    // database.
    TRef<ISQLConnection> m_connection;
};

// Bind fills marker 1 of an INSERT, and Check reads column 1 of the row that came back.
struct TPgBindCase {
    const char* Name;
    // Goes into the SQL text as it stands, because a marker can replace a value but not a name. It
    // has to be a column of pgbinds.
    const char* Column;
    std::function<void(ISQLStatement&)> Bind;
    std::function<void(ISQLResultSet&)> Check;
};

TEST_F(PostgreSQLConnectionTest, EveryBindRoundTripsThroughItsTypedColumn) {
    TDateTime stamp, time;
    ASSERT_TRUE(TryEncodeDateTime({2026, 12, 17, 22, 45, 13, 250}, stamp));
    // A time of day is the fraction of a day. The bind case adds 46000 whole days and expects just
    // this fraction back, so the date part must be dropped.
    ASSERT_TRUE(TryEncodeTime(6, 5, 4, 0, time));
    // The values are chosen for their edges. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int. 0.1 + 0.2 is 0.30000000000000004, so the exact comparison
    // fails if the driver sends fewer than 17 digits.
    const std::vector<TPgBindCase> cases = {
        {"int", "i", [](ISQLStatement& s) { s.SetInt(1, -2147483647 - 1); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetInt(1), -2147483647 - 1); }},
        {"int64", "l", [](ISQLStatement& s) { s.SetLong(1, std::numeric_limits<int64_t>::max()); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetLong(1), std::numeric_limits<int64_t>::max()); }},
        {"double", "d", [](ISQLStatement& s) { s.SetDouble(1, 0.1 + 0.2); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetDouble(1), 0.1 + 0.2); }},
        {"single", "f", [](ISQLStatement& s) { s.SetFloat(1, 0.1f); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetFloat(1), 0.1f); }},
        {"text with quotes and backslashes", "s",
         [](ISQLStatement& s) { s.SetString(1, "it's a \\ \"test\" ?; --"); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetString(1), "it's a \\ \"test\" ?; --"); }},
        {"text beyond ASCII", "s", [](ISQLStatement& s) { s.SetString(1, "Björk – Łódź €"); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetString(1), "Björk – Łódź €"); }},
        {"empty text is no NULL", "s", [](ISQLStatement& s) { s.SetString(1, ""); },
         [](ISQLResultSet& r) { EXPECT_FALSE(r.IsNull(1)); }},
        {"time stamp with milliseconds", "ts", [&](ISQLStatement& s) { s.SetTimestamp(1, stamp); },
         [&](ISQLResultSet& r) {
             // The value counts days, so 1e-9 is about 0.09 ms: rounding passes, but a lost
             // millisecond does not.
             EXPECT_NEAR(r.GetTimestamp(1).Value, stamp.Value, 1e-9);
             // The server prints no trailing zeros, so 250 ms read as text are .25.
             EXPECT_EQ(r.GetString(1), "2026-12-17 22:45:13.25");
         }},
        {"time of day", "t", [&](ISQLStatement& s) { s.SetTime(1, TDateTime(46000 + time.Value)); },
         [&](ISQLResultSet& r) { EXPECT_NEAR(r.GetTime(1).Value, time.Value, 1e-9); }},
        {"integer given as text", "i", [](ISQLStatement& s) { s.SetString(1, "42"); },
         [](ISQLResultSet& r) { EXPECT_EQ(r.GetInt(1), 42); }},
    };
    // Typed NULLs, and an untyped one (stString) where the column is no text.
    const std::vector<std::pair<const char*, TSQLType>> nulls = {
        {"i", stInteger}, {"l", stLong},       {"d", stDouble}, {"f", stFloat},
        {"s", stString},  {"ts", stTimestamp}, {"t", stTime},   {"i", stString}};
    for (const auto& [column, type] : nulls) {
        SCOPED_TRACE(std::string("NULL into ") + column);
        // Each round inserts id 1 again and selects without a condition, so the table has to be
        // empty first.
        m_connection->ExecutePlain("DELETE FROM pgbinds");
        TRef<ISQLStatement> insert = m_connection->PrepareStatement(
            std::string("INSERT INTO pgbinds (id, ") + column + ") VALUES (1, ?)");
        insert->SetNull(1, type);
        EXPECT_EQ(insert->ExecuteUpdate(), 1);
        // The statement is a temporary that nothing holds after this line, so the result set must
        // stay usable without it.
        TRef<ISQLResultSet> rows =
            m_connection->PrepareStatement(std::string("SELECT ") + column + " FROM pgbinds")
                ->ExecuteQuery();
        ASSERT_TRUE(rows->Next());
        // Only IsNull tells a NULL from a real value: read as a number it gives 0, and as text an
        // empty string.
        EXPECT_TRUE(rows->IsNull(1));
        EXPECT_EQ(rows->GetLong(1), 0);
        EXPECT_EQ(rows->GetString(1), "");
    }
    for (const TPgBindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m_connection->ExecutePlain("DELETE FROM pgbinds");
        TRef<ISQLStatement> insert = m_connection->PrepareStatement(
            std::string("INSERT INTO pgbinds (id, ") + c.Column + ") VALUES (1, ?)");
        c.Bind(*insert);
        EXPECT_EQ(insert->ExecuteUpdate(), 1);
        TRef<ISQLResultSet> rows =
            m_connection->PrepareStatement(std::string("SELECT ") + c.Column + " FROM pgbinds")
                ->ExecuteQuery();
        ASSERT_TRUE(rows->Next());
        c.Check(*rows);
        // Reading past the single row must give false, not an error or the same row again.
        EXPECT_FALSE(rows->Next());
    }
    // An ID text compares with an integer column as the number it holds.
    TRef<ISQLStatement> find =
        m_connection->PrepareStatement("SELECT count(*) FROM pgbinds WHERE i=? AND '?'='?'");
    // Relies on the row left by the last case above, which stored 42 in column i. A case added
    // behind that one would make this count 0.
    find->SetString(1, "42");
    TRef<ISQLResultSet> found = find->ExecuteQuery();
    ASSERT_TRUE(found->Next());
    EXPECT_EQ(found->GetInt(1), 1);
    // The question marks in quotes are text, so the statement has one marker and index 2 is out of
    // range.
    EXPECT_THROW(find->SetString(2, "x"), ESQLError);
}

TEST_F(PostgreSQLConnectionTest, ErrorsCarryTheirSQLState) {
    // Makes the first case below a duplicate key.
    m_connection->ExecutePlain("INSERT INTO pgbinds (id) VALUES (1)");
    // The codes are PostgreSQL's for a unique violation, a syntax error, an undefined table and
    // text that cannot be converted to the type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"INSERT INTO pgbinds (id) VALUES (1)", "23505"},
        {"SELEKT 1", "42601"},
        {"SELECT * FROM no_such_table", "42P01"},
        {"SELECT 'abc'::int", "22P02"},
    };
    // The cases share one connection with auto-commit left on. Inside an open transaction, the
    // server would answer each statement after the first error with 25P02 instead of its own code.
    for (const auto& [sql, state] : cases) {
        SCOPED_TRACE(sql);
        try {
            // Preparing and executing share the try block, so it does not matter which of the two
            // steps reports the error.
            m_connection->PrepareStatement(sql)->ExecuteUpdate();
            ADD_FAILURE() << "no error";
        } catch (const ESQLError& e) {
            EXPECT_EQ(e.SQLState(), state) << e.Message();
            EXPECT_FALSE(e.Message().empty());
        }
    }
}

TEST_F(PostgreSQLConnectionTest, WithoutAutoCommitChangesWaitForTheCommit) {
    m_connection->SetAutoCommit(false);
    // Switching auto-commit off opens nothing by itself; the first statement after it does.
    EXPECT_FALSE(m_connection->InTransaction());
    m_connection->PrepareStatement("INSERT INTO pgbinds (id) VALUES (7)")->ExecuteUpdate();
    EXPECT_TRUE(m_connection->InTransaction());
    // psql is another session and must not see the row before the commit. The line break is part
    // of its output.
    EXPECT_EQ(Psql("SELECT count(*) FROM pgbinds"), "0\n");
    m_connection->Commit();
    EXPECT_FALSE(m_connection->InTransaction());
    EXPECT_EQ(Psql("SELECT count(*) FROM pgbinds"), "1\n");

    m_connection->PrepareStatement("DELETE FROM pgbinds")->ExecuteUpdate();
    m_connection->Rollback();
    EXPECT_FALSE(m_connection->InTransaction());
    // The rollback brought back the deleted row 7, so the count is 1 again and not 0.
    EXPECT_EQ(Psql("SELECT count(*) FROM pgbinds"), "1\n");

    // A bracket inside the implicit transaction would keep the weaker isolation.
    m_connection->PrepareStatement("SELECT 1")->ExecuteQuery();
    // Expected as ELogicError, not as the ESQLError that the server's own errors raise here. The
    // SELECT before it, harmless as it looks, has already opened the implicit transaction.
    EXPECT_THROW(m_connection->ExecutePlain("START TRANSACTION ISOLATION LEVEL SERIALIZABLE"),
                 ELogicError);
    // Ends the transaction that the SELECT opened, so that the next part starts a fresh one.
    m_connection->Rollback();

    // The server answers the commit of a failed transaction with a rollback: that is an error.
    m_connection->PrepareStatement("INSERT INTO pgbinds (id) VALUES (8)")->ExecuteUpdate();
    // The error spoils the whole transaction, including the good INSERT of row 8 before it.
    EXPECT_THROW(m_connection->PrepareStatement("SELEKT")->ExecuteQuery(), ESQLError);
    EXPECT_THROW(m_connection->Commit(), ESQLError);
    // Although Commit threw, the transaction is over and the connection can be used again.
    EXPECT_FALSE(m_connection->InTransaction());
    // Row 7 is still the only one; row 8 went with the failed transaction.
    EXPECT_EQ(Psql("SELECT count(*) FROM pgbinds"), "1\n");

    // Switching auto-commit back on commits what is open.
    m_connection->PrepareStatement("INSERT INTO pgbinds (id) VALUES (9)")->ExecuteUpdate();
    m_connection->SetAutoCommit(true);
    EXPECT_FALSE(m_connection->InTransaction());
    // Row 9 joined row 7 without an explicit Commit.
    EXPECT_EQ(Psql("SELECT count(*) FROM pgbinds"), "2\n");
}

TEST_F(PostgreSQLConnectionTest, AClientEncodingOtherThanUTF8IsConvertedBothWays) {
    // The encoding changes through plain SQL on an open connection, not through a connect option,
    // so the driver has to use the new one from the next statement on.
    m_connection->ExecutePlain("SET CLIENT_ENCODING TO 'WIN1252'");
    TRef<ISQLStatement> insert =
        m_connection->PrepareStatement("INSERT INTO pgbinds (id, s) VALUES (?, ?)");
    insert->SetInt(1, 1);
    insert->SetString(2, "Café €");
    insert->ExecuteUpdate();
    TRef<ISQLResultSet> rows =
        m_connection->PrepareStatement("SELECT s, length(s) FROM pgbinds")->ExecuteQuery();
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetString(1), "Café €");
    // Six characters, the blank included. Had the UTF-8 bytes been sent unconverted and taken for
    // WIN1252, the server would have counted 9, as é has two bytes and € has three.
    EXPECT_EQ(rows->GetInt(2), 6);
    // The server holds UTF-8: psql reads the same text.
    EXPECT_EQ(Psql("SELECT s FROM pgbinds"), "Café €\n");
    insert->SetInt(1, 2);
    // WIN1252 has no Ł and no ź, so this text cannot be converted. The same statement is bound
    // again with new values.
    insert->SetString(2, "Łódź");
    try {
        insert->ExecuteUpdate();
        ADD_FAILURE() << "no error";
    } catch (const ESQLError& e) {
        EXPECT_NE(e.Message().find("WIN1252"), std::string::npos) << e.Message();
    }
    // The failed insert must leave no row, not even one with replacement characters.
    EXPECT_EQ(Psql("SELECT count(*) FROM pgbinds"), "1\n");
}

TEST_F(PostgreSQLConnectionTest, PasswordsWithBlanksQuotesAndSemicolonsLogIn) {
    // Roles belong to the whole server and not to one database, so the process ID keeps the name
    // apart from that of a parallel run, and the role is dropped at the end.
    const std::string login = "kpw_" + std::to_string(getpid());
    // Each special character has a meaning in a libpq connection string. Without quoting, the
    // first blank would end the value, and host=evil would be read as a setting of its own.
    const std::string password = "a b'c\"d=e;f\\g host=evil";
    // Inside an SQL literal a quote is written twice, so b'c becomes b''c.
    std::string literal;
    for (char c : password)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    ASSERT_EQ(Psql("CREATE ROLE " + login + " LOGIN PASSWORD '" + literal + "'"), "");
    TPostgreSQLConnectOptions options = m_database->Login();
    options.User = login;
    options.Password = password;
    // The connection lives only inside this block, so it is closed before the role is dropped.
    EXPECT_NO_THROW({
        TRef<ISQLConnection> connection = OpenPostgreSQLConnection(options);
        TRef<ISQLResultSet> rows = connection->PrepareStatement("SELECT USER")->ExecuteQuery();
        ASSERT_TRUE(rows->Next());
        EXPECT_EQ(rows->GetString(1), login);
    });
    options.Password = password + "wrong";
    try {
        OpenPostgreSQLConnection(options);
        ADD_FAILURE() << "no error";
    } catch (const ESQLError& e) {
        // The start of the password is enough to look for: the message may give the reason but
        // must not repeat the secret.
        EXPECT_EQ(e.Message().find("a b'c"), std::string::npos) << e.Message();
        // Shows that the server really checked the password, and that the log-in did not fail for
        // another reason.
        EXPECT_NE(e.Message().find("password authentication failed"), std::string::npos)
            << e.Message();
    }
    Psql("DROP ROLE " + login);
}

// A peer that accepts and never answers; its port, and its PID to stop it.
struct TPgSilentPeer {
    // Starts the script as a child process whose standard output is a pipe, and returns once the
    // child has written its port or has ended. On any failure Port stays empty, which is what the
    // tests check.
    TPgSilentPeer() {
        int out[2];
        if (pipe(out) != 0)
            return;
        Pid = fork();
        if (Pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            const std::string script = std::string(KESTROVA_PEERS_DIR) + "/silent_server.py";
            // With -u the port line leaves Python at once; output to a pipe would otherwise be
            // held in a buffer and the parent would keep waiting.
            execlp("python3", "python3", "-u", script.c_str(), static_cast<char*>(nullptr));
            // Reached only if python3 could not be started. _exit leaves without running the exit
            // handlers that the child inherited from the test process, and its end closes the
            // pipe.
            _exit(127);
        }
        // The parent must give up its own copy of the write end, or fgets would never see the end
        // of the pipe when the child dies without a line.
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {};
        if (in && fgets(line, sizeof line, in))
            Port = std::string(line, strcspn(line, "\n"));
        if (in)
            fclose(in);
    }
    ~TPgSilentPeer() {
        // Needed because Pid is -1 when pipe or fork failed, and kill with -1 would signal every
        // process this user may signal.
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            // Waiting removes the ended child and makes sure that its port is closed when the
            // destructor returns.
            waitpid(Pid, nullptr, 0);
        }
    }
    pid_t Pid = -1;
    std::string Port;
};

TEST(PostgreSQLConnectFailureTest, ConnectsThatCannotSucceedFailInsteadOfHanging) {
    // A port where nothing listens (any more): at once.
    std::string freePort;
    {
        // Started only to learn a port that was free a moment ago. At the end of this block the
        // peer is stopped and waited for, so nothing listens there.
        TPgSilentPeer gone;
        freePort = gone.Port;
    }
    ASSERT_FALSE(freePort.empty());
    TPostgreSQLConnectOptions options{.Host = "127.0.0.1",
                                      .Port = freePort,
                                      .Database = "x",
                                      .User = "x",
                                      .Password = "secret-pw"};
    try {
        OpenPostgreSQLConnection(options);
        ADD_FAILURE() << "no error";
    } catch (const ESQLError& e) {
        // No server was there to send a code, so the driver supplies 08001 itself, the SQL
        // standard's state for a connection that could not be established.
        EXPECT_EQ(e.SQLState(), "08001");
        EXPECT_EQ(e.Message().find("secret-pw"), std::string::npos) << e.Message();
    }
    // A peer that never answers: after the connect timeout (10 s by default).
    TPgSilentPeer silent;
    // An empty port would mean that the peer never started, and the check below would then test
    // something else.
    ASSERT_FALSE(silent.Port.empty());
    options.Port = silent.Port;
    const auto start = std::chrono::steady_clock::now();
    // The peer accepts the connection, so connecting as such succeeds, and only a limit on the
    // whole log-in can end the wait.
    EXPECT_THROW(OpenPostgreSQLConnection(options), ESQLError);
    // Far above the 10 s default, so that a slow machine passes while a connect without any limit
    // does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

} // namespace
} // namespace kestrova
