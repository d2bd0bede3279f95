/*
 * Holds the start-up steps of the database library: one function fills the registries with
 * interfaces, resources and classes and needs no input, while the other adds the feature modules
 * to a catalogue that the caller passes in.
 */
#include "db/db_registration.h"

#include "core/module_catalogue.h"
#include "db/db_backend.h"
#include "db/db_modules.h"
#include "db/misc/misc_databases_module.h"
#include "db/templates/db_template_items.h"

namespace kestrova {

void RegisterDatabaseLibrary() {
    TInterfaceRegistry::Register<IDBBackend>();
    TInterfaceRegistry::Register<ISQLDBBackend>();
    TInterfaceRegistry::Register<IDBPermissions>();
    RegisterDatabaseResources();
    RegisterDatabaseTextResources();
    RegisterDBTemplateItemClasses();
    RegisterMiscDatabaseClasses();
    RegisterDBConnectionClasses();
}

void RegisterDatabaseModules(TModuleCatalogue& ioCatalogue) {
    ioCatalogue.Add<TDBLiteModule>();
    ioCatalogue.Add<TDBProModule>();
    ioCatalogue.Add<TMiscDatabasesModule>();
}

} // namespace kestrova
