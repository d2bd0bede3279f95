/*
 * Adapts the SQL backend to SQLite: the synchronous mode, transactions, insert IDs and a full-text
 * index for searching. The constructor sets up the connection and notes whether the items_search
 * table exists; searching, indexing and removal all follow that flag and do without the index when
 * it is absent. A search uses the index only for terms it can serve and that have few candidates,
 * otherwise the general search of the base class takes over.
 */
#include "db/sqlite_db_backend.h"

#include "core/format.h"
#include "core/translate.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrova {

KESTROVA_CLASS_IMPL(TSQLiteDBBackend)

std::string SQLiteSynchronousLiteral(const std::string& iMode) {
    // SQLite takes no parameter in a PRAGMA: the statement carries this list's own literal, never
    // the configured text.
    static constexpr std::array<const char*, 8> kModes = {"OFF", "NORMAL", "FULL", "EXTRA",
                                                          "0",   "1",      "2",    "3"};
    // Case does not matter: "full" finds FULL. Text that is not in the list gives an empty string,
    // which the constructor turns into an error.
    std::string upper = iMode;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* mode : kModes)
        if (upper == mode)
            return mode;
    return {};
}

TSQLiteDBBackend::TSQLiteDBBackend(const TInstanceRef& iInstance,
                                   const std::string& iSynchronousMode,
                                   const TRef<ISQLConnection>& iConnection)
    : TSQLDBBackend(iInstance, iConnection) {
    std::string literal;
    if (!iSynchronousMode.empty()) {
        // The mode is checked before the connection is touched; an empty mode leaves SQLite's own
        // setting in place.
        literal = SQLiteSynchronousLiteral(iSynchronousMode);
        if (literal.empty())
            throw EMessage(Format(_("Invalid synchronous mode: %s"), iSynchronousMode));
    }
    // SQLite ignores the synchronous mode inside a transaction, so it is set while auto-commit
    // is still on and no transaction is open.
    iConnection->SetAutoCommit(true);
    if (!literal.empty())
        iConnection->ExecutePlain("PRAGMA synchronous=" + literal);
    iConnection->SetAutoCommit(false);
    RunCommitted([&] {
        TRef<ISQLResultSet> rows =
            iConnection
                ->PrepareStatement("SELECT name FROM sqlite_master WHERE type='table' AND "
                                   "name='items_search'")
                ->ExecuteQuery();
        // The flag is determined once, at construction.
        m_searchIndex = rows->Next();
    });
}

bool SQLiteSearchIndexServes(const std::string& iTerm) {
    // In LIKE these two characters are wildcards, which a full-text match would not honour.
    if (iTerm.find_first_of("%_") != std::string::npos)
        return false;
    size_t characters = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so characters are counted, not bytes: "äö"
    // has four bytes but counts as two and is not served by the index.
    for (unsigned char c : iTerm)
        if ((c & 0xC0) != 0x80)
            ++characters;
    return characters >= 3;
}

// Inside the quotes, words such as OR and other query signs are plain text. A quote in the term is
// doubled: a"b becomes "a""b".
std::string SQLiteFTSString(const std::string& iTerm) {
    std::string quoted = "\"";
    for (char c : iTerm) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string TSQLiteDBBackend::SearchTail(const std::string& iTerm,
                                         std::vector<std::string>& oValues) {
    if (!m_searchIndex || !SQLiteSearchIndexServes(iTerm))
        return TSQLDBBackend::SearchTail(iTerm, oValues);
    const std::string match = SQLiteFTSString(iTerm);
    // A term with many candidates is served faster by the walk in the order of artists and
    // title, which finds the first rows early; a rarer one by the index, whose candidates are
    // few enough to sort. The count stops at the limit, so the probe stays cheap.
    TRef<ISQLStatement> probe = GetConnection()->PrepareStatement(
        "SELECT count(*) FROM (SELECT rowid FROM items_search WHERE items_search MATCH ? LIMIT " +
        std::to_string(kSQLiteSearchIndexMaxCandidates) + ")");
    probe->SetString(1, match);
    TRef<ISQLResultSet> count = probe->ExecuteQuery();
    // The inner LIMIT caps the count, so reaching the limit can only show as equality and means
    // "this many or more".
    if (count->Next() && count->GetInt(1) >= kSQLiteSearchIndexMaxCandidates)
        return TSQLDBBackend::SearchTail(iTerm, oValues);
    const std::string pattern = "%" + iTerm + "%";
    // The values follow the order of the placeholders: match, title, artists. The index narrows
    // the candidates and LIKE makes the final decision.
    oValues = {match, pattern, pattern};
    return " WHERE i.idx IN (SELECT rowid FROM items_search WHERE items_search MATCH ?) AND "
           "(i.title LIKE ? OR i.artists LIKE ?) ";
}

void TSQLiteDBBackend::IndexItemForSearch(int64_t iItemID, const std::string& iTitle,
                                          const std::string& iArtists) {
    if (!m_searchIndex)
        return;
    // Deleting first lets the same call serve new and changed items and leaves one index row per
    // item.
    TRef<ISQLStatement> remove =
        GetConnection()->PrepareStatement("DELETE FROM items_search WHERE rowid=?");
    remove->SetLong(1, iItemID);
    remove->ExecuteUpdate();
    TRef<ISQLStatement> insert = GetConnection()->PrepareStatement(
        "INSERT INTO items_search (rowid, title, artists) VALUES (?,?,?)");
    insert->SetLong(1, iItemID);
    insert->SetString(2, iTitle);
    insert->SetString(3, iArtists);
    insert->ExecuteUpdate();
}

void TSQLiteDBBackend::RemoveFromSearchIndex(const std::string& iTempTable) {
    // A table name cannot be bound as a parameter, so it is joined into the text; the table must
    // have an idx column.
    if (m_searchIndex)
        GetConnection()->ExecutePlain("DELETE FROM items_search WHERE rowid IN (SELECT idx FROM " +
                                      iTempTable + ")");
}

void TSQLiteDBBackend::BeginTransaction() {
    GetConnection()->ExecutePlain("BEGIN TRANSACTION");
}

void TSQLiteDBBackend::CommitTransaction() {
    GetConnection()->ExecutePlain("COMMIT TRANSACTION");
}

void TSQLiteDBBackend::RollbackTransaction() {
    GetConnection()->ExecutePlain("ROLLBACK TRANSACTION");
}

// The key column's name is ignored, as SQLite reports the last row ID without it.
TRef<ISQLStatement> TSQLiteDBBackend::PrepareStatement(const std::string&,
                                                       const std::string& iSQL) {
    return GetConnection()->PrepareStatement(iSQL);
}

int64_t TSQLiteDBBackend::GetLastInsertID(const TRef<ISQLStatement>& iStatement) {
    // Runs the insert itself, so the caller must only bind. The ID is read straight afterwards on
    // the same connection, because another insert in between would change it.
    iStatement->ExecuteUpdate();
    TRef<ISQLResultSet> rows =
        GetConnection()->PrepareStatement("SELECT last_insert_rowid()")->ExecuteQuery();
    if (!rows->Next())
        throw Exception(_("Cannot retrieve insert ID"));
    return rows->GetLong(1);
}

} // namespace kestrova
