#pragma once
// Our database access layer: a connection, its prepared statements and their result sets. Every
// value reaches the database as a bound parameter; the only SQL text the layer runs unbound is
// what the program wrote itself (transaction statements, names of temporary tables it made).

#include "core/date_time.h"
#include "core/exceptions.h"
#include "core/interface.h"

#include <cstdint>
#include <string>

namespace kestrova {

// An error of the database driver: its own text, and the SQLSTATE where the driver has one.
class ESQLError : public Exception {
public:
    ESQLError(const std::string& message, std::string sqlState = {}, int32_t errorCode = 0)
        : Exception(message), m_sqlState(std::move(sqlState)), m_errorCode(errorCode) {}
    const std::string& SQLState() const { return m_sqlState; }
    // The driver's own error number (SQLite's extended result code, for example); 0 when none.
    int32_t ErrorCode() const { return m_errorCode; }

private:
    std::string m_sqlState;
    int32_t m_errorCode;
};

// The declared kind of a NULL bound to a parameter (drivers that type their parameters need it).
enum TSQLType : uint8_t {
    stInteger,
    stLong,
    stDouble,
    stFloat,
    stString,
    stTimestamp,
    stTime,
};

class ISQLResultSet : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{5B0B7E43-6F7A-4B3B-9D0F-1C4E2E8A7C11}");
    // Moves to the next row; false after the last one.
    virtual bool Next() = 0;
    // Columns count from 1. A NULL reads as 0, "" or the zero date-time from the getters.
    virtual int32_t GetColumnCount() = 0;
    virtual bool IsNull(int32_t iColumn) = 0;
    virtual int32_t GetInt(int32_t iColumn) = 0;
    virtual int64_t GetLong(int32_t iColumn) = 0;
    virtual double GetDouble(int32_t iColumn) = 0;
    virtual float GetFloat(int32_t iColumn) = 0;
    virtual std::string GetString(int32_t iColumn) = 0;
    virtual TDateTime GetTimestamp(int32_t iColumn) = 0;
    virtual TDateTime GetTime(int32_t iColumn) = 0;
};

class ISQLStatement : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{0F3C7B52-2D8E-4A57-8C0B-7B1E5D9A3F24}");
    // Parameters count from 1; a bound value stays until it is bound again.
    virtual void SetInt(int32_t iIndex, int32_t iValue) = 0;
    virtual void SetLong(int32_t iIndex, int64_t iValue) = 0;
    virtual void SetDouble(int32_t iIndex, double iValue) = 0;
    virtual void SetFloat(int32_t iIndex, float iValue) = 0;
    virtual void SetString(int32_t iIndex, const std::string& iValue) = 0;
    virtual void SetTimestamp(int32_t iIndex, TDateTime iValue) = 0;
    // The time of day of iValue (its date part is ignored).
    virtual void SetTime(int32_t iIndex, TDateTime iValue) = 0;
    virtual void SetNull(int32_t iIndex, TSQLType iType) = 0;
    // Runs the statement; the result set keeps it busy until it is read to the end or released.
    virtual TRef<ISQLResultSet> ExecuteQuery() = 0;
    // Runs the statement to its end; the number of rows it changed.
    virtual int64_t ExecuteUpdate() = 0;
};

// One connection. Not for two threads at once: its owner (a backend) serialises the calls.
class ISQLConnection : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{8D6A1E0C-43B5-4C1F-A2E9-6B7F0C3D5E18}");
    virtual TRef<ISQLStatement> PrepareStatement(const std::string& iSQL) = 0;
    // Runs a statement the program wrote itself, with nothing bound; the rows it changed.
    virtual int64_t ExecutePlain(const std::string& iSQL) = 0;
    // With auto-commit off, a statement that runs outside a transaction opens one first, and
    // it stays open until Commit or Rollback. Switching auto-commit on commits an open one.
    virtual void SetAutoCommit(bool iValue) = 0;
    virtual bool GetAutoCommit() = 0;
    // Commit and Rollback do nothing while no transaction is open.
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() = 0;
};

} // namespace kestrova
