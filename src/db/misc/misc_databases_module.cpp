/*
 * Names the classes this module offers as pairs of an interface or category ID and a class name,
 * and adds both database classes and their interfaces to the program's registries. The table holds
 * class names as text, so the compiler does not notice when a class is renamed.
 */
#include "db/misc/misc_databases_module.h"

#include "core/contracts/database.h"
#include "core/translate.h"
#include "db/misc/itunes_database.h"
#include "db/misc/on_the_fly_database.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TMiscDatabasesModule)

namespace {

constexpr TGUID kMiscDatabasesConfigForms = TGUID::Parse("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");

// The length is part of the type: a fifth entry does not compile until the 4 is raised.
constexpr std::array<TClassRegistration, 4> kMiscDatabasesRegistrations = {{
    {IDatabase::IID, "TOnTheFlyDatabase"},
    {IDatabase::IID, "TiTunesDatabase"},
    {kMiscDatabasesConfigForms, "TOnTheFlyDatabaseConfigForm"},
    {kMiscDatabasesConfigForms, "TiTunesDatabaseConfigForm"},
}};

} // namespace

std::span<const TClassRegistration> TMiscDatabasesModule::Registrations() {
    return kMiscDatabasesRegistrations;
}

std::string TMiscDatabasesModule::GetDescription() {
    return _("Miscellaneous Database Connections");
}

void RegisterMiscDatabaseClasses() {
    TInterfaceRegistry::Register<IOnTheFlyDatabase>();
    TInterfaceRegistry::Register<IiTunesDatabase>();
    TKnownClasses::Add<TOnTheFlyDatabase>();
    TKnownClasses::Add<TiTunesDatabase>();
}

} // namespace kestrova
