#pragma once
// TClassTableModule: a module whose registrations are a table of (category, class name). Its
// Initialize registers, in table order, every class of the table that a library made known, so
// the order stays exact while the libraries that build the classes come one by one.

#include "core/known_classes.h"
#include "core/module.h"

#include <span>

namespace kestrova {

class TClassTableModule : public TBaseModule, public IClassTable {
    KESTROVA_CLASS(TClassTableModule)
public:
    using TBaseModule::TBaseModule;
    void Initialize() override;
};

} // namespace kestrova
