#pragma once
// TLiveFeedModule: relaying a sound card input on air through the live feed items, and their
// item page where the GUI library is present.

#include "core/class_table_module.h"

namespace kestrova {

class TLiveFeedModule : public TClassTableModule {
    KESTROVA_CLASS(TLiveFeedModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;

    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
