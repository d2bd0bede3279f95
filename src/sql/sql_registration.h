#pragma once
// What the SQL access layer registers at start-up.

namespace kestrova {

// Registers the layer's interfaces for lookups by GUID.
void RegisterSQLLibrary();

} // namespace kestrova
