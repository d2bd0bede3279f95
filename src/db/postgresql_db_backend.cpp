/*
 * Supplies the PostgreSQL side of the SQL backend: session settings, transaction statements, the
 * way to get a new row's ID, the search condition and the user's level. The base constructor
 * checks the schema before the session is set up here. Inserts take two steps that belong
 * together: PrepareStatement adds a RETURNING clause, and GetLastInsertID runs the statement and
 * reads the ID from its result.
 */
#include "db/postgresql_db_backend.h"

#include "core/format.h"
#include "core/observable.h"
#include "core/translate.h"
#include "sql/postgresql/postgresql_connection.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

KESTROVA_CLASS_IMPL(TPostgreSQLDBBackend)

namespace {

// Compares role names without regard to ASCII case, so "Kv_Admin" equals "kv_admin". The length
// test comes first because std::equal takes its length from the first text alone and would read
// past the end of a shorter second one.
bool PgRoleListed(const std::vector<std::string>& iRoles, const std::string& iRole) {
    return std::any_of(iRoles.begin(), iRoles.end(), [&](const std::string& role) {
        return role.size() == iRole.size() &&
               std::equal(role.begin(), role.end(), iRole.begin(), [](char a, char b) {
                   // The cast matters for bytes above 127: tolower is undefined for negative
                   // values, which a signed char would give.
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    });
}

} // namespace

TPostgreSQLDBBackend::TPostgreSQLDBBackend(const TInstanceRef& iInstance,
                                           const std::string& iClientEncoding,
                                           const TRef<ISQLConnection>& iConnection)
    : TSQLDBBackend(iInstance, iConnection) {
    // The server takes no parameter in SET: the statement carries the driver's own name of the
    // encoding, never the configured text. Our texts are UTF-8, so that is the default.
    const std::string encoding =
        PostgreSQLClientEncodingName(iClientEncoding.empty() ? "UTF8" : iClientEncoding);
    if (encoding.empty())
        throw EMessage(Format(_("Invalid client encoding: %s"), iClientEncoding));
    iConnection->SetAutoCommit(false);
    // The settings must be committed: PostgreSQL takes back a SET when its transaction is rolled
    // back.
    RunCommitted([&] {
        iConnection->ExecutePlain("SET CLIENT_ENCODING TO '" + encoding + "'");
        // Every value is bound, so a backslash never reaches a literal.
        iConnection->ExecutePlain("SET standard_conforming_strings TO off");
    });
}

// Reads the role names under the locks and compares them only after both are released. The query
// pairs each role (r1) with the login (r2) through the membership table.
TDBUserLevel TPostgreSQLDBBackend::GetUserLevel() {
    std::vector<std::string> roles;
    {
        TReadBracket bracket(this);
        // Taken after the read bracket and released before it. Other code that needs both should
        // keep this order, or two threads could wait for each other.
        std::lock_guard turn(m_readerTurn);
        TRef<ISQLConnection> connection = GetConnection();
        try {
            TRef<ISQLResultSet> rows =
                connection
                    ->PrepareStatement("SELECT r1.rolname FROM pg_roles r1, pg_roles r2, "
                                       "pg_auth_members am WHERE am.roleid=r1.oid AND "
                                       "am.member=r2.oid AND r2.rolname=USER")
                    ->ExecuteQuery();
            while (rows->Next())
                roles.push_back(rows->GetString(1));
            connection->Commit();
        } catch (...) {
            // A failing rollback is swallowed so that the caller gets the error of the query
            // itself.
            try {
                connection->Rollback();
            } catch (...) {
            }
            throw;
        }
    }
    // Goes from the highest level down, so a login in several level roles gets the strongest of
    // them.
    for (int level = ulAdmin; level >= ulReadOnly; --level)
        if (PgRoleListed(roles, DBUserLevelRoleName(static_cast<TDBUserLevel>(level))))
            return static_cast<TDBUserLevel>(level);
    // In none of the roles: the login may read, nothing more.
    return ulReadOnly;
}

// False means that the query ran but did not answer 1; a broken connection shows up as an
// exception instead.
bool TPostgreSQLDBBackend::IsConnectionAlive() {
    bool alive = false;
    RunCommitted([&] {
        TRef<ISQLResultSet> rows = GetConnection()->PrepareStatement("SELECT 1")->ExecuteQuery();
        alive = rows->Next() && rows->GetInt(1) == 1;
    });
    return alive;
}

void TPostgreSQLDBBackend::BeginTransaction() {
    GetConnection()->ExecutePlain("START TRANSACTION ISOLATION LEVEL SERIALIZABLE");
}

void TPostgreSQLDBBackend::CommitTransaction() {
    GetConnection()->ExecutePlain("COMMIT");
}

void TPostgreSQLDBBackend::RollbackTransaction() {
    GetConnection()->ExecutePlain("ROLLBACK");
}

// Only prepares: "INSERT INTO t (a) VALUES (?)" with the column idx becomes "INSERT INTO t (a)
// VALUES (?) RETURNING idx". The column name goes into the text as it is, because an identifier
// cannot be bound.
TRef<ISQLStatement> TPostgreSQLDBBackend::PrepareStatement(const std::string& iIDColumn,
                                                           const std::string& iSQL) {
    return GetConnection()->PrepareStatement(iSQL + Format(" RETURNING %s", iIDColumn));
}

// This call is what executes the insert, so all values must be bound before it, and running the
// statement separately as well would insert a second row.
int64_t TPostgreSQLDBBackend::GetLastInsertID(const TRef<ISQLStatement>& iStatement) {
    TRef<ISQLResultSet> rows = iStatement->ExecuteQuery();
    if (!rows->Next())
        throw Exception(_("Cannot retrieve insert ID"));
    return rows->GetLong(1);
}

// Replaces the contents of oValues with one pattern per placeholder: "abba" gives "%abba%" twice.
// The number of values must stay equal to the number of question marks in the returned text.
std::string TPostgreSQLDBBackend::SearchTail(const std::string& iTerm,
                                             std::vector<std::string>& oValues) {
    const std::string pattern = "%" + iTerm + "%";
    oValues = {pattern, pattern};
    // ILIKE ignores case beyond ASCII too; the trigram indexes of the schema serve it.
    return " WHERE (i.title ILIKE ? OR i.artists ILIKE ?) ";
}

} // namespace kestrova
