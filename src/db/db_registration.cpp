#include "db/db_registration.h"

#include "db/db_backend.h"
#include "db/templates/db_template_items.h"

namespace kestrova {

void RegisterDatabaseLibrary() {
    TInterfaceRegistry::Register<IDBBackend>();
    TInterfaceRegistry::Register<ISQLDBBackend>();
    TInterfaceRegistry::Register<IDBPermissions>();
    RegisterDatabaseResources();
    RegisterDatabaseTextResources();
    RegisterDBTemplateItemClasses();
}

} // namespace kestrova
