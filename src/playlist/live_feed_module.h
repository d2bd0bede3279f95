#pragma once
// TLiveFeedModule: relaying a sound card input on air through the live feed items.

#include "core/module.h"

namespace kestrova {

class TLiveFeedModule : public TBaseModule {
    KESTROVA_CLASS(TLiveFeedModule)
public:
    using TBaseModule::TBaseModule;
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace kestrova
