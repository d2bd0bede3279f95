#pragma once
// What the music database library registers at start-up.

namespace kestrova {

class TModuleCatalogue;

// Registers the request interfaces for lookups by GUID and hands the schema scripts to the
// resource table.
void RegisterDatabaseLibrary();
// The database library's feature modules.
void RegisterDatabaseModules(TModuleCatalogue& ioCatalogue);
// Generated from src/db/CMakeLists.txt: the schema scripts ("sql_schema_lite", "sql_schema_pro",
// type "RCDATA").
void RegisterDatabaseResources();
// Generated too: the role rights of the networked database ("db_permissions_pg", type "TEXT").
void RegisterDatabaseTextResources();

} // namespace kestrova
