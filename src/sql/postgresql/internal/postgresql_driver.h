#pragma once
// The classes behind OpenPostgreSQLConnection.

#include "core/ref_counted.h"
#include "sql/sql_connection.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace kestrova {

struct TPgResultFree {
    void operator()(PGresult* iResult) const;
};
using TPgResult = std::unique_ptr<PGresult, TPgResultFree>;

// Converts between the program's UTF-8 and a client encoding other than UTF8 (iconv). Both
// directions are strict: a character the other side has no code for raises ESQLError.
class TPgTextConverter {
public:
    ~TPgTextConverter() { Close(); }
    // iEncoding as the server reports it ("UTF8", "WIN1252"); UTF8 and SQL_ASCII convert nothing.
    void SetEncoding(const std::string& iEncoding);
    const std::string& Encoding() const { return m_encoding; }
    std::string ToServer(const std::string& iText) const;
    std::string FromServer(const char* iText, size_t iLength) const;

private:
    void Close();
    std::string m_encoding;
    bool m_unsupported = false;
    void* m_toServer = nullptr;   // iconv_t
    void* m_fromServer = nullptr; // iconv_t
};

// One value bound to a parameter: the type's OID (0 = untyped) and its text, none for NULL.
struct TPgParameter {
    uint32_t Type = 0;
    std::optional<std::string> Text;
};

class TPostgreSQLConnection final : public TRefCounted, public ISQLConnection {
public:
    explicit TPostgreSQLConnection(PGconn* iConnection);
    ~TPostgreSQLConnection() override;

    TRef<ISQLStatement> PrepareStatement(const std::string& iSQL) override;
    int64_t ExecutePlain(const std::string& iSQL) override;
    void SetAutoCommit(bool iValue) override;
    bool GetAutoCommit() override { return m_autoCommit.load(); }
    void Commit() override;
    void Rollback() override;
    bool InTransaction() override;

    // With auto-commit off, opens the transaction a statement outside one needs.
    void BeginImplicitly();
    // Sends iSQL with the parameters and answers its result; raises the server's error.
    TPgResult Execute(const std::string& iSQL, const std::vector<TPgParameter>& iParameters);
    const TPgTextConverter& Converter() const { return m_converter; }
    bool StandardStrings() const;

private:
    // Follows the client encoding the server reports after every command.
    void FollowEncoding();
    [[noreturn]] void RaiseError(const PGresult* iResult);

    PGconn* m_conn;
    std::atomic<bool> m_autoCommit{true};
    TPgTextConverter m_converter;
};

class TPostgreSQLStatement final : public TRefCounted, public ISQLStatement {
public:
    TPostgreSQLStatement(TRef<TPostgreSQLConnection> iConnection, std::string iSQL,
                         int32_t iParameterCount)
        : m_connection(std::move(iConnection)), m_sql(std::move(iSQL)),
          m_parameters(static_cast<size_t>(iParameterCount)) {}

    void SetInt(int32_t iIndex, int32_t iValue) override;
    void SetLong(int32_t iIndex, int64_t iValue) override;
    void SetDouble(int32_t iIndex, double iValue) override;
    void SetFloat(int32_t iIndex, float iValue) override;
    void SetString(int32_t iIndex, const std::string& iValue) override;
    void SetTimestamp(int32_t iIndex, TDateTime iValue) override;
    void SetTime(int32_t iIndex, TDateTime iValue) override;
    void SetNull(int32_t iIndex, TSQLType iType) override;
    TRef<ISQLResultSet> ExecuteQuery() override;
    int64_t ExecuteUpdate() override;

private:
    TPgParameter& Parameter(int32_t iIndex);

    TRef<TPostgreSQLConnection> m_connection;
    std::string m_sql;
    std::vector<TPgParameter> m_parameters;
};

class TPostgreSQLResultSet final : public TRefCounted, public ISQLResultSet {
public:
    TPostgreSQLResultSet(TRef<TPostgreSQLConnection> iConnection, TPgResult iResult)
        : m_connection(std::move(iConnection)), m_result(std::move(iResult)) {}

    bool Next() override;
    int32_t GetColumnCount() override;
    bool IsNull(int32_t iColumn) override;
    int32_t GetInt(int32_t iColumn) override;
    int64_t GetLong(int32_t iColumn) override;
    double GetDouble(int32_t iColumn) override;
    float GetFloat(int32_t iColumn) override { return static_cast<float>(GetDouble(iColumn)); }
    std::string GetString(int32_t iColumn) override;
    TDateTime GetTimestamp(int32_t iColumn) override;
    TDateTime GetTime(int32_t iColumn) override;

private:
    int CheckedColumn(int32_t iColumn);
    // The value's text as the server sent it (in the client encoding); null for NULL.
    const char* Raw(int32_t iColumn);

    TRef<TPostgreSQLConnection> m_connection;
    TPgResult m_result;
    int m_row = -1;
};

} // namespace kestrova
