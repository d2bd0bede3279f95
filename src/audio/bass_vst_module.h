#pragma once
// TBassVSTModule: effect plug-in support. It registers TBassVSTPlugin as the DSP plug-in class
// and, once the configuration forms' library has made it known, its configuration form.

#include "core/class_table_module.h"

namespace kestrova {

class TBassVSTModule : public TClassTableModule {
    KESTROVA_CLASS(TBassVSTModule)
public:
    using TClassTableModule::TClassTableModule;

    std::string GetDescription() override;
    static std::span<const TClassRegistration> Registrations();
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
