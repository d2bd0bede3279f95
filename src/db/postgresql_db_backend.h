#pragma once
// The music database on a PostgreSQL server. Transactions are serializable: two stations that
// change the same rows at once do not mix their changes, and the loser gets the server's
// serialization error (SQLSTATE 40001), which passes to the caller unretried. The user level
// comes from the login's direct membership in the level roles; a login in none of them may
// only read.

#include "db/sql_db_backend.h"

#include <mutex>

namespace kestrova {

class TPostgreSQLDBBackend final : public TSQLDBBackend {
    KESTROVA_CLASS(TPostgreSQLDBBackend)
public:
    // After the schema check: switches auto-commit off, sets the client encoding (empty means
    // UTF8; a name the driver cannot convert raises EMessage "Invalid client encoding: %s"
    // before any statement runs) and switches standard_conforming_strings off.
    TPostgreSQLDBBackend(const TInstanceRef& iInstance, const std::string& iClientEncoding,
                         const TRef<ISQLConnection>& iConnection);

    // Any thread; the role query runs under the read lock and ends its transaction.
    TDBUserLevel GetUserLevel() override;
    // Any thread; "SELECT 1" under the write lock. A failure passes to the caller after the lock
    // is released; the driver's keepalives and timeouts keep it from hanging.
    bool IsConnectionAlive() override;

    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    TRef<ISQLStatement> PrepareStatement(const std::string& iIDColumn,
                                         const std::string& iSQL) override;
    int64_t GetLastInsertID(const TRef<ISQLStatement>& iStatement) override;
    std::string SearchTail(const std::string& iTerm, std::vector<std::string>& oValues) override;

private:
    // The read lock lets readers run side by side, but one connection serves one statement at a
    // time: the role queries take turns on this lock.
    std::mutex m_readerTurn;
};

} // namespace kestrova
