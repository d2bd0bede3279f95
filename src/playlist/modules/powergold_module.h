#pragma once
// TPowergoldModule: reads the automation files of the Powergold music scheduler. Its music
// database export is registered once the database library has made that class known.

#include "core/class_table_module.h"

#include <span>

namespace kestrova {

class TPowergoldModule : public TClassTableModule {
    KESTROVA_CLASS(TPowergoldModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;
    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
