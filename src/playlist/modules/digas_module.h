#pragma once
// TDigASModule: reads the show files of the DigAS system.

#include "core/class_table_module.h"

#include <span>

namespace kestrova {

class TDigASModule : public TClassTableModule {
    KESTROVA_CLASS(TDigASModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;
    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
