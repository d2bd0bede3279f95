#pragma once
// TRegionsModule: regionalization, one programme with regional variants on their own devices.
// It brings the region container item and, where the libraries that build them are present,
// the item's page, the regions configuration page and the template item of the database.

#include "core/class_table_module.h"

namespace kestrova {

class TRegionsModule : public TClassTableModule {
    KESTROVA_CLASS(TRegionsModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;

    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
