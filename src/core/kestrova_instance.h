#pragma once
// TKestrovaInstance: the product's application instance. Its configuration is the INI folder
// "<root>config", its product name "Kestrova", and it loads every module the program's
// libraries built, in the fixed module order.

#include "core/instance_data.h"

#include <string>

namespace kestrova {

class TModuleCatalogue;

class IKestrovaInstance : public virtual IInstanceData {
public:
    KESTROVA_INTERFACE("{DC133B57-0739-4F49-B619-CF25DDA3CB72}");
};

class TKestrovaInstance final : public TInstanceData, public virtual IKestrovaInstance {
public:
    // The catalogue must outlive the construction; it is not kept afterwards.
    TKestrovaInstance(TConstructionKey key, const std::string& mode,
                      const TModuleCatalogue& modules);

    std::string GetProductName() override { return "Kestrova"; }

    // Whether a mode is one of the playout's: "", "playout" or "layout", compared exactly.
    static bool IsPlayoutMode(const std::string& mode);

protected:
    TRef<IConfiguration> CreateConfig() override;
    void RegisterModules() override;

private:
    const TModuleCatalogue* m_catalogue;
};

} // namespace kestrova
