// Statements and result sets of the PostgreSQL driver. Values travel as texts in both
// directions; the OIDs of the typed parameters are the server's built-in types.

#include "core/format.h"
#include "core/translate.h"
#include "sql/postgresql/internal/postgresql_driver.h"
#include "sql/sql_time_text.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrova {

namespace {

// These numbers are fixed in the server's catalog, so no lookup is needed. The two time types are
// the ones without a time zone.
constexpr uint32_t kPgInt4 = 23;
constexpr uint32_t kPgInt8 = 20;
constexpr uint32_t kPgFloat4 = 700;
constexpr uint32_t kPgFloat8 = 701;
constexpr uint32_t kPgTimestamp = 1114;
constexpr uint32_t kPgTime = 1083;

uint32_t PgNullType(TSQLType iType) {
    switch (iType) {
    case stInteger:
        return kPgInt4;
    case stLong:
        return kPgInt8;
    case stDouble:
        return kPgFloat8;
    case stFloat:
        return kPgFloat4;
    case stTimestamp:
        return kPgTimestamp;
    case stTime:
        return kPgTime;
    case stString:
        break;
    }
    // A string NULL goes untyped, just as SetString sends its values.
    return 0;
}

// The shortest text that reads back as the same value, whatever the process's locale.
template <typename T> std::string PgFloatText(T iValue) {
    // to_chars would write "nan" and "inf"; the server's own spellings are used instead.
    if (std::isnan(iValue))
        return "NaN";
    if (std::isinf(iValue))
        return iValue > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // The type of iValue decides the digits: 0.1f gives "0.1", where the same value widened to
    // double would give "0.10000000149011612". 64 characters hold any shortest form, so error
    // needs no check.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, iValue);
    return std::string(buffer, end);
}

} // namespace

// ---- statement --------------------------------------------------------------------------------

TPgParameter& TPostgreSQLStatement::Parameter(int32_t iIndex) {
    // Indexes start at 1, and the vector's size is the marker count, so a statement without
    // markers refuses every index. Testing for less than 1 first keeps a negative index out of the
    // unsigned cast.
    if (iIndex < 1 || static_cast<size_t>(iIndex) > m_parameters.size())
        throw ESQLError(Format(_("Parameter index out of range: %d"), iIndex));
    return m_parameters[static_cast<size_t>(iIndex - 1)];
}

void TPostgreSQLStatement::SetInt(int32_t iIndex, int32_t iValue) {
    // Type and text are replaced together, so nothing of an earlier value or NULL remains. Bound
    // values stay for later executions, and a parameter that was never set is sent as an untyped
    // NULL.
    Parameter(iIndex) = {kPgInt4, std::to_string(iValue)};
}

void TPostgreSQLStatement::SetLong(int32_t iIndex, int64_t iValue) {
    Parameter(iIndex) = {kPgInt8, std::to_string(iValue)};
}

void TPostgreSQLStatement::SetDouble(int32_t iIndex, double iValue) {
    Parameter(iIndex) = {kPgFloat8, PgFloatText(iValue)};
}

void TPostgreSQLStatement::SetFloat(int32_t iIndex, float iValue) {
    Parameter(iIndex) = {kPgFloat4, PgFloatText(iValue)};
}

void TPostgreSQLStatement::SetString(int32_t iIndex, const std::string& iValue) {
    // Untyped: the server takes the type from where the value goes, so an ID text compares
    // with an integer column as the number it holds.
    Parameter(iIndex) = {0, iValue};
}

void TPostgreSQLStatement::SetTimestamp(int32_t iIndex, TDateTime iValue) {
    Parameter(iIndex) = {kPgTimestamp, TimestampToSQLText(iValue)};
}

void TPostgreSQLStatement::SetTime(int32_t iIndex, TDateTime iValue) {
    Parameter(iIndex) = {kPgTime, TimeToSQLText(iValue)};
}

void TPostgreSQLStatement::SetNull(int32_t iIndex, TSQLType iType) {
    // The type still matters for NULL: the server may be unable to infer one where the context
    // gives none, as in "$1 IS NULL".
    Parameter(iIndex) = {PgNullType(iType), std::nullopt};
}

TRef<ISQLResultSet> TPostgreSQLStatement::ExecuteQuery() {
    // Has to come before Execute, so that with auto-commit off the query already runs inside the
    // transaction.
    m_connection->BeginImplicitly();
    TPgResult result = m_connection->Execute(m_sql, m_parameters);
    // The result set takes over the result, which libpq has already read completely, so later
    // commands do not disturb it. It also keeps the connection for its text converter.
    return TRef<ISQLResultSet>(new TPostgreSQLResultSet(m_connection, std::move(result)));
}

