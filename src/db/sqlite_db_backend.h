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

    // A term of three characters or more without "%" or "_" and with fewer index candidates than
    // kSQLiteSearchIndexMaxCandidates is looked up in the trigram index first; the LIKE
    // conditions still decide, so the answer is that of the plain statement.
    std::string SearchTail(const std::string& iTerm, std::vector<std::string>& oValues) override;
    void IndexItemForSearch(int64_t iItemID, const std::string& iTitle,
                            const std::string& iArtists) override;
    void RemoveFromSearchIndex(const std::string& iTempTable) override;

private:
    // A file made before the index existed has none; its searches run without one.
    bool m_searchIndex = false;
};

// Above this many index candidates a search walks the items in list order instead: at 1,000,000
// items both plans give the first 100 rows in about 12 ms here (bench_db_search).
inline constexpr int32_t kSQLiteSearchIndexMaxCandidates = 2000;

// Whether the trigram index can narrow a search for iTerm: at least three characters and no
// LIKE wildcard ("%", "_").
bool SQLiteSearchIndexServes(const std::string& iTerm);
// iTerm as one FTS5 string: in double quotes, inner double quotes doubled, so that no query
// syntax in it is interpreted.
std::string SQLiteFTSString(const std::string& iTerm);

// The literal of a synchronous mode as the PRAGMA takes it; "" when iMode is none of them.
std::string SQLiteSynchronousLiteral(const std::string& iMode);

} // namespace kestrova
