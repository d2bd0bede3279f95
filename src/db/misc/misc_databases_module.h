#pragma once
// TMiscDatabasesModule: the databases that need no database server, a scanned folder tree and a
// music player's library file. Their configuration forms come with the database manager.

#include "core/class_table_module.h"

#include <span>

namespace kestrova {

class TMiscDatabasesModule : public TClassTableModule {
    KESTROVA_CLASS(TMiscDatabasesModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;
    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

// Makes the two database kinds known by name and registers their interfaces.
void RegisterMiscDatabaseClasses();

} // namespace kestrova
