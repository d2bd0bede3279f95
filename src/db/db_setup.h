#pragma once
// Making a new music database: the schema script of a dialect and the first configuration rows.
// Tests, the demo database and the database manager's set-up all make their databases with these.

#include "sql/sql_connection.h"

#include <string>

namespace kestrova {

// Runs the script compiled in as resource iResourceName (type "RCDATA"): its lines joined, split
// at every ";" with the blanks around it, each non-empty piece prepared and run in order. A failing
// piece raises "SQL Error: "<error>". Query: "<piece>"" and the pieces after it do not run; no
// transaction spans the script, so the pieces before it stay. A missing resource raises
// EResNotFound.
void RunSQLScript(const TRef<ISQLConnection>& iConnection, const std::string& iResourceName);

// Runs "sql_schema_" + iDialect ("lite" for SQLite), then writes "dbid" (a new random database ID)
// and "schemaversion" (DBSchemaVersion) into the config table. Answers the database ID.
std::string SetupMusicDatabase(const TRef<ISQLConnection>& iConnection,
                               const std::string& iDialect);

// 32 upper-case hexadecimal digits, eight groups of four, from std::random_device.
std::string NewDatabaseID();

} // namespace kestrova
