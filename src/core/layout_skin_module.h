#pragma once
// TLayoutSkinModule: makes the run modes "layout" and "designer" available by registering their
// main-window classes (made known by name by the shell), and stands for the skin: the
// configuration category "skin", whose keys the windows that use them read.

#include "core/class_table_module.h"
#include "core/contracts/layout_skin_module.h"

#include <span>

namespace kestrova {

inline constexpr const char* ccSkin = "skin";

class TLayoutSkinModule : public TClassTableModule, public virtual ILayoutSkinModule {
    KESTROVA_CLASS(TLayoutSkinModule)
public:
    using TClassTableModule::TClassTableModule;

    std::string GetDescription() override;

    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
