#include "db/db_registration.h"

#include "db/db_backend.h"

namespace kestrova {

void RegisterDatabaseLibrary() {
    TInterfaceRegistry::Register<IDBBackend>();
    TInterfaceRegistry::Register<ISQLDBBackend>();
    TInterfaceRegistry::Register<IDBPermissions>();
    RegisterDatabaseResources();
}

} // namespace kestrova
