#pragma once
// Modules that only name a feature: no registrations and no commands; their entry in the module
// list shows that the feature is there.

#include "core/contracts/events_module.h"
#include "core/contracts/multi_instance_module.h"
#include "core/module.h"

namespace kestrova {

class TEventsModule : public TBaseModule, public virtual IEventsModule {
    KESTROVA_CLASS(TEventsModule)
public:
    using TBaseModule::TBaseModule;
    std::string GetDescription() override;
};

class TMixEditorModule : public TBaseModule {
    KESTROVA_CLASS(TMixEditorModule)
public:
    using TBaseModule::TBaseModule;
    std::string GetDescription() override;
};

class TMultiInstanceModule : public TBaseModule, public virtual IMultiInstanceModule {
    KESTROVA_CLASS(TMultiInstanceModule)
public:
    using TBaseModule::TBaseModule;
    std::string GetDescription() override;
};

} // namespace kestrova
