/*
 * Implements connection, statement and result set over the sqlite3 C library. A statement is
 * prepared by its connection, takes bound values, and is reset and stepped for each run, after a
 * transaction has been opened if auto-commit is off. Result sets do not step on their own: they go
 * through their statement and pass the run number they were made with. A newer run raises that
 * number, so an older result set gets an error instead of the new run's rows.
 */
#include "sql/sqlite_connection.h"

#include "core/format.h"
#include "core/translate.h"
#include "sql/internal/sqlite_driver.h"
#include "sql/sql_time_text.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The first word of a statement the program wrote itself, in upper case.
std::string SQLiteLeadingWord(const std::string& iSQL) {
    size_t pos = 0;
    // The cast matters because the ctype functions are undefined for negative values, which UTF-8
    // bytes have where char is signed.
    while (pos < iSQL.size() && std::isspace(static_cast<unsigned char>(iSQL[pos])))
        ++pos;
    std::string word;
    while (pos < iSQL.size() && std::isalpha(static_cast<unsigned char>(iSQL[pos])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(iSQL[pos++])));
    return word;
}

bool SQLiteOnlyBlanks(const char* text) {
    for (; text && *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

} // namespace

TRef<ISQLConnection> OpenSQLiteConnection(const std::string& iFilename,
                                          const TSQLiteOpenOptions& iOptions) {
    // A name that looks like a URI stays a file name: its query part must not choose the mode.
    std::string name = iFilename.rfind("file:", 0) == 0 ? "./" + iFilename : iFilename;
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new database.
    int result =
        sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null only when SQLite had no memory for it.
    if (result != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        sqlite3_close_v2(db);
        throw ESQLError(Format("%s: %s", message, iFilename), {}, result);
    }
    // From here on errors carry extended codes, which tell apart cases that share one primary
    // code.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, iOptions.BusyTimeoutMs);
    return TRef<ISQLConnection>(new TSQLiteConnection(db));
}

TRef<ISQLConnection> CreateSQLiteDatabase(const std::string& iFilename,
                                          const TSQLiteOpenOptions& iOptions) {
    // An empty file is an empty database; O_EXCL keeps an existing one (or a link) untouched.
    int fd = ::open(iFilename.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw ESQLError(
            Format(_("Cannot create database file %s: %s"), iFilename, std::strerror(errno)));
    ::close(fd);
    // The file has to exist by now, because opening never creates one.
    return OpenSQLiteConnection(iFilename, iOptions);
}

// ---- connection -------------------------------------------------------------------------------

TSQLiteConnection::~TSQLiteConnection() {
    // With statements still unfinalized, sqlite3_close_v2 puts off the real closing until the last
    // of them is gone.
    sqlite3_close_v2(m_db);
}

void TSQLiteConnection::RaiseError(int iResult) {
    // The text belongs to the connection's latest failed call, so this must run before another
    // sqlite3 call on the same connection.
    throw ESQLError(sqlite3_errmsg(m_db), {}, iResult);
}

TRef<ISQLStatement> TSQLiteConnection::PrepareStatement(const std::string& iSQL) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int result =
        sqlite3_prepare_v2(m_db, iSQL.c_str(), static_cast<int>(iSQL.size()), &stmt, &tail);
    if (result != SQLITE_OK)
        RaiseError(result);
    // Blank text or a lone comment prepares without an error but yields no statement.
    if (!stmt)
        throw ESQLError(Format(_("Empty SQL statement: \"%s\""), iSQL));
    // SQLite would silently ignore what follows the first statement.
    if (!SQLiteOnlyBlanks(tail)) {
        // No statement object owns the handle yet, so it has to be finalized by hand before the
        // throw.
        sqlite3_finalize(stmt);
        throw ESQLError(Format(_("More than one SQL statement: \"%s\""), iSQL));
    }
    return TRef<ISQLStatement>(new TSQLiteStatement(TRef<TSQLiteConnection>(this), stmt));
}

int64_t TSQLiteConnection::RunUnbound(const std::string& iSQL) {
    // Steps the handle itself instead of calling ExecuteUpdate: that calls BeginImplicitly, which
    // comes back here to run BEGIN, and the two would call each other without end.
    TRef<ISQLStatement> statement = PrepareStatement(iSQL);
    sqlite3_stmt* stmt = static_cast<TSQLiteStatement*>(statement.get())->Handle();
    int result;
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE)
        RaiseError(result);
    // SQLite keeps the count of the last changing statement, so a SELECT or COMMIT has to report 0
    // instead of that older number.
    return sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(m_db);
}

