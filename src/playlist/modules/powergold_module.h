#pragma once
// TPowergoldModule: reads the automation files of the Powergold music scheduler. Its music
// database export is registered once the database library has made that class known.

#include "core/class_table_module.h"
#include "core/guid.h"

#include <span>

namespace kestrova {

// The factory category of the music database's export filters (their interface IDBExporter).
inline constexpr TGUID kDBExporterCategory =
    TGUID::Parse("{C961AA37-0D69-4FE4-813F-C9265FDE6AED}");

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
