#pragma once
// The SQLite driver of the access layer (over the sqlite3 C library).

#include "sql/sql_connection.h"

#include <string>

namespace kestrova {

struct TSQLiteOpenOptions {
    // How long a statement waits for a lock another process or connection holds before it fails
    // with "database is locked".
    int32_t BusyTimeoutMs = 5000;
};

// Opens an existing database file read-write; a missing file raises ESQLError and is not created.
// The journal mode stays SQLite's default (a rollback journal), which also works for a file on
// a network share. Auto-commit is on until the owner switches it off.
TRef<ISQLConnection> OpenSQLiteConnection(const std::string& iFilename,
                                          const TSQLiteOpenOptions& iOptions = {});

// Creates a new, empty database file and opens it. An existing file raises ESQLError and stays
// untouched: the caller decides about replacing a database.
TRef<ISQLConnection> CreateSQLiteDatabase(const std::string& iFilename,
                                          const TSQLiteOpenOptions& iOptions = {});

} // namespace kestrova
