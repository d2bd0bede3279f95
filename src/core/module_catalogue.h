#pragma once
// The fixed order in which the instance loads its modules, and the catalogue of the module
// classes built into the program. Each library adds its modules to the catalogue from its
// Register...Modules(catalogue) function, called by the program's start-up; the instance then
// creates every module the catalogue knows, in the module order, and skips names not built.

#include "core/contracts/instance_data.h"
#include "core/contracts/module.h"
#include "core/instance_object.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kestrova {

// The module class names in loading order.
extern const std::array<std::string_view, 43> kModuleOrder;

class TModuleCatalogue {
public:
    using TCreator = std::function<TRef<IModule>(const TInstanceRef&)>;

    // Raises ELogicError for a name that is not in the module order (it would never load).
    void Add(const std::string& className, TCreator creator);
    template <class T> void Add() {
        Add(T::kClassName, [](const TInstanceRef& i) { return TRef<IModule>(New<T>(i).get()); });
    }
    bool Knows(const std::string& className) const { return m_creators.count(className) != 0; }

    // Creates every known module in module order and hands each at once to the instance's
    // AddModule (which logs, lists and initializes it) before creating the next.
    void LoadModules(const TInstanceRef& iInstance) const;

private:
    std::map<std::string, TCreator, std::less<>> m_creators;
};

} // namespace kestrova
