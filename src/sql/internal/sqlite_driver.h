/*
 * Wraps SQLite's C handles in reference-counted connection, statement and result set classes. A
 * result set holds its statement and a statement holds its connection, so releasing the outer
 * objects first does not pull a handle from under the inner ones. Each result set also carries the
 * number of the run it belongs to, which Step and Finish take to tell it from a later run of the
 * same statement.
 */
#pragma once
// The classes behind OpenSQLiteConnection.

#include "core/ref_counted.h"
#include "sql/sql_connection.h"

#include <atomic>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova {

class TSQLiteConnection final : public TRefCounted, public ISQLConnection {
public:
    explicit TSQLiteConnection(sqlite3* iDatabase) : m_db(iDatabase) {}
    ~TSQLiteConnection() override;

    TRef<ISQLStatement> PrepareStatement(const std::string& iSQL) override;
    int64_t ExecutePlain(const std::string& iSQL) override;
    void SetAutoCommit(bool iValue) override;
    // Answers the stored mode, not whether a transaction is open; InTransaction is the call for
    // that.
    bool GetAutoCommit() override { return m_autoCommit.load(); }
    void Commit() override;
    void Rollback() override;
    bool InTransaction() override;

    sqlite3* Handle() const { return m_db; }
    // With auto-commit off, opens the transaction a statement outside one needs.
    void BeginImplicitly();
    // Must leave by an exception: returning from a noreturn function is undefined behaviour.
    [[noreturn]] void RaiseError(int iResult);

private:
    // Prepares, steps to the end and finalizes; nothing opened implicitly.
    int64_t RunUnbound(const std::string& iSQL);

    sqlite3* m_db;
    // Starts as true, like the mode of a newly opened SQLite database.
    std::atomic<bool> m_autoCommit{true};
};

class TSQLiteStatement final : public TRefCounted, public ISQLStatement {
public:
    TSQLiteStatement(TRef<TSQLiteConnection> iConnection, sqlite3_stmt* iStatement)
        : m_connection(std::move(iConnection)), m_stmt(iStatement) {}
    ~TSQLiteStatement() override;

    void SetInt(int32_t iIndex, int32_t iValue) override { SetLong(iIndex, iValue); }
    void SetLong(int32_t iIndex, int64_t iValue) override;
    void SetDouble(int32_t iIndex, double iValue) override;
    // Widening is exact but shows the float's own rounding: 0.1f is bound as about 0.100000001.
    void SetFloat(int32_t iIndex, float iValue) override {
        SetDouble(iIndex, static_cast<double>(iValue));
    }
    void SetString(int32_t iIndex, const std::string& iValue) override;
    void SetTimestamp(int32_t iIndex, TDateTime iValue) override;
    void SetTime(int32_t iIndex, TDateTime iValue) override;
    void SetNull(int32_t iIndex, TSQLType iType) override;
    TRef<ISQLResultSet> ExecuteQuery() override;
    int64_t ExecuteUpdate() override;

    // For the result set: one step; true on a row. Raises the driver's error.
    bool Step(uint64_t iRun);
    // Ends run iRun unless the statement was run again since.
    void Finish(uint64_t iRun);
    sqlite3_stmt* Handle() const { return m_stmt; }
    uint64_t Run() const { return m_run; }

private:
    void PrepareBind();
    void CheckBind(int iResult);

    // SQLite statements belong to their database handle, so this reference is kept until the
    // destructor's body has run.
    TRef<TSQLiteConnection> m_connection;
    sqlite3_stmt* m_stmt;
    uint64_t m_run = 0; // counts executions, so that a stale result set is told apart
};

class TSQLiteResultSet final : public TRefCounted, public ISQLResultSet {
public:
    TSQLiteResultSet(TRef<TSQLiteStatement> iStatement, uint64_t iRun)
        : m_statement(std::move(iStatement)), m_run(iRun) {}
    ~TSQLiteResultSet() override;

    bool Next() override;
    int32_t GetColumnCount() override;
    bool IsNull(int32_t iColumn) override;
    int32_t GetInt(int32_t iColumn) override;
    int64_t GetLong(int32_t iColumn) override;
    double GetDouble(int32_t iColumn) override;
    // Narrowing rounds to the nearest float: 16777217 is read as 16777216.
    float GetFloat(int32_t iColumn) override { return static_cast<float>(GetDouble(iColumn)); }
    std::string GetString(int32_t iColumn) override;
    TDateTime GetTimestamp(int32_t iColumn) override;
    TDateTime GetTime(int32_t iColumn) override;

private:
    int CheckedColumn(int32_t iColumn);

    TRef<TSQLiteStatement> m_statement;
    uint64_t m_run;
    // A new result set stands before its first row, so Next comes before the getters.
    bool m_onRow = false;
    bool m_done = false;
};

} // namespace kestrova
