#pragma once
// TCoreModule: registers the item kinds, playlist filters, standard actions and cue data items
// every installation has. The classes live in the libraries above the core and are registered by
// name (core/known_classes.h), so the order of the table below is the order of menus and dialogs.

#include "core/class_table_module.h"

#include <span>

namespace kestrova {

class TCoreModule : public TClassTableModule {
    KESTROVA_CLASS(TCoreModule)
public:
    using TClassTableModule::TClassTableModule;

    std::string GetDescription() override;

    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
