#pragma once
// The music database in a local SQLite file. Every login is ulAdmin: the file's own permissions
// are the access control of a local, single-station database.

#include "db/sql_db_backend.h"

namespace kestrova {

class TSQLiteDBBackend final : public TSQLDBBackend {
    KESTROVA_CLASS(TSQLiteDBBackend)
public:
    // After the schema check: applies iSynchronousMode (OFF, NORMAL, FULL, EXTRA or 0 to 3, in
    // any case; empty leaves SQLite's default) and switches auto-commit off. Another mode raises
    // EMessage "Invalid synchronous mode: %s".
    TSQLiteDBBackend(const TInstanceRef& iInstance, const std::string& iSynchronousMode,
                     const TRef<ISQLConnection>& iConnection);

    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    TRef<ISQLStatement> PrepareStatement(const std::string& iIDColumn,
                                         const std::string& iSQL) override;
    int64_t GetLastInsertID(const TRef<ISQLStatement>& iStatement) override;
};

// The literal of a synchronous mode as the PRAGMA takes it; "" when iMode is none of them.
std::string SQLiteSynchronousLiteral(const std::string& iMode);

} // namespace kestrova
