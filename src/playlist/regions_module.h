#pragma once
// TRegionsModule: regionalization, one programme with regional variants on their own devices.
// It brings the region container item.

#include "core/module.h"

namespace kestrova {

class TRegionsModule : public TBaseModule {
    KESTROVA_CLASS(TRegionsModule)
public:
    using TBaseModule::TBaseModule;
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace kestrova
