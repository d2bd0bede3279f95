#pragma once
// TPlayoutModule: makes the run mode "playout" available by registering the playout main-window
// class (made known by name by the shell).

#include "core/class_table_module.h"

#include <span>

namespace kestrova {

class TPlayoutModule : public TClassTableModule {
    KESTROVA_CLASS(TPlayoutModule)
public:
    using TClassTableModule::TClassTableModule;

    std::string GetDescription() override;

    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