int64_t TPostgreSQLStatement::ExecuteUpdate() {
    m_connection->BeginImplicitly();
    TPgResult result = m_connection->Execute(m_sql, m_parameters);
    // A query answers no changed rows, like the other drivers.
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK &&
        std::strncmp(PQcmdStatus(result.get()), "SELECT", 6) == 0)
        return 0;
    int64_t rows = 0;
    const char* text = PQcmdTuples(result.get());
    // An empty text, as after CREATE TABLE, fails to parse and leaves rows at 0.
    std::from_chars(text, text + std::strlen(text), rows);
    return rows;
}

// ---- result set -------------------------------------------------------------------------------

bool TPostgreSQLResultSet::Next() {
    // m_row starts at -1 and stops at the row count. With two rows it goes 0, 1, 2; the third call
    // answers false, and further calls stay there.
    if (m_row < PQntuples(m_result.get()))
        ++m_row;
    return m_row < PQntuples(m_result.get());
}

int32_t TPostgreSQLResultSet::GetColumnCount() {
    return PQnfields(m_result.get());
}

int TPostgreSQLResultSet::CheckedColumn(int32_t iColumn) {
    // Covers both reading before the first Next and reading after the last row.
    if (m_row < 0 || m_row >= PQntuples(m_result.get()))
        throw ELogicError("No current row to read");
    if (iColumn < 1 || iColumn > GetColumnCount())
        throw ESQLError(Format(_("Column index out of range: %d"), iColumn));
    return iColumn - 1;
}

const char* TPostgreSQLResultSet::Raw(int32_t iColumn) {
    const int column = CheckedColumn(iColumn);
    // PQgetvalue gives an empty text for NULL, so only this test tells the two apart. The pointer
    // returned belongs to m_result and is valid as long as that is.
    if (PQgetisnull(m_result.get(), m_row, column))
        return nullptr;
    return PQgetvalue(m_result.get(), m_row, column);
}

bool TPostgreSQLResultSet::IsNull(int32_t iColumn) {
    return Raw(iColumn) == nullptr;
}

int32_t TPostgreSQLResultSet::GetInt(int32_t iColumn) {
    return static_cast<int32_t>(GetLong(iColumn));
}

int64_t TPostgreSQLResultSet::GetLong(int32_t iColumn) {
    const char* text = Raw(iColumn);
    if (!text)
        return 0;
    const char* end = text + std::strlen(text);
    int64_t value = 0;
    auto [stop, error] = std::from_chars(text, end, value);
    // The whole text must be a number: "12.7" stops at the point and falls through to GetDouble,
    // which gives 12. The server writes booleans as "t" and "f", answered as 1 and 0.
    if (error == std::errc() && stop == end)
        return value;
    if (std::strcmp(text, "t") == 0 || std::strcmp(text, "f") == 0)
        return text[0] == 't' ? 1 : 0;
    // A fraction is cut off, as the other drivers do.
    return static_cast<int64_t>(GetDouble(iColumn));
}

double TPostgreSQLResultSet::GetDouble(int32_t iColumn) {
    const char* text = Raw(iColumn);
    if (!text)
        return 0;
    double value = 0;
    // from_chars expects a point as decimal separator under any locale. Text that does not start
    // with a number leaves value at 0.
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

std::string TPostgreSQLResultSet::GetString(int32_t iColumn) {
    const int column = CheckedColumn(iColumn);
    // NULL and an empty text both come back as an empty string; IsNull tells them apart.
    if (PQgetisnull(m_result.get(), m_row, column))
        return {};
    return m_connection->Converter().FromServer(
        PQgetvalue(m_result.get(), m_row, column),
        static_cast<size_t>(PQgetlength(m_result.get(), m_row, column)));
}

TDateTime TPostgreSQLResultSet::GetTimestamp(int32_t iColumn) {
    const char* text = Raw(iColumn);
    if (!text)
        return TDateTime();
    TDateTime value;
    // Relies on the ISO DateStyle requested at connect time.
    if (!TrySQLTextToDateTime(text, value))
        throw ESQLError(Format(_("Invalid date-time value in column %d: \"%s\""), iColumn, text));
    return value;
}

TDateTime TPostgreSQLResultSet::GetTime(int32_t iColumn) {
    TDateTime value = GetTimestamp(iColumn);
    // Drops the whole part and keeps the fraction without its sign: 45000.75 gives 0.75 and -1.25
    // gives 0.25.
    return TDateTime(std::fabs(value.Value - std::trunc(value.Value)));
}

} // namespace kestrova
