#pragma once
// What the music database library registers at start-up.

namespace kestrova {

// Registers the request interfaces for lookups by GUID and hands the schema scripts to the
// resource table.
void RegisterDatabaseLibrary();
// Generated from src/db/CMakeLists.txt: the schema scripts ("sql_schema_lite", type "RCDATA").
void RegisterDatabaseResources();

} // namespace kestrova
