#pragma once
// The PostgreSQL driver of the access layer (over libpq). Statements keep the layer's "?"
// markers; the driver numbers them for the server. Values are sent as parameters: numbers, time
// stamps and times typed, texts untyped, so that the server takes their type from the column.

#include "sql/sql_connection.h"

#include <string>
#include <string_view>

namespace kestrova {

struct TPostgreSQLConnectOptions {
    std::string Host;
    std::string Port;
    std::string Database;
    std::string User;
    std::string Password;
    // How long the connect (and its log-in) may take before it fails.
    int32_t ConnectTimeoutSeconds = 10;
};

// Connects with the values as separate keywords (never a conninfo text built from them, so a
// blank, a quote or a ";" in a value cannot add options), with TCP keepalives on. Raises
// ESQLError with the server's or the client library's text; the password appears in no text.
// Auto-commit is on until the owner switches it off.
TRef<ISQLConnection> OpenPostgreSQLConnection(const TPostgreSQLConnectOptions& iOptions);

// The server's name of a client encoding (compared without regard to case), as a literal the
// driver may put into "SET CLIENT_ENCODING TO"; "" when iName is none the driver can convert.
std::string PostgreSQLClientEncodingName(const std::string& iName);

// iSQL with every "?" marker outside literals, quoted identifiers and comments replaced by "$1",
// "$2", ... in order; oCount answers how many there were. With iStandardStrings false a
// backslash escapes the next character inside a single-quoted literal.
std::string PostgreSQLNumberMarkers(std::string_view iSQL, bool iStandardStrings, int32_t& oCount);

} // namespace kestrova