int64_t TSQLiteConnection::ExecutePlain(const std::string& iSQL) {
    std::string word = SQLiteLeadingWord(iSQL);
    if (word == "BEGIN") {
        // A handler that read before its bracket would otherwise nest into the implicit one.
        if (InTransaction())
            throw ELogicError("A transaction is already open: " + iSQL);
        return RunUnbound(iSQL);
    }
    // These skip BeginImplicitly, which would otherwise open a transaction just to have it ended.
    if (word == "COMMIT" || word == "END" || word == "ROLLBACK")
        return RunUnbound(iSQL);
    BeginImplicitly();
    return RunUnbound(iSQL);
}

void TSQLiteConnection::SetAutoCommit(bool iValue) {
    if (iValue)
        Commit();
    m_autoCommit = iValue;
}

void TSQLiteConnection::Commit() {
    // SQLite reports an error for COMMIT outside a transaction; the check turns that case into a
    // no-op.
    if (InTransaction())
        RunUnbound("COMMIT");
}

void TSQLiteConnection::Rollback() {
    if (InTransaction())
        RunUnbound("ROLLBACK");
}

bool TSQLiteConnection::InTransaction() {
    // Asks SQLite instead of keeping a flag, so a BEGIN sent through ExecutePlain counts, and so
    // does a rollback SQLite made by itself after an error. It is unrelated to m_autoCommit.
    return sqlite3_get_autocommit(m_db) == 0;
}

void TSQLiteConnection::BeginImplicitly() {
    // A plain BEGIN is deferred: it takes no lock on the file until the first read or write.
    if (!m_autoCommit && !InTransaction())
        RunUnbound("BEGIN");
}

// ---- statement --------------------------------------------------------------------------------

TSQLiteStatement::~TSQLiteStatement() {
    sqlite3_finalize(m_stmt);
}

void TSQLiteStatement::PrepareBind() {
    // A statement that ran must be reset before it takes new values.
    if (sqlite3_stmt_busy(m_stmt))
        sqlite3_reset(m_stmt);
}

// An index outside the statement's parameters, 0 included, ends up here as an error code and is
// thrown.
void TSQLiteStatement::CheckBind(int iResult) {
    if (iResult != SQLITE_OK)
        m_connection->RaiseError(iResult);
}

void TSQLiteStatement::SetLong(int32_t iIndex, int64_t iValue) {
    PrepareBind();
    CheckBind(sqlite3_bind_int64(m_stmt, iIndex, iValue));
}

void TSQLiteStatement::SetDouble(int32_t iIndex, double iValue) {
    PrepareBind();
    CheckBind(sqlite3_bind_double(m_stmt, iIndex, iValue));
}

