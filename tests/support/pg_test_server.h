#pragma once
// The private PostgreSQL server of the tests (tests/peers/pg_cluster.sh). Under CTest one server
// serves the whole run (the fixture pg_cluster starts it into the build folder); a test program
// run by hand starts its own on first use and stops it when the program ends. Each test makes
// its own database from the template and drops it afterwards.

#include "sql/postgresql/postgresql_connection.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kestrova::test {

class TPgTestServer {
public:
    static TPgTestServer& Instance();
    // Finds or starts the server once; false (with the reason in Error()) when there is none.
    bool Start();
    // Stops a server this process started itself (at the end of the program).
    void Stop();
    const std::string& Error() const { return m_error; }
    // A value of the server file ("port", "socket", "bin", "password_ro", ...).
    std::string Value(const std::string& key) const;
    std::string Port() const { return Value("port"); }
    // The options of a login ("" = the superuser) to a database.
    TPostgreSQLConnectOptions Login(const std::string& database,
                                    const std::string& user = "") const;
    // Runs psql as another process (unaligned, tuples only, "|" between columns) as iUser ("" =
    // the superuser); the passwords come from a password file, never from the command line.
    TToolResult Psql(const std::string& database, const std::string& sql,
                     const std::string& user = "") const;
    // A new database copied from the template; its name.
    std::string CreateDatabase();
    void DropDatabase(const std::string& name);

private:
    bool StartOwn();
    bool ReadServerFile(const std::string& dir);

    std::string m_dir; // the folder of the server file
    std::map<std::string, std::string> m_values;
    std::string m_passFile;
    std::string m_error;
    bool m_started = false;
    bool m_own = false;
    int m_watch = -1;
    int m_databases = 0;
};

// A database of the test server for one test, dropped at the end.
class TPgTestDatabase {
public:
    TPgTestDatabase() : m_name(TPgTestServer::Instance().CreateDatabase()) {}
    ~TPgTestDatabase() { TPgTestServer::Instance().DropDatabase(m_name); }
    TPgTestDatabase(const TPgTestDatabase&) = delete;
    TPgTestDatabase& operator=(const TPgTestDatabase&) = delete;
    const std::string& Name() const { return m_name; }
    TPostgreSQLConnectOptions Login(const std::string& user = "") const {
        return TPgTestServer::Instance().Login(m_name, user);
    }
    TToolResult Psql(const std::string& sql, const std::string& user = "") const {
        return TPgTestServer::Instance().Psql(m_name, sql, user);
    }

private:
    std::string m_name;
};

} // namespace kestrova::test

// Skips the test when no server can start on a developer machine; fails it under CI=true.
#define KESTROVA_REQUIRE_PG()                                                                      \
    do {                                                                                           \
        if (!::kestrova::test::TPgTestServer::Instance().Start()) {                                \
            if (::kestrova::test::UnderCI())                                                       \
                FAIL() << "the test PostgreSQL server did not start: "                             \
                       << ::kestrova::test::TPgTestServer::Instance().Error();                     \
            GTEST_SKIP() << "the test PostgreSQL server did not start ("                           \
                         << ::kestrova::test::TPgTestServer::Instance().Error() << ")";            \
        }                                                                                          \
    } while (0)
