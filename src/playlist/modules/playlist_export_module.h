#pragma once
// TPlaylistExportModule: moves a playlist with its audio to another machine as a .kvpe folder.

#include "core/class_table_module.h"

#include <span>

namespace kestrova {

class TPlaylistExportModule : public TClassTableModule {
    KESTROVA_CLASS(TPlaylistExportModule)
public:
    using TClassTableModule::TClassTableModule;
    std::string GetDescription() override;
    // The registrations in their exact order.
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