void TSQLiteStatement::SetString(int32_t iIndex, const std::string& iValue) {
    PrepareBind();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the text SetTimestamp passes, for one,
    // is gone right after the call. The explicit size keeps embedded zero bytes.
    CheckBind(sqlite3_bind_text64(m_stmt, iIndex, iValue.data(), iValue.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
}

void TSQLiteStatement::SetTimestamp(int32_t iIndex, TDateTime iValue) {
    SetString(iIndex, TimestampToSQLText(iValue));
}

void TSQLiteStatement::SetTime(int32_t iIndex, TDateTime iValue) {
    SetString(iIndex, TimeToSQLText(iValue));
}

// The declared type goes unused, since a NULL has no type in SQLite.
void TSQLiteStatement::SetNull(int32_t iIndex, TSQLType) {
    PrepareBind();
    CheckBind(sqlite3_bind_null(m_stmt, iIndex));
}

TRef<ISQLResultSet> TSQLiteStatement::ExecuteQuery() {
    m_connection->BeginImplicitly();
    sqlite3_reset(m_stmt);
    // Raising the number cuts off result sets of earlier runs. The query is not stepped yet, so an
    // error while it runs appears at the first Next.
    ++m_run;
    return TRef<ISQLResultSet>(new TSQLiteResultSet(TRef<TSQLiteStatement>(this), m_run));
}

int64_t TSQLiteStatement::ExecuteUpdate() {
    m_connection->BeginImplicitly();
    sqlite3_reset(m_stmt);
    uint64_t run = ++m_run;
    // Rows the statement returns are stepped over, so that it runs to its end.
    while (Step(run)) {
    }
    Finish(run);
    return sqlite3_stmt_readonly(m_stmt) ? 0 : sqlite3_changes64(m_connection->Handle());
}

bool TSQLiteStatement::Step(uint64_t iRun) {
    if (iRun != m_run)
        throw ELogicError("The result set's statement ran again");
    int result = sqlite3_step(m_stmt);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The message is copied before the reset, as later calls on the connection may replace it.
    std::string message = sqlite3_errmsg(m_connection->Handle());
    sqlite3_reset(m_stmt);
    throw ESQLError(message, {}, result);
}

// A result set released late passes an old run number and is ignored; without that check it would
// reset a newer run halfway through its rows.
void TSQLiteStatement::Finish(uint64_t iRun) {
    // Resetting ends the statement's hold on the database (its read lock, for a query).
    if (iRun == m_run)
        sqlite3_reset(m_stmt);
}

// ---- result set -------------------------------------------------------------------------------

TSQLiteResultSet::~TSQLiteResultSet() {
    // Covers a set dropped before its last row; after a full read this reset changes nothing.
    m_statement->Finish(m_run);
}

bool TSQLiteResultSet::Next() {
    // Stepping a finished statement again would start it over from the first row, so the end is
    // remembered.
    if (m_done)
        return false;
    m_onRow = m_statement->Step(m_run);
    if (!m_onRow) {
        m_done = true;
        m_statement->Finish(m_run);
    }
    return m_onRow;
}

int32_t TSQLiteResultSet::GetColumnCount() {
    return sqlite3_column_count(m_statement->Handle());
}

int TSQLiteResultSet::CheckedColumn(int32_t iColumn) {
    // Refuses reading before the first Next, after the last row, and once the statement has run
    // again.
    if (!m_onRow || m_statement->Run() != m_run)
        throw ELogicError("No current row to read");
    if (iColumn < 1 || iColumn > GetColumnCount())
        throw ESQLError(Format(_("Column index out of range: %d"), iColumn));
    // SQLite counts columns from 0, so column 1 here is its column 0.
    return iColumn - 1;
}

bool TSQLiteResultSet::IsNull(int32_t iColumn) {
    return sqlite3_column_type(m_statement->Handle(), CheckedColumn(iColumn)) == SQLITE_NULL;
}

int32_t TSQLiteResultSet::GetInt(int32_t iColumn) {
    return static_cast<int32_t>(GetLong(iColumn));
}

int64_t TSQLiteResultSet::GetLong(int32_t iColumn) {
    return sqlite3_column_int64(m_statement->Handle(), CheckedColumn(iColumn));
}

double TSQLiteResultSet::GetDouble(int32_t iColumn) {
    return sqlite3_column_double(m_statement->Handle(), CheckedColumn(iColumn));
}

std::string TSQLiteResultSet::GetString(int32_t iColumn) {
    int column = CheckedColumn(iColumn);
    sqlite3_stmt* stmt = m_statement->Handle();
    // The text has to be fetched before its length: fetching may convert a number to text, and
    // sqlite3_column_bytes then measures that result.
    const auto* text = sqlite3_column_text(stmt, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

TDateTime TSQLiteResultSet::GetTimestamp(int32_t iColumn) {
    // A NULL would read as an empty string and be refused by the parser, so it is caught first.
    if (IsNull(iColumn))
        return TDateTime();
    std::string text = GetString(iColumn);
    TDateTime value;
    if (!TrySQLTextToDateTime(text, value))
        throw ESQLError(Format(_("Invalid date-time value in column %d: \"%s\""), iColumn, text));
    return value;
}

TDateTime TSQLiteResultSet::GetTime(int32_t iColumn) {
    TDateTime value = GetTimestamp(iColumn);
    // The fraction is the time of day: 45000.75 gives 0.75, which is 18:00. fabs serves days
    // before day zero, where the fraction is negative: -1.25 gives 0.25.
    return TDateTime(std::fabs(value.Value - std::trunc(value.Value)));
}

} // namespace kestrova
